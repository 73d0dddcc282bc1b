/*
 * Plays the host's part around an editor view: a run loop that keeps registrations in vectors, and
 * a frame that records size requests. No clock or descriptor drives it by itself; registered
 * timers run only inside fire_due_timers or fire_all_timers, on the caller's thread, and event
 * handlers are just stored. A view reaches the run loop by querying the frame for it, when the
 * frame was given one.
 */
#include "tests/host/plug_frame.h"

#include <algorithm>

namespace velmorant::test {

using namespace Steinberg;

tresult PLUGIN_API TestRunLoop::registerEventHandler(Linux::IEventHandler* handler,
                                                     Linux::FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    handlers_.push_back({IPtr<Linux::IEventHandler>(handler), fd});
    return kResultOk;
}

// Drops every entry of this handler, whatever its descriptor: one registered for two descriptors
// loses both in a single call.
tresult PLUGIN_API TestRunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    auto gone = std::remove_if(handlers_.begin(), handlers_.end(),
                               [handler](const Handler& h) { return h.handler.get() == handler; });
    if (gone == handlers_.end()) return kResultFalse;
    handlers_.erase(gone, handlers_.end());
    return kResultOk;
}

tresult PLUGIN_API TestRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    ++registrations_;
    const auto interval = std::chrono::milliseconds(milliseconds);
    timers_.push_back(
        {IPtr<Linux::ITimerHandler>(handler), interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API TestRunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    auto gone = std::remove_if(timers_.begin(), timers_.end(),
                               [handler](const Timer& t) { return t.handler.get() == handler; });
    if (gone == timers_.end()) return kResultFalse;
    // Counts successful calls, not removed entries, so a handler registered twice and removed once
    // leaves two registrations against one unregistration.
    ++unregistrations_;
    timers_.erase(gone, timers_.end());
    return kResultOk;
}

void TestRunLoop::fire_due_timers() {
    const auto now = std::chrono::steady_clock::now();
    // The due handlers are gathered first because onTimer may register or unregister, which
    // changes timers_ and would invalidate a loop over it.
    std::vector<Linux::ITimerHandler*> due;
    for (Timer& t : timers_) {
        if (t.due > now) continue;
        due.push_back(t.handler.get());
        // Counted from now, not from the old due time, so missed intervals are not made up: a 10
        // ms timer that is 35 ms late gets one call.
        t.due = now + t.interval;
    }
    for (Linux::ITimerHandler* handler : due) {
        // An earlier call may have unregistered this handler and dropped the reference held here,
        // so the pointer is only compared until it is found again.
        const bool still = std::any_of(timers_.begin(), timers_.end(),
                                       [handler](const Timer& t) { return t.handler.get() == handler; });
        if (still) handler->onTimer();
    }
}

void TestRunLoop::fire_all_timers() {
    for (Timer& t : timers_) t.due = std::chrono::steady_clock::now();
    fire_due_timers();
}

tresult PLUGIN_API TestRunLoop::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, Linux::IRunLoop)
    QUERY_INTERFACE(_iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API TestPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    // Recorded before the answer is chosen, so refused requests are listed too.
    calls_.push_back({newSize->getWidth(), newSize->getHeight()});
    if (!accept_) return kResultFalse;
    // The view gets a copy, so nothing it writes to the rectangle reaches the caller's newSize.
    ViewRect applied = *newSize;
    view->onSize(&applied);
    return kResultOk;
}

tresult PLUGIN_API TestPlugFrame::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(_iid, obj, IPlugFrame::iid, IPlugFrame)
    if (run_loop_ != nullptr && FUnknownPrivate::iidEqual(_iid, Linux::IRunLoop::iid)) {
        // The reference is taken on the run loop, not the frame, because that is the object the
        // caller will release.
        run_loop_->addRef();
        *obj = static_cast<Linux::IRunLoop*>(run_loop_);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace velmorant::test
