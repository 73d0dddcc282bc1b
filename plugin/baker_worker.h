// The thread the pitch baker works on while the instance is active: started by setActive(true),
// stopped and joined by setActive(false), terminate and destruction. The baker's render loop runs
// on it once the baker is there; until then the worker waits to be stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velmorant {

class BakerWorker {
public:
    BakerWorker() = default;
    ~BakerWorker() { stop(); }
    BakerWorker(const BakerWorker&) = delete;
    BakerWorker& operator=(const BakerWorker&) = delete;

    bool running() const { return worker_.joinable(); }
    // Clears the stop flag and starts the thread; a worker that already runs is left alone.
    // False when the thread cannot be started.
    bool start();
    // Sets the stop flag (by exchange), wakes every waiter, joins, clears the busy flag.
    void stop();

    std::atomic<std::uint8_t> stop_flag{0};
    std::atomic<std::uint8_t> busy{0};

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
};

} // namespace velmorant
