// A host's side of an open editor: the run loop a view registers timers and file-descriptor
// handlers with, and the frame around the view, which accepts or refuses size requests and records
// each. Like a host's, they are called on the host thread only (see HostThread).
#pragma once

#include <chrono>
#include <vector>

#include "tests/host/host_object.h"
#include "vst3/view.h"

namespace velmorant::test {

class TestRunLoop : public Steinberg::Linux::IRunLoop {
public:
    struct Timer {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler; // held, as a careful host does
        std::chrono::milliseconds interval{0};
        std::chrono::steady_clock::time_point due;
    };
    struct Handler {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd = -1;
    };

    TestRunLoop() = default;
    virtual ~TestRunLoop() = default;

    // Calls every timer that is due, each at most once; a timer a call unregisters is not called.
    void fire_due_timers();
    // Calls every timer now, whether due or not.
    void fire_all_timers();
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<Handler>& handlers() const { return handlers_; }
    int registrations() const { return registrations_; }
    int unregistrations() const { return unregistrations_; }
    int held() const { return refs_.held(); }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
    int registrations_ = 0;
    int unregistrations_ = 0;
    HostRefCount refs_;
};

class TestPlugFrame : public Steinberg::IPlugFrame {
public:
    struct ResizeCall {
        Steinberg::int32 width;
        Steinberg::int32 height;
    };

    // Without a run loop the frame answers only IPlugFrame, as a host with no live resize does.
    explicit TestPlugFrame(TestRunLoop* run_loop = nullptr) : run_loop_(run_loop) {}
    virtual ~TestPlugFrame() = default;

    void accept_resizes(bool accept) { accept_ = accept; }
    const std::vector<ResizeCall>& resize_calls() const { return calls_; }
    int held() const { return refs_.held(); }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    TestRunLoop* run_loop_;
    bool accept_ = true;
    std::vector<ResizeCall> calls_;
    HostRefCount refs_;
};

} // namespace velmorant::test
