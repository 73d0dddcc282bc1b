#include "plugin/session_keeper.h"

#include <exception>
#include <filesystem>
#include <new>
#include <pthread.h>
#include <string>
#include <system_error>

#include "community/community.h"
#include "community/curl_transport.h"
#include "community/service.h"
#include "user/user_paths.h"

namespace velmorant {

std::unique_ptr<SessionKeeper> SessionKeeper::start() {
    try {
        std::unique_ptr<SessionKeeper> keeper(new SessionKeeper());
        keeper->worker_ = std::thread([raw = keeper.get()] { raw->run(); });
        return keeper;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    return nullptr;
}

SessionKeeper::~SessionKeeper() {
    stop();
}

void SessionKeeper::stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = 1;
    }
    wake_.notify_one();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void SessionKeeper::run() {
    pthread_setname_np(pthread_self(), "velm-session");
    try {
        // The client lives on this thread only: it takes no lock, and its answers arrive in poll.
        auto transport = std::make_shared<community::CurlTransport>(std::string());
        const std::filesystem::path root = ui::user_paths().config_root();
        community::Community client(transport, community::community_base_url(),
                                    ui::UserPaths::under_config(root, ui::UserLocation::community_session));
        for (;;) {
            client.reload_session();
            client.poll(
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
            std::unique_lock<std::mutex> hold(mutex_);
            const auto due = std::chrono::steady_clock::now() + kSessionKeeperPeriod;
            if (wake_.wait_until(hold, due, [this] { return stop_ != 0; })) return;
        }
    } catch (const std::exception&) {
        // Without memory or a client the keeper simply ends; sessions are then refreshed by the
        // editor's own client while it is open.
    }
}

} // namespace velmorant
