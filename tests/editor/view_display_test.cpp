// The view in process, where a test can reach its seams: an editor thread that cannot open its
// display connection, and a host whose X server goes away under an open editor.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using velmorant::VelmorantSynth;
using velmorant::test::HostThread;
using velmorant::test::HostWindow;
using velmorant::test::TempHome;
using velmorant::test::TestPlugFrame;
using velmorant::test::TestRunLoop;
using velmorant::test::Xvfb;
using velmorant::ui::VelmorantView;

constexpr auto kHangGuard = std::chrono::seconds(30);

std::vector<std::string> editor_lines(const fs::path& config) {
    std::vector<std::string> lines;
    const fs::path logs = config / "velmorant" / "logs";
    if (!fs::exists(logs)) return lines;
    for (const auto& entry : fs::directory_iterator(logs)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::string message = line.substr(line.find(' ') + 1);
            if (message.rfind("editor ", 0) == 0) lines.push_back(message);
        }
    }
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs `task` on the host thread; false when it did not return within the guard.
template <class Task> bool returns(HostThread& host, Task task) {
    std::promise<void> done;
    auto finished = done.get_future();
    host.post([&] {
        task();
        done.set_value();
    });
    return finished.wait_for(kHangGuard) == std::future_status::ready;
}

class ViewDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("DISPLAY", server->name().c_str(), 1);
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
        window = std::make_unique<HostWindow>(server->name(), 1200, 800);
        ASSERT_TRUE(window->ok());
        host->call([this] {
            view = static_cast<VelmorantView*>(synth->createView("editor"));
            view->setFrame(&frame);
        });
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (view) host->call([this] { view->release(); });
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
    VelmorantView* view = nullptr;
};

TEST_F(ViewDisplay, AViewWhoseEditorThreadFoundNoDisplayIsRemovedAndDestroyedWithoutBlocking) {
    // A display nobody serves: the host thread's connection works, the editor thread's does not.
    view->use_frame_display(":65531");
    ASSERT_EQ(host->call([this] { return view->attached(window->parent(), kPlatformTypeX11EmbedWindowID); }),
              kResultOk);
    ASSERT_TRUE(eventually(
        [&] { return has_line(editor_lines(home.config()), "editor frame thread cannot open display"); }));
    EXPECT_FALSE(has_line(editor_lines(home.config()), "editor frame thread started"));
    EXPECT_EQ(window->children().size(), 1u) << "the window stays mapped, never drawn";

    EXPECT_TRUE(returns(*host, [this] { EXPECT_EQ(view->removed(), kResultOk); }));
    EXPECT_TRUE(window->children().empty());
    EXPECT_TRUE(returns(*host, [this] {
        view->release();
        view = nullptr;
    }));
    EXPECT_TRUE(has_line(editor_lines(home.config()), "editor destruction complete"));
}

int ignore_io_error(Display*) {
    return 0;
}

TEST_F(ViewDisplay, ALostServerEndsOnlyTheEditorThread) {
    // The test's own connection breaks too: like a host that survives it, the test keeps its own
    // I/O errors from ending the process.
    XIOErrorHandler before = XSetIOErrorHandler(&ignore_io_error);
    XSetIOErrorExitHandler(
        window->display(), [](Display*, void*) {}, nullptr);
    ASSERT_EQ(host->call([this] { return view->attached(window->parent(), kPlatformTypeX11EmbedWindowID); }),
              kResultOk);
    ASSERT_TRUE(
        eventually([&] { return has_line(editor_lines(home.config()), "editor frame thread started"); }));

    // The test's own connection breaks too; its I/O errors must not end the test either.
    XSetIOErrorExitHandler(
        window->display(), [](Display*, void*) {}, nullptr);
    server->stop();
    ASSERT_TRUE(
        eventually([&] { return has_line(editor_lines(home.config()), "editor display connection lost"); }));
    EXPECT_TRUE(returns(*host, [this] { EXPECT_EQ(view->removed(), kResultOk); }));
    EXPECT_TRUE(returns(*host, [this] {
        view->release();
        view = nullptr;
    }));
    EXPECT_TRUE(has_line(editor_lines(home.config()), "editor destruction complete"));
    window.reset();
    EXPECT_EQ(XSetIOErrorHandler(before), &ignore_io_error) << "the view put the test's handler back";
}

} // namespace
