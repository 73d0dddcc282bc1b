// The community session keeper: one background thread per plug-in instance that reloads the saved
// sign-in and drives its own community client every few seconds, so sessions stay fresh while no
// editor is open. It touches nothing of the instance; the client's failures stay inside the client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace velmorant {

inline constexpr std::chrono::seconds kSessionKeeperPeriod{5};

class SessionKeeper {
public:
    // A running keeper, or null when its thread cannot be started.
    static std::unique_ptr<SessionKeeper> start();
    // Stops the thread first, so a keeper can simply be dropped.
    ~SessionKeeper();
    SessionKeeper(const SessionKeeper&) = delete;
    SessionKeeper& operator=(const SessionKeeper&) = delete;

    // Wakes the thread and joins it. The client never blocks on the network, so this returns
    // within the transport's abort interval. Safe to call again.
    void stop();

private:
    SessionKeeper() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint8_t stop_ = 0; // guarded by mutex_
    std::thread worker_;
};

} // namespace velmorant
