// The view in process under a private X server: the server as DISPLAY, the synth, a host window and
// a host thread firing the run loop's timers. Every view call is made on the host thread.
#pragma once

#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/eventually.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmorant::test {

class ViewOnServer : public ::testing::Test {
protected:
    // Initialises the synth, opens a host window of that size and creates the view with the test's
    // frame, not yet attached.
    void open_view(int parent_width, int parent_height) {
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("DISPLAY", server->name().c_str(), 1);
        ASSERT_EQ(synth->initialize(nullptr), Steinberg::kResultOk);
        window = std::make_unique<HostWindow>(server->name(), parent_width, parent_height);
        ASSERT_TRUE(window->ok());
        host->call([this] {
            view = static_cast<ui::VelmorantView*>(synth->createView("editor"));
            view->setFrame(&frame);
        });
        ASSERT_NE(view, nullptr);
    }
    Steinberg::tresult attach_view() {
        return host->call(
            [this] { return view->attached(window->parent(), Steinberg::kPlatformTypeX11EmbedWindowID); });
    }
    // Lets run_on_editor reach the editor thread: each of its passes runs the calls queued so far.
    // Call on the host thread, before the view is attached.
    void take_calls_on_editor_thread() {
        view->observe_passes([this](std::int64_t) {
            std::vector<std::function<void()>> calls;
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.swap(on_editor_thread);
            }
            for (auto& call : calls) call();
        });
    }
    // Runs `call` on the editor thread, as the editor itself would make it, and waits until it ran.
    void run_on_editor(std::function<void()> call) {
        std::atomic<bool> done{false};
        {
            std::lock_guard<std::mutex> lock(mutex);
            on_editor_thread.push_back([&] {
                call();
                done = true;
            });
        }
        ASSERT_TRUE(eventually([&] { return done.load(); }));
    }
    // Attaches the view and waits for its first frame; `child` is then the view's window.
    void attach_and_wait_for_first_frame() {
        ASSERT_EQ(attach_view(), Steinberg::kResultOk);
        child = window->children()[0];
        ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    }
    // A point of the view's window on the root window, where XTest presses go.
    std::pair<int, int> on_screen(double x, double y) const {
        Display* d = window->display();
        int rx = 0, ry = 0;
        Window ignored = 0;
        XTranslateCoordinates(d, child, DefaultRootWindow(d), int(x), int(y), &rx, &ry, &ignored);
        return {rx, ry};
    }
    void TearDown() override {
        if (view)
            host->call([this] {
                view->removed();
                view->release();
            });
        host.reset();
        synth->terminate();
        EXPECT_EQ(synth->release(), 0u);
    }

    std::unique_ptr<Xvfb> server = std::make_unique<Xvfb>();
    TempHome home;
    VelmorantSynth* synth = new VelmorantSynth();
    TestRunLoop run_loop;
    TestPlugFrame frame{&run_loop};
    std::unique_ptr<HostThread> host = std::make_unique<HostThread>(&run_loop);
    std::unique_ptr<HostWindow> window;
    ui::VelmorantView* view = nullptr;
    unsigned long child = 0;
    std::mutex mutex;
    std::vector<std::function<void()>> on_editor_thread;
};

} // namespace velmorant::test
