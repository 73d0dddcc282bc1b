#include "community/update/update_check.h"

#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "community/curl_transport.h"
#include "community/thread_reaper.h"
#include "community/update/update_choice.h"
#include "community/update/update_content.h"
#include "community/update/update_manifest.h"
#include "plugin/version.h"

namespace velmorant::ui {

struct UpdateCheck::Shared {
    std::atomic<bool> stop{false}; // written once by the destructor, read without the lock
    std::mutex mutex;              // guards ready and result
    bool ready = false;            // published and not yet taken
    std::vector<UpdateMessage> result;
    std::shared_ptr<community::ThreadExit> exit = std::make_shared<community::ThreadExit>();
};

UpdateCheck::UpdateCheck() {
    try {
        shared_ = std::make_shared<Shared>();
        // The origin and CA file are read here, once, so a check never mixes two settings and the
        // environment is read on the editor thread only.
        community::ServiceSetting site = community::service_setting();
        if (!community::parse_public_url(site.origin + kManifestPath)) {
            // The built-in origin (no service configured) is never looked up: nothing to fetch, so
            // no thread either.
            shared_->ready = true;
            return;
        }
        // A lookup the download leaves behind may outlive the thread: the module stays loaded.
        community::pin_module();
        worker = std::thread([shared = shared_, site = std::move(site)] {
            std::vector<UpdateMessage> messages = fetch_update_messages(&shared->stop, &site);
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->result = std::move(messages);
                shared->ready = true;
            }
            shared->exit->mark();
        });
    } catch (const std::exception&) {
        // No thread (or no memory for the setting): the check has finished with nothing to show.
        if (shared_) {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->result.clear();
            shared_->ready = true;
        }
    }
}

UpdateCheck::~UpdateCheck() {
    if (!shared_) return;
    shared_->stop.exchange(true);
    community::retire_thread(std::move(worker), shared_->exit);
}

bool UpdateCheck::take(std::vector<UpdateMessage>* out) {
    if (!out || !shared_) return false;
    std::vector<UpdateMessage> taken;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->ready) return false;
        taken.swap(shared_->result);
        shared_->ready = false;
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
