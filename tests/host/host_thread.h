// The host's UI thread: it makes every call a test asks of a plug-in view, one after another, and
// between calls runs the run loop as a host's main loop does: the timers as they fall due (a view's
// 16 ms timer fires every 16 ms) and the handlers of readable file descriptors.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "tests/host/plug_frame.h"

namespace velmorant::test {

class HostThread {
public:
    // Without a run loop the thread only makes calls.
    explicit HostThread(TestRunLoop* run_loop = nullptr);
    // Finishes the call under way, then ends the thread.
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Runs `task` on the host thread and returns its result once it has run.
    template <class Task> auto call(Task task) -> std::invoke_result_t<Task> {
        std::packaged_task<std::invoke_result_t<Task>()> packaged(std::move(task));
        auto result = packaged.get_future();
        post([&packaged] { packaged(); });
        return result.get();
    }
    // Starts `task` on the host thread without waiting for it.
    void post(std::function<void()> task);

private:
    void loop();

    TestRunLoop* run_loop_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace velmorant::test
