// The clipboard and the drag-out through the view's own editor thread under a private X server:
// copies reach other clients, and a baked key handed over by the editor is written and dragged.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser/model/browser_model.h"
#include "dsp/bake_audio.h"
#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/editor/editor_test_access.h"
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
using velmorant::test::ViewOnServer;
using namespace velmorant::ui;

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

class ViewClipboard : public ViewOnServer {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_view(1200, 800));
        // Runs the test's calls on the editor thread, as the editor itself would make them.
        host->call([this] { take_calls_on_editor_thread(); });
        ASSERT_NO_FATAL_FAILURE(attach_and_wait_for_first_frame());
    }
    // A press on an empty spot of the page, moved with the button held, then released.
    void press_and_drag() {
        Display* d = window->display();
        const auto [x, y] = on_screen(600, 780);
        XTestFakeMotionEvent(d, 0, x, y, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeMotionEvent(d, 0, x + 20, y - 5, 0);
        XFlush(d);
    }
    void release_button() {
        XTestFakeButtonEvent(window->display(), 1, False, 0);
        XSync(window->display(), False);
    }
    static std::shared_ptr<velmorant::dsp::BakeAudio const> baked() {
        auto audio = std::make_shared<velmorant::dsp::BakeAudio>();
        audio->rate = 48000.0;
        audio->beat_frames = 250.0;
        audio->beats = 4;
        auto samples = std::make_shared<std::vector<float>>(2 * 1004);
        for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = float(i % 97) / 97.0f;
        audio->keys[12] = samples;
        return audio;
    }
    fs::path exports() const { return home.config() / "velmorant" / "baked-exports"; }
};

TEST_F(ViewClipboard, OfTwoCopiesInOneFrameTheSecondIsServed) {
    run_on_editor([this] {
        view->copy_text("first");
        view->copy_text("second");
    });
    EXPECT_EQ(output_of("xclip -selection clipboard -o"), "second");
    EXPECT_EQ(output_of("xclip -selection clipboard -o -t TARGETS"), "TARGETS\nUTF8_STRING\nSTRING\n");
}

TEST_F(ViewClipboard, ControlVInTheOpenBrowserPastesAnotherClientsText) {
    using velmorant::ui::EditorTestAccess;
    run_on_editor([this] { view->editor_model().open_preset_menu(Rect{}); });
    Display* d = window->display();
    auto control_v = [&] {
        const auto [x, y] = on_screen(600, 400);
        XTestFakeMotionEvent(d, 0, x, y, 0);
        const KeyCode control = XKeysymToKeycode(d, 0xFFE3);
        const KeyCode v = XKeysymToKeycode(d, 'v');
        XTestFakeKeyEvent(d, control, True, 0);
        XTestFakeKeyEvent(d, v, True, 0);
        XTestFakeKeyEvent(d, v, False, 0);
        XTestFakeKeyEvent(d, control, False, 0);
        XFlush(d);
    };
    auto search = [this] {
        std::string text;
        run_on_editor([&] {
            auto& model = EditorTestAccess::browser_model(view->editor_model());
            if (model) text = model->search.text;
        });
        return text;
    };
    // The browser takes the keyboard once open; with no clipboard owner a paste brings nothing.
    ASSERT_TRUE(eventually([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == child;
    }));
    control_v();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(search(), "");

    FILE* in = popen("xclip -selection clipboard -i", "w");
    ASSERT_NE(in, nullptr);
    fputs("pad lead", in);
    pclose(in);
    // xclip takes the clipboard from a process of its own, which may run after the first ended;
    // a Ctrl+V before that would ask a clipboard nobody owns yet.
    ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) != None; }))
        << "xclip did not take the clipboard";
    control_v();
    EXPECT_TRUE(eventually([&] { return search() == "pad lead"; })) << search();
}

TEST_F(ViewClipboard, ADraggedKeyIsWrittenIntoTheExportFolder) {
    run_on_editor([this] { view->drag_baked_key(60, baked(), 12); });
    press_and_drag();
    ASSERT_TRUE(eventually([&] { return fs::exists(exports()) && !fs::is_empty(exports()); }));
    release_button();
    const fs::path file = fs::directory_iterator(exports())->path();
    EXPECT_EQ(file.filename().string().rfind("VELMORANT-C4-", 0), 0u);
    // The file is written on the editor thread before the drag starts: once the thread has ended
    // it is whole, however late the thread got to it.
    host->call([this] { view->removed(); });
    EXPECT_EQ(fs::file_size(file), 56u + 8u * 1000u);
    EXPECT_EQ(view->editor_model().popup(), nullptr);
}

TEST_F(ViewClipboard, AnUnwritableExportFolderShowsANoticeAndWritesNothing) {
    fs::create_directories(exports().parent_path());
    std::ofstream(exports()) << "not a folder";
    run_on_editor([this] { view->drag_baked_key(61, baked(), 12); });
    press_and_drag();
    release_button();
    std::atomic<bool> shown{false};
    ASSERT_TRUE(eventually([&] {
        run_on_editor([&] {
            PopupMenu const* popup = view->editor_model().popup();
            shown = popup && popup->message == "Could not write baked sample.";
        });
        return shown.load();
    }));
    EXPECT_TRUE(fs::is_regular_file(exports()));
}

} // namespace
