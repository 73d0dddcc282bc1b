// The view in process under a private X server: the server as DISPLAY, the synth, a host window and
// a host thread firing the run loop's timers. Every view call is made on the host thread.
#pragma once

#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
};

} // namespace velmorant::test
