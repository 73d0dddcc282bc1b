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
#include "tests/editor/view_on_server.h"
#include "tests/host/eventually.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using velmorant::test::eventually;
using velmorant::test::HostThread;
using velmorant::test::kHangGuard;
using velmorant::test::ViewOnServer;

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

class ViewDisplay : public ViewOnServer {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open_view(1200, 800)); }
    // A view still here was never attached: it is only released.
    void TearDown() override {
        if (view) host->call([this] { view->release(); });
        view = nullptr;
        ViewOnServer::TearDown();
    }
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
    // Started: the editor thread's connection is set up, so the server goes away under a running
    // editor.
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
