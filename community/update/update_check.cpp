#include "community/update/update_check.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "community/update/update_choice.h"
#include "community/update/update_content.h"
#include "community/update/update_manifest.h"
#include "plugin/version.h"

namespace velmorant::ui {

UpdateCheck::UpdateCheck() {
    try {
        // The origin and CA file are read here, once, so a check never mixes two settings and the
        // environment is read on the editor thread only.
        worker = std::thread([this, site = community::service_setting()] {
            std::vector<UpdateMessage> messages = fetch_update_messages(&stop, &site);
            std::lock_guard<std::mutex> lock(mutex);
            result = std::move(messages);
            ready = true;
        });
    } catch (const std::exception&) {
        // No thread (or no memory for the setting): the check has finished with nothing to show.
        std::lock_guard<std::mutex> lock(mutex);
        result.clear();
        ready = true;
    }
}

UpdateCheck::~UpdateCheck() {
    stop.exchange(true);
    if (worker.joinable()) worker.join();
}

bool UpdateCheck::take(std::vector<UpdateMessage>* out) {
    if (!out) return false;
    std::vector<UpdateMessage> taken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ready) return false;
        taken.swap(result);
        ready = false;
    }
    // The caller's old messages are released outside the lock.
    out->swap(taken);
    return true;
}

std::vector<UpdateMessage> fetch_update_messages(const std::atomic<bool>* stop,
                                                 const community::ServiceSetting* site) {
    std::vector<UpdateMessage> out;
    try {
        community::ServiceSetting current;
        if (!site) {
            current = community::service_setting();
            site = &current;
        }
        std::string manifest;
        if (!http_get(site->origin + kManifestPath, &manifest, stop, kManifestMaxBytes, site)) return out;
        const std::string dismissed = read_update_choice(false);
        const std::string skipped = read_update_choice(true);
        for (UpdateMessage& message : parse_update_manifest(manifest, kVersion, skipped, dismissed, site))
            if (fetch_message_content(message, stop, site)) out.push_back(std::move(message));
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

} // namespace velmorant::ui
