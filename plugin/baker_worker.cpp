#include "plugin/baker_worker.h"

#include <system_error>

namespace velmorant {

bool BakerWorker::start() {
    if (running()) return true;
    stop_flag.store(0);
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BakerWorker::stop() {
    if (!running()) return;
    {
        // Under the mutex, so the worker cannot miss the wake-up between its test and its wait.
        std::lock_guard<std::mutex> hold(mutex_);
        stop_flag.exchange(1);
    }
    wake_.notify_all();
    worker_.join();
    busy.exchange(0);
}

void BakerWorker::run() {
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [this] { return stop_flag.load() != 0; });
}

} // namespace velmorant
