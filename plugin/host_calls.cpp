/*
 * Collects the parameter edits and notices raised for the host and hands them over in order when
 * the UI thread calls take(). Each public method locks the one mutex, then works on the queued
 * calls or on the open gestures, where an id stands once per open. push() expects that lock to be
 * held and raises the atomic flag, so the UI thread can skip the lock when nothing waits.
 */
#include "plugin/host_calls.h"

#include <algorithm>
#include <new>

namespace velmorant {

void HostCallQueue::push(HostCall const& call) {
    // A repeated notice says nothing new; between two runs of the UI thread one is enough.
    if ((call.kind == HostCall::Kind::dirty || call.kind == HostCall::Kind::restart) && !calls_.empty() &&
        calls_.back().kind == call.kind && calls_.back().flags == call.flags)
        return;
    try {
        calls_.push_back(call);
    } catch (std::bad_alloc const&) {
        return; // out of memory: this one call is lost rather than the editor thread
    }
    waiting_.store(true, std::memory_order_release);
}

void HostCallQueue::begin_gesture(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool const was_open = std::find(open_.begin(), open_.end(), id) != open_.end();
    try {
        open_.push_back(id);
    } catch (std::bad_alloc const&) {
        return; // the changes then go as single edits
    }
    if (!was_open) push({HostCall::Kind::begin, id});
}

void HostCallQueue::end_gesture(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto const it = std::find(open_.begin(), open_.end(), id);
    if (it == open_.end()) return;
    // Two opens of id 7 leave it listed twice: the first close erases one entry and still finds
    // the other, so only the second close queues an end.
    open_.erase(it);
    if (std::find(open_.begin(), open_.end(), id) == open_.end()) push({HostCall::Kind::end, id});
}

void HostCallQueue::edit(std::uint32_t id, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(open_.begin(), open_.end(), id) != open_.end()) {
        push({HostCall::Kind::perform, id, value});
        return;
    }
    // All three go in under one lock, so no other thread's call can land inside this gesture.
    push({HostCall::Kind::begin, id});
    push({HostCall::Kind::perform, id, value});
    push({HostCall::Kind::end, id});
}

void HostCallQueue::dirty() {
    std::lock_guard<std::mutex> lock(mutex_);
    push({HostCall::Kind::dirty, 0, 0.0, 1});
}

void HostCallQueue::restart(std::int32_t flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    push({HostCall::Kind::restart, 0, 0.0, flags});
}

void HostCallQueue::set_normalized(std::uint32_t id, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    push({HostCall::Kind::set_normalized, id, value});
}

void HostCallQueue::take(std::vector<HostCall>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out.empty()) {
        // The caller's empty vector becomes the queue, so no call is copied and its spare capacity
        // is used again.
        out.swap(calls_);
    } else {
        try {
            out.insert(out.end(), calls_.begin(), calls_.end());
        } catch (std::bad_alloc const&) {
            return; // left queued for the next run
        }
        calls_.clear();
    }
    waiting_.store(false, std::memory_order_release);
}

} // namespace velmorant
