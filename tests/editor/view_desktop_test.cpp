// The view on a desktop with a window manager, as a musician runs a host: typing into the editor's
// text fields stays in the plug-in while the host's managed top-level keeps taking the focus back,
// the keyboard is let go whichever way the typing ends, and a scale is refused when the window
// would no longer fit the screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "browser/ui/fields.h"
#include "editor/velmorant_view.h"
#include "pages/settings_drawer.h"
#include "plugin/velmorant_synth.h"
#include "tests/editor/managed_desktop.h"
#include "tests/host/eventually.h"
#include "tests/host/host_thread.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"
#include "user/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace velmorant;
using test::eventually;

void write_settings(const fs::path& config, int scale, int width, int height) {
    fs::create_directories(config / "velmorant");
    std::ofstream out(config / "velmorant" / "settings.json");
    out << "{\n  \"version\": 1,\n  \"verbose_logging\": false,\n  \"scale\": " << scale
        << ",\n  \"width\": " << width << ",\n  \"height\": " << height << "\n}\n";
}

class Desktop : public ::testing::Test {
protected:
    // A private server with one screen of `screen` ("WxHxD"), openbox on it, and a managed host
    // window of the given size holding the view, created and not yet attached.
    void open(std::string const& screen, int scale, int width, int height, int parent_width,
              int parent_height) {
        server = std::make_unique<test::Xvfb>(screen);
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("DISPLAY", server->name().c_str(), 1);
        manager = std::make_unique<test::WindowManager>(server->name());
        ASSERT_TRUE(manager->ok()) << "openbox did not start";
        write_settings(home.config(), scale, width, height);
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
        window = std::make_unique<test::ManagedHostWindow>(server->name(), parent_width, parent_height);
        ASSERT_TRUE(window->ok());
        host->call([this] {
            view = static_cast<ui::VelmorantView*>(synth->createView("editor"));
            view->setFrame(&frame);
        });
        ASSERT_NE(view, nullptr);
        // What the editor thread sees at each pass, for waiting on.
        host->call([this] {
            view->observe_passes([this, seen = seen](std::int64_t) {
                ui::Editor& editor = view->editor_model();
                std::lock_guard<std::mutex> lock(seen->mutex);
                auto const* field = dynamic_cast<ui::TextField const*>(editor.find("browser.search"));
                seen->search = field ? field->input->text : std::string("(no field)");
                seen->status = editor.status_text();
                ui::SettingsDrawer const* drawer = editor.settings_drawer();
                seen->drawer_at_rest = drawer && drawer->open && !drawer->moving;
            });
        });
    }
    void attach() {
        ASSERT_EQ(
            host->call([this] { return view->attached(window->parent(), kPlatformTypeX11EmbedWindowID); }),
            kResultOk);
        ASSERT_TRUE(eventually([&] { return window->child() != 0; }));
        child = window->child();
        // The editor listens once it has drawn its first frame.
        ASSERT_TRUE(eventually([&] { return !search().empty() || !status().empty(); }));
    }
    void remove_view() {
        host->call([this] { view->removed(); });
    }
    std::string search() {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->search;
    }
    std::string status() {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->status;
    }
    void click_root(int x, int y) {
        Display* d = window->display();
        XTestFakeMotionEvent(d, 0, x, y, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        // A hand's click lasts a while: the press is seen before the release.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
    }
    // Presses beside the editor in the host window and holds the button until the keyboard is
    // free (the editor looks at the pointer once a frame, and a loaded machine runs frames late),
    // then releases it; false when the keyboard stayed grabbed.
    bool press_beside_until_free() {
        Display* d = window->display();
        auto const [x, y] = window->on_screen(window->window(), 1250, 850);
        XTestFakeMotionEvent(d, 0, x, y, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        bool const freed = eventually([&] { return keyboard_free(); });
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
        return freed;
    }
    void click_child(ui::Rect const& r) {
        auto const [x, y] = window->on_screen(child, int(r.x + r.w / 2), int(r.y + r.h / 2));
        click_root(x, y);
    }
    // Clicks into a text field and waits until the editor holds the keyboard.
    void click_into(ui::Rect const& field) {
        click_child(field);
        ASSERT_TRUE(eventually([&] { return !keyboard_free(); })) << "the field did not take the keyboard";
    }
    void type(std::string const& text) {
        Display* d = window->display();
        for (char const c : text) {
            KeySym const sym = c == '\x1b' ? KeySym(0xFF1B) : KeySym(c); // Escape, else Latin-1
            KeyCode const code = XKeysymToKeycode(d, sym);
            XTestFakeKeyEvent(d, code, True, 0);
            XTestFakeKeyEvent(d, code, False, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Whether another client could take the keyboard now: nobody holds it grabbed.
    bool keyboard_free() {
        Display* d = window->display();
        int const result =
            XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return result == GrabSuccess;
    }
    ui::Rect rect_of(std::string const& id) {
        return host->call([&] { return view->editor_model().find(id)->rect; });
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

    struct Seen {
        std::mutex mutex;
        std::string search;
        std::string status;
        bool drawer_at_rest = false;
    };

    std::unique_ptr<test::Xvfb> server;
    std::unique_ptr<test::WindowManager> manager;
    std::unique_ptr<test::ManagedHostWindow> window;
    test::TempHome home;
    VelmorantSynth* synth = new VelmorantSynth();
    test::TestRunLoop run_loop;
    test::TestPlugFrame frame{&run_loop};
    std::unique_ptr<test::HostThread> host = std::make_unique<test::HostThread>(&run_loop);
    ui::VelmorantView* view = nullptr;
    unsigned long child = 0;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

// ---- typing under a window manager ----

// How a typing session ends; after each, no key may stay grabbed.
enum class Ending { escape, click_beside_the_editor, another_window, host_window_hidden, editor_closed };

class TypingEnds : public Desktop, public ::testing::WithParamInterface<Ending> {};

TEST_P(TypingEnds, TypedTextStaysInThePluginAndTheKeyboardIsLetGo) {
    // The host window is larger than the editor, so a click can land in it beside the editor.
    ASSERT_NO_FATAL_FAILURE(open("1920x1200x24", 100, 1200, 800, 1300, 900));
    // The preset browser, whose search box takes text.
    host->call([this] { view->editor_model().open_preset_menu(ui::Rect{}); });
    ASSERT_NO_FATAL_FAILURE(attach());
    ASSERT_TRUE(eventually([&] { return search() == ""; })) << search();
    ASSERT_NO_FATAL_FAILURE(click_into(rect_of("browser.search")));
    type("a b");
    EXPECT_TRUE(eventually([&] { return search() == "a b"; })) << "the field has \"" << search() << "\"";
    EXPECT_EQ(window->keys_seen(), 0) << "typed keys reached the host's shortcuts";

    switch (GetParam()) {
    case Ending::escape:
        // The first empties the search, the next leaves the field, the last closes the browser,
        // which wanted the keys as long as it was open.
        for (int i = 0; i < 3; ++i) {
            type("\x1b");
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        break;
    case Ending::click_beside_the_editor: {
        EXPECT_TRUE(press_beside_until_free()) << "the keyboard stayed grabbed";
        break;
    }
    case Ending::another_window: {
        test::ManagedHostWindow other(server->name(), 300, 200, "other");
        ASSERT_TRUE(other.ok());
        auto const [x, y] = other.on_screen(other.window(), 150, 100);
        click_root(x, y);
        EXPECT_TRUE(eventually([&] { return keyboard_free(); })) << "the keyboard stayed grabbed";
        return;
    }
    case Ending::host_window_hidden:
        window->hide();
        EXPECT_TRUE(eventually([&] { return keyboard_free(); })) << "the keyboard stayed grabbed";
        window->show();
        // Shown again, the window does not take the keyboard until the user clicks into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(keyboard_free()) << "the keyboard was grabbed again without a click";
        return;
    case Ending::editor_closed:
        remove_view();
        break;
    }
    EXPECT_TRUE(eventually([&] { return keyboard_free(); })) << "the keyboard stayed grabbed";
    // The host has its keys again, once the editor has handed the focus back.
    EXPECT_TRUE(eventually([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(window->display(), &focus, &revert);
        return focus != child;
    })) << "the editor kept the focus";
    // With the focus on an ancestor, a key goes to the window under the pointer: off the editor.
    {
        auto const [x, y] = window->on_screen(window->window(), 1250, 850);
        XTestFakeMotionEvent(window->display(), 0, x, y, 0);
    }
    int const before = window->keys_seen();
    type("k");
    EXPECT_TRUE(eventually([&] { return window->keys_seen() > before; })) << "the host did not get the key";
}

std::string ending_name(::testing::TestParamInfo<Ending> const& info) {
    char const* const names[] = {"Escape", "ClickBesideTheEditor", "AnotherWindow", "HostWindowHidden",
                                 "EditorClosed"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Desktop, TypingEnds,
                         ::testing::Values(Ending::escape, Ending::click_beside_the_editor,
                                           Ending::another_window, Ending::host_window_hidden,
                                           Ending::editor_closed),
                         ending_name);

TEST_F(Desktop, AClickBackIntoTheFieldTakesTheKeysAgain) {
    ASSERT_NO_FATAL_FAILURE(open("1920x1200x24", 100, 1200, 800, 1300, 900));
    host->call([this] { view->editor_model().open_preset_menu(ui::Rect{}); });
    ASSERT_NO_FATAL_FAILURE(attach());
    ui::Rect const field = rect_of("browser.search");
    ASSERT_NO_FATAL_FAILURE(click_into(field));
    type("ab");
    ASSERT_TRUE(eventually([&] { return search() == "ab"; })) << search();
    ASSERT_TRUE(press_beside_until_free()) << "the keyboard stayed grabbed";
    // Not so soon that the press counts as a double click, which would select the text.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_NO_FATAL_FAILURE(click_into(field));
    type(" c");
    EXPECT_TRUE(eventually([&] { return search() == "ab c"; })) << "the field has \"" << search() << "\"";
}

// ---- a scale that fits the screen ----

struct ScreenCase {
    char const* screen;
    bool fits;
};

class ScaleOnScreen : public Desktop, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScaleOnScreen, OneHundredFiftyPercentIsAskedForOnlyWhenTheWindowFits) {
    // 1352 x 923 units are 2028 x 1384 pixels at 150 per cent.
    ScreenCase const c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(c.screen, 100, 1352, 923, 1352, 923));
    host->call([this] { view->editor_model().open_settings(); });
    ASSERT_NO_FATAL_FAILURE(attach());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return seen->drawer_at_rest;
    })) << "the drawer never came to rest";
    auto button = [&](char const* id) {
        return host->call([&] {
            ui::Editor& editor = view->editor_model();
            ui::SettingsDrawer const& drawer = *editor.settings_drawer();
            ui::Rect r = editor.find(id)->rect;
            r.x += drawer.open_rect.x - drawer.rect.x;
            return r;
        });
    };
    click_child(button("drawer.scale2"));
    if (c.fits) {
        ASSERT_TRUE(
            eventually([&] { return host->call([this] { return frame.resize_calls().size(); }) == 1u; }));
        EXPECT_EQ(host->call([this] { return frame.resize_calls()[0].width; }), 2028);
        EXPECT_EQ(host->call([this] { return frame.resize_calls()[0].height; }), 1384);
        EXPECT_TRUE(eventually([] { return ui::load_settings().scale == 150; }));
        return;
    }
    EXPECT_TRUE(eventually([&] { return status() == "That scale does not fit this screen."; })) << status();
    EXPECT_EQ(host->call([this] { return frame.resize_calls().size(); }), 0u);
    EXPECT_EQ(ui::load_settings().scale, 100) << "the refused scale was saved";
    // 100 per cent is always allowed, and a choice that fits clears the notice.
    click_child(button("drawer.scale0"));
    EXPECT_TRUE(eventually([&] { return status() == "Applies to every project."; })) << status();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ScaleOnScreen,
                         ::testing::Values(ScreenCase{"1920x1200x24", false},
                                           ScreenCase{"3840x2160x24", true}),
                         [](auto const& p) { return p.param.fits ? "Large" : "Small"; });

} // namespace
