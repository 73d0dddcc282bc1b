// Ending a background thread without making the caller wait on the network. A thread that has not
// finished within a short grace is handed to one process-wide reaper, which joins it whenever it
// ends; the module is pinned in memory first, so a host that unloads it cannot pull the code out
// from under a thread still running in it (or a name lookup libcurl left behind).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velmorant::community {

// How long an owner waits for its thread before handing it over: far below what a host notices.
inline constexpr std::chrono::milliseconds kRetireGrace{10};

// Shared by a thread and its owner: the thread marks it as the last thing it does.
class ThreadExit {
public:
    void mark();
    // True once marked; waits at most `grace` for it.
    bool wait_for(std::chrono::milliseconds grace);

private:
    std::mutex mutex_;
    std::condition_variable marked_;
    bool done_ = false;
};

// Keeps the module that holds this code loaded for the rest of the process (safe to call often; only
// the first call does anything). True when it is pinned; false inside the program itself, which is
// never unloaded anyway.
bool pin_module();

// Ends `thread` without blocking on it: joins it when `exit` is marked within `grace`, else pins the
// module and lets the reaper join it later. The thread must own everything it still touches.
void retire_thread(std::thread thread, const std::shared_ptr<ThreadExit>& exit,
                   std::chrono::milliseconds grace = kRetireGrace);

// Threads handed to the reaper that it has not joined yet (for tests and measurements).
int threads_awaiting_reaper();

} // namespace velmorant::community
