// The calls meant for the host's component handler that the editor thread (and the component's own
// state calls) may not make themselves: hosts expect their handler on their UI thread, and some
// deadlock when it is called from inside setState. The callers queue them here under a short lock;
// the UI thread takes them in order and makes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmorant {

struct HostCall {
    enum class Kind : std::uint8_t { begin, perform, end, dirty, restart, set_normalized };
    Kind kind;
    std::uint32_t id = 0;
    double value = 0.0;
    std::int32_t flags = 0;
};

class HostCallQueue {
public:
    // Opens a gesture on the parameter; nested opens (two editors on one parameter) share it.
    void begin_gesture(std::uint32_t id);
    // Closes it once every open of it is closed; a close with none open is ignored.
    void end_gesture(std::uint32_t id);
    // A change of the parameter: inside an open gesture a perform, else a whole begin, perform, end.
    void edit(std::uint32_t id, double value);
    void dirty();
    void restart(std::int32_t flags);
    // The controller's own value of the parameter, set where the host reads it.
    void set_normalized(std::uint32_t id, double value);

    // Moves every queued call, oldest first, to the end of `out`.
    void take(std::vector<HostCall>& out);
    bool waiting() const { return waiting_.load(std::memory_order_acquire); }

private:
    void push(HostCall const& call); // under the mutex

    std::mutex mutex_;
    std::vector<HostCall> calls_;
    std::vector<std::uint32_t> open_; // one entry per open of a parameter's gesture
    std::atomic<bool> waiting_{false};
};

} // namespace velmorant
