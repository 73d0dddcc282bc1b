// Waiting on another thread or process in the host tests: long enough for any machine, so a
// failure means a hang, not a slow run.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velmorant::test {

constexpr auto kHangGuard = std::chrono::seconds(30);

// Polls `condition` every 10 ms; false when it still does not hold after the hang guard.
inline bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace velmorant::test
