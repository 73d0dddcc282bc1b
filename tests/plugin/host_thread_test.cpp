// The host's side of the plug-in's threads: every handler call reaches the host on its UI thread
// (from the view's run-loop timer, from the view's own calls where there is no run loop, from the
// host context's run loop, from createView), in order and complete; a latency change found by
// setState is told only after setState returned; and the plug-in's threads carry names.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/host_parameters.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "tests/editor/edits.h"
#include "tests/editor/view_on_server.h"
#include "tests/host/component_handler.h"
#include "tests/host/host_application.h"
#include "vst3/memory_stream.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
using velmorant::test::eventually;
using velmorant::test::HandlerCall;
using C = HandlerCall;

std::set<std::string> thread_names() {
    std::set<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    closedir(tasks);
    return names;
}

class HandlerThreadConcurrency : public velmorant::test::ViewOnServer {
protected:
    // The view attached with the recording handler set, and the host thread's id.
    void open(bool with_run_loop) {
        open_view(1200, 800);
        host->call([&] {
            synth->setComponentHandler(&handler);
            if (!with_run_loop) view->setFrame(&bare_frame);
            take_calls_on_editor_thread();
        });
        attach_and_wait_for_first_frame();
        host_id = host->call([] { return std::this_thread::get_id(); });
        handler.clear();
    }
    // Each recorded call was made on the host's UI thread.
    ::testing::AssertionResult all_on_host_thread() const {
        std::vector<std::thread::id> const threads = handler.threads();
        for (std::size_t i = 0; i < threads.size(); ++i)
            if (threads[i] != host_id)
                return ::testing::AssertionFailure() << "call " << i << " off the UI thread";
        return ::testing::AssertionSuccess();
    }
    void TearDown() override {
        ViewOnServer::TearDown();
        EXPECT_EQ(handler.held(), 0);
        // A closed view leaves a running skin bake to finish on its own thread; the process must not
        // exit under it, or its exit handlers destroy what the bake still uses.
        EXPECT_TRUE(eventually([] { return thread_names().count("velm-skin") == 0; }));
    }

    velmorant::test::RecordingComponentHandler handler;
    velmorant::test::TestPlugFrame bare_frame; // answers no run loop
    std::thread::id host_id;
};

// The editor's host-bound changes, a rack edit and a latency change, from the editor thread: the
// view's timer delivers each on the host thread, none lost, in the order the editor made them.
TEST_F(HandlerThreadConcurrency, EditorCallsReachTheHandlerOnTheHostsThreadInOrder) {
    open(true);
    run_on_editor([&] {
        view->editor_model().set_master(0.2);
        view->editor_model().set_master_pitch(0.7);
        view->editor_model().set_master(0.4);
        view->editor_model().send(velmorant::test::insert(velmorant::ui::ModuleType::PitchShift, 9));
    });
    std::vector<HandlerCall> const expected = {
        {C::Begin, velmorant::ui::kParamMaster},
        {C::Perform, velmorant::ui::kParamMaster, 0.2},
        {C::End, velmorant::ui::kParamMaster},
        {C::Begin, velmorant::ui::kParamMasterPitch},
        {C::Perform, velmorant::ui::kParamMasterPitch, 0.7},
        {C::End, velmorant::ui::kParamMasterPitch},
        {C::Begin, velmorant::ui::kParamMaster},
        {C::Perform, velmorant::ui::kParamMaster, 0.4},
        {C::End, velmorant::ui::kParamMaster},
        {C::Dirty, 0, 0, 1},
        {C::Restart, 0, 0, kLatencyChanged},
    };
    ASSERT_TRUE(eventually([&] { return handler.calls().size() >= expected.size(); }));
    EXPECT_EQ(handler.calls(), expected);
    EXPECT_TRUE(all_on_host_thread());
}

// Without a run loop the calls wait for the host's next call into the view, which makes them on
// its own thread; closing the view makes what waits before it lets go.
TEST_F(HandlerThreadConcurrency, WithoutARunLoopTheViewsCallsDeliver) {
    open(false);
    run_on_editor([&] { view->editor_model().set_master(0.3); });
    run_on_editor([] {}); // a later pass: the editor has settled
    EXPECT_TRUE(handler.calls().empty()) << "nothing reaches the host from the editor thread";
    host->call([&] {
        ViewRect size;
        view->getSize(&size);
    });
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{C::Begin, velmorant::ui::kParamMaster},
                                                         {C::Perform, velmorant::ui::kParamMaster, 0.3},
                                                         {C::End, velmorant::ui::kParamMaster}}));
    handler.clear();

    run_on_editor([&] { view->editor_model().set_master(0.6); });
    host->call([&] { view->removed(); });
    EXPECT_EQ(handler.calls(), (std::vector<HandlerCall>{{C::Begin, velmorant::ui::kParamMaster},
                                                         {C::Perform, velmorant::ui::kParamMaster, 0.6},
                                                         {C::End, velmorant::ui::kParamMaster}}));
    EXPECT_TRUE(all_on_host_thread());
}

