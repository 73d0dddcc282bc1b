/*
 * Runs queued tasks one after another on a single thread and, after each pass, serves the run
 * loop's readable descriptors and due timers. post and the destructor change the queue and the
 * stop flag under one mutex and then wake the loop, which takes a task out under that lock but
 * runs it unlocked, so a task may itself post.
 */
#include "tests/host/host_thread.h"

#include <poll.h>

#include <chrono>
#include <vector>

namespace velmorant::test {

HostThread::HostThread(TestRunLoop* run_loop) : run_loop_(run_loop), thread_([this] { loop(); }) {}

HostThread::~HostThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HostThread::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void HostThread::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A short wait keeps timers within a couple of milliseconds of their due time.
            wake_.wait_for(lock, std::chrono::milliseconds(2),
                           [this] { return stopping_ || !tasks_.empty(); });
            // Tasks are looked at before the stop flag, so what is still queued at destruction
            // runs before the thread ends.
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            } else if (stopping_) {
                return;
            }
        }
        if (task) task();
        if (run_loop_ == nullptr) continue;
        std::vector<pollfd> fds;
        for (const TestRunLoop::Handler& h : run_loop_->handlers()) fds.push_back({h.fd, POLLIN, 0});
        if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
            for (const pollfd& p : fds) {
                if ((p.revents & POLLIN) == 0) continue;
                // The handlers are looked up afresh for each descriptor, since a callback may
                // change the list; the break leaves it before it is read again.
                for (const TestRunLoop::Handler& h : run_loop_->handlers())
                    if (h.fd == p.fd) {
                        h.handler->onFDIsSet(p.fd);
                        break;
                    }
            }
        }
        run_loop_->fire_due_timers();
    }
}

} // namespace velmorant::test
