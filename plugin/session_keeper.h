// The community session keeper: one background thread per plug-in instance that reloads the saved
// sign-in and drives its own community client every few seconds, so sessions stay fresh while no
// editor is open. It touches nothing of the instance; the client's failures stay inside the client.
#pragma once

#include <chrono>
#include <memory>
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

    // Wakes the thread and returns without waiting on the network: the thread is joined when it
    // ends within a few milliseconds, else left to the process-wide reaper (it owns all it
    // touches). Safe to call again.
    void stop();

    struct Shared; // the stop flag and its wake-up, shared with the thread

private:
    SessionKeeper() = default;

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

} // namespace velmorant