// A drag still held when the host closes the view: its gesture closes, on the host's thread.
TEST_F(HandlerThreadConcurrency, ClosingTheViewMidDragClosesTheGesture) {
    open(true);
    run_on_editor([&] {
        velmorant::ui::Editor& editor = view->editor_model();
        velmorant::ui::Component* const knob = editor.find("header.master");
        ASSERT_NE(knob, nullptr);
        double const x = knob->rect.x + knob->rect.w / 2.0;
        double const y = knob->rect.y + knob->rect.h / 2.0;
        editor.press(x, y, velmorant::ui::MouseButton::primary, false, false, 5.0);
        editor.drag(x, y - 15.0, false, false);
        editor.drag(x, y - 30.0, false, false);
    });
    host->call([&] { view->removed(); });
    // A page rebuild of the editor's own between the two moves would end the drag sooner: one
    // perform then, still inside the one gesture.
    std::vector<HandlerCall> const calls = handler.calls();
    auto count = [&](HandlerCall::Kind kind) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](HandlerCall const& c) { return c.kind == kind; });
    };
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), (HandlerCall{C::Begin, velmorant::ui::kParamMaster}));
    EXPECT_EQ(calls.back(), (HandlerCall{C::End, velmorant::ui::kParamMaster}));
    EXPECT_EQ(count(C::Begin), 1);
    EXPECT_EQ(count(C::End), 1);
    EXPECT_EQ(count(C::Perform) + 2, std::ptrdiff_t(calls.size())) << "nothing else";
    EXPECT_TRUE(all_on_host_thread());
}

// The plug-in's threads are named for profilers and `top -H`.
TEST_F(HandlerThreadConcurrency, ThePlugInsThreadsCarryTheirNames) {
    open(true);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk); // starts the baker
    for (char const* name : {"velm-editor", "velm-skin", "velm-session", "velm-baker"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(eventually([&] { return thread_names().count(name) == 1; }));
    }
    ASSERT_EQ(synth->setActive(false), kResultOk);
}

// A host context that also offers its run loop, as some hosts' do.
class HostWithRunLoop : public velmorant::test::HostApplication {
public:
    explicit HostWithRunLoop(velmorant::test::TestRunLoop& run_loop) : loop(run_loop) {}
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(_iid, Linux::IRunLoop::iid)) return loop.queryInterface(_iid, obj);
        return HostApplication::queryInterface(_iid, obj);
    }
    velmorant::test::TestRunLoop& loop;
};

// A state whose rack has two PITCH SHIFT modules, so restoring it changes the latency.
std::vector<char> shifted_state() {
    auto* source = new VelmorantSynth();
    source->is_offline = 1;
    EXPECT_EQ(source->initialize(nullptr), kResultOk);
    for (int i = 0; i < 2; ++i)
        velmorant::ui::insert_module(
            source->live_patch->rack,
            velmorant::ui::make_module(velmorant::ui::ModuleType::PitchShift, 900 + i, 0),
            source->live_patch->rack.count);
    MemoryStream saved;
    EXPECT_EQ(source->getState(&saved), kResultOk);
    source->terminate();
    source->release();
    return std::vector<char>(saved.getData(), saved.getData() + saved.getSize());
}

// setState never calls the handler; the host hears of the latency on its UI thread afterwards:
// from the host context's run loop where it offers one, else from the next createView or view
// call. A host that makes no such call hears nothing, and finds the new latency when it asks.
TEST(DeferredLatency, SetStateTellsTheLatencyOnlyAfterItReturned) {
    struct Case {
        char const* name;
        bool context_run_loop;
        bool ask_for_a_view;
    };
    for (Case const c : {Case{"run loop in the host context", true, false},
                         Case{"no run loop, the host opens the editor", false, true},
                         Case{"no run loop, no further call", false, false}}) {
        SCOPED_TRACE(c.name);
        velmorant::test::TempHome home;
        std::vector<char> const state = shifted_state();
        velmorant::test::TestRunLoop loop;
        HostWithRunLoop with_loop(loop);
        velmorant::test::HostApplication without_loop;
        velmorant::test::RecordingComponentHandler handler;
        auto* synth = new VelmorantSynth();
        FUnknown* const context = c.context_run_loop ? static_cast<FUnknown*>(&with_loop) : &without_loop;
        ASSERT_EQ(synth->initialize(context), kResultOk);
        EXPECT_EQ(loop.timers().size(), c.context_run_loop ? 1u : 0u);
        synth->setComponentHandler(&handler);
        std::uint32_t const before = synth->getLatencySamples();

        MemoryStream stream(state.data(), TSize(state.size()));
        ASSERT_EQ(synth->setState(&stream), kResultOk);
        EXPECT_TRUE(handler.calls().empty()) << "no handler call from inside setState";
        EXPECT_GT(synth->getLatencySamples(), before);

        loop.fire_all_timers();
        if (c.ask_for_a_view)
            if (IPlugView* const view = synth->createView("editor")) view->release();
        std::vector<HandlerCall> const told =
            c.context_run_loop || c.ask_for_a_view
                ? std::vector<HandlerCall>{{C::Restart, 0, 0, kLatencyChanged}}
                : std::vector<HandlerCall>{};
        EXPECT_EQ(handler.calls(), told);

        synth->setComponentHandler(nullptr);
        synth->terminate();
        EXPECT_TRUE(loop.timers().empty()) << "terminate ends the timer";
        EXPECT_EQ(synth->release(), 0u);
        EXPECT_EQ(loop.held(), 0);
    }
}

} // namespace
