// How many threads the test process runs, read from /proc/self/task: what a test checks to see
// that a plug-in starts the workers it should and joins them again.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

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

} // namespace velmorant::test
