#include "plugin/session_keeper.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "community/community.h"
#include "community/curl_transport.h"
#include "community/service.h"
#include "community/thread_reaper.h"
#include "user/user_paths.h"

namespace velmorant {

struct SessionKeeper::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint8_t stop = 0; // guarded by mutex
    std::shared_ptr<community::ThreadExit> exit = std::make_shared<community::ThreadExit>();
};

namespace {

void keep_sessions(SessionKeeper::Shared& shared) {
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
            std::unique_lock<std::mutex> hold(shared.mutex);
            const auto due = std::chrono::steady_clock::now() + kSessionKeeperPeriod;
            if (shared.wake.wait_until(hold, due, [&] { return shared.stop != 0; })) break;
        }
    } catch (const std::exception&) {
        // Without memory or a client the keeper simply ends; sessions are then refreshed by the
        // editor's own client while it is open.
    }
}

} // namespace

std::unique_ptr<SessionKeeper> SessionKeeper::start() {
    try {
        std::unique_ptr<SessionKeeper> keeper(new SessionKeeper());
        keeper->shared_ = std::make_shared<Shared>();
        // The thread holds the shared state itself, so it may end after the keeper is gone.
        keeper->worker_ = std::thread([shared = keeper->shared_] {
            keep_sessions(*shared);
            shared->exit->mark();
        });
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
    if (!shared_) return;
    {
        std::lock_guard<std::mutex> hold(shared_->mutex);
        shared_->stop = 1;
    }
    shared_->wake.notify_one();
    community::retire_thread(std::move(worker_), shared_->exit);
}

} // namespace velmorant
