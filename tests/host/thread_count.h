// How many threads the test process runs, read from /proc/self/task: what a test checks to see
// that a plug-in starts the workers it should and joins them again.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace velmorant::test {

inline int thread_count() {
    int count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The thread count once it reaches `expected`, or whatever it is after five seconds. A joined
// thread wakes its joiner before the kernel drops it from /proc/self/task, so a count read right
// after a join can still include it; waiting here keeps that window out of the result.
inline int thread_count_settling_at(int expected) {
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int count = thread_count();
    while (count != expected && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = thread_count();
    }
    return count;
}

// Starts and joins one thread, then waits (at most five seconds) until the kernel has dropped it from
// /proc/self/task: after this, thread_count() is a baseline that includes whatever helper threads a
// sanitizer runtime starts with the process's first thread, and no thread on its way out.
inline void start_and_reap_one_thread() {
    pid_t tid = 0;
    std::thread([&tid] { tid = gettid(); }).join();
    auto const task = std::filesystem::path("/proc/self/task") / std::to_string(tid);
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace velmorant::test
