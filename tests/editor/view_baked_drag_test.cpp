// A baked key dragged from the page's keyboard of a view under a private X server: the Ctrl-drag on
// the keyboard goes through the editor to the view, which writes the key's audio into the export
// folder and starts the file drag.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/bake_audio.h"
#include "editor/velmorant_view.h"
#include "pages/keyboard/piano.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/view_on_server.h"
#include "tests/host/eventually.h"

namespace {

namespace fs = std::filesystem;
using velmorant::test::eventually;
using namespace velmorant::ui;

class ViewBakedDrag : public velmorant::test::ViewOnServer {
protected:
    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("DISPLAY", server->name().c_str(), 1);
        ASSERT_EQ(synth->initialize(nullptr), Steinberg::kResultOk);
        window = std::make_unique<velmorant::test::HostWindow>(server->name(), 1200, 800);
        ASSERT_TRUE(window->ok());
        host->call([this] {
            EditorContext context = synth->editor_context();
            // The plug-in's own hook answers only once its baker has rendered; this one has the
            // test's audio ready for the block it is asked about.
            context.bake = [this](Patch const&, BakeBlock const& block) {
                asked = block.key;
                auto audio = std::make_shared<velmorant::dsp::BakeAudio>();
                audio->rate = 48000.0;
                audio->beat_frames = 250.0;
                audio->keys[14] = std::make_shared<std::vector<float>>(2 * 1004, 0.25f);
                return std::shared_ptr<velmorant::dsp::BakeAudio const>(audio);
            };
            view = new VelmorantView(std::move(context));
            view->setFrame(&frame);
            take_calls_on_editor_thread();
        });
        ASSERT_NO_FATAL_FAILURE(attach_and_wait_for_first_frame());
    }
    fs::path exports() const { return home.config() / "velmorant" / "baked-exports"; }

    std::atomic<int> asked{-1};
};

TEST_F(ViewBakedDrag, ACtrlDragOfAReadyKeyWritesItsSlotAndStartsTheDrag) {
    Rect key;
    run_on_editor([&] {
        Editor& editor = view->editor_model();
        Patch& patch = EditorTestAccess::patch(editor);
        patch.ideal_note = 48;
        patch.bake = {60, 5, 5};
        if (auto const* piano = dynamic_cast<Piano const*>(editor.find("piano"))) key = piano->key_rect(62);
    });
    ASSERT_GT(key.w, 0.0);
    Display* d = window->display();
    auto const [x, y] = on_screen(key.x + key.w / 2.0, key.y + key.h - 8.0);
    KeyCode const control = XKeysymToKeycode(d, 0xFFE3);
    XTestFakeMotionEvent(d, 0, x, y, 0);
    XTestFakeKeyEvent(d, control, True, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeMotionEvent(d, 0, x + 4, y - 12, 0);
    XTestFakeMotionEvent(d, 0, x + 10, y - 30, 0);
    XFlush(d);
    ASSERT_TRUE(eventually([&] { return fs::exists(exports()) && !fs::is_empty(exports()); }));
    XTestFakeButtonEvent(d, 1, False, 0);
    XTestFakeKeyEvent(d, control, False, 0);
    XFlush(d);
    EXPECT_EQ(asked.load(), 60) << "the patch's block";
    fs::path const file = fs::directory_iterator(exports())->path();
    EXPECT_EQ(file.filename().string().rfind("VELMORANT-D4-", 0), 0u) << file;
    host->call([this] { view->removed(); });
    EXPECT_EQ(fs::file_size(file), 56u + 8u * 1000u) << "slot 14's audio";
}

} // namespace
