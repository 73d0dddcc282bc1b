#include "community/thread_reaper.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <deque>
#include <exception>
#include <utility>

namespace velmorant::community {
namespace {

// Never destroyed: a thread may still be handed over or joined while the process exits.
struct Reaper {
    std::mutex mutex;
    std::condition_variable joined;
    std::deque<std::thread> orphans; // guarded by mutex
    int unjoined = 0;                // orphans handed over and not yet joined; guarded by mutex
    bool running = false;            // a reaping thread is alive; guarded by mutex
    bool waits_at_exit = false;      // guarded by mutex
};

// How long the process's exit waits for orphans, which were all told to stop when handed over.
constexpr std::chrono::seconds kExitWait{2};

Reaper& reaper() {
    static Reaper* const instance = new Reaper();
    return *instance;
}

// Joins orphans until none is left, then ends; it is detached, and the module is pinned by then.
void reap() {
    pthread_setname_np(pthread_self(), "velm-reaper");
    Reaper& owner = reaper();
    for (;;) {
        std::thread orphan;
        {
            std::lock_guard<std::mutex> hold(owner.mutex);
            if (owner.orphans.empty()) {
                owner.running = false;
                return;
            }
            orphan = std::move(owner.orphans.front());
            owner.orphans.pop_front();
        }
        orphan.join();
        {
            std::lock_guard<std::mutex> hold(owner.mutex);
            --owner.unjoined;
        }
        owner.joined.notify_all();
    }
}

// Run at exit, before the handlers registered earlier (libcurl's TLS library tears itself down in
// one): an orphan still inside a transfer's set-up must not see that happen under it.
void wait_for_orphans() {
    Reaper& owner = reaper();
    std::unique_lock<std::mutex> hold(owner.mutex);
    owner.joined.wait_for(hold, kExitWait, [&] { return owner.unjoined == 0; });
}

} // namespace

void ThreadExit::mark() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
    }
    marked_.notify_all();
}

bool ThreadExit::wait_for(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> hold(mutex_);
    return marked_.wait_for(hold, grace, [this] { return done_; });
}

bool pin_module() {
    static const bool pinned = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&pin_module), &info) == 0 || !info.dli_fname) return false;
        // The reference taken here is never given back: with RTLD_NODELETE it would not unload anyway.
        return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    return pinned;
}

void retire_thread(std::thread thread, const std::shared_ptr<ThreadExit>& exit,
                   std::chrono::milliseconds grace) {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach(); // a thread cannot join itself; everything it touches is its own
        return;
    }
    if (!exit || exit->wait_for(grace)) {
        thread.join();
        return;
    }
    pin_module();
    Reaper& owner = reaper();
    try {
        std::lock_guard<std::mutex> hold(owner.mutex);
        if (!owner.waits_at_exit) owner.waits_at_exit = std::atexit(wait_for_orphans) == 0;
        owner.orphans.push_back(std::move(thread));
        ++owner.unjoined;
        if (!owner.running) {
            std::thread(reap).detach();
            owner.running = true;
        }
        return;
    } catch (const std::exception&) {
        // No memory or no thread for the reaper: the orphan runs on by itself, which is safe now that
        // the module stays; an orphan already queued is joined by a later reaper.
    }
    if (thread.joinable()) thread.detach();
}

int threads_awaiting_reaper() {
    Reaper& owner = reaper();
    std::lock_guard<std::mutex> hold(owner.mutex);
    return static_cast<int>(owner.orphans.size());
}

} // namespace velmorant::community
