// The view's input and size handling in process, on a clock the test sets: the key tables of both
// sources, the duplicate filter and the Escape debounce, pointer positions under a scale, the
// redraw decision and its statistics, the frame pace, and the size negotiation with a host frame
// that accepts or refuses.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "community/update/update_choice.h"
#include "editor/frame_pacing.h"
#include "editor/key_mapping.h"
#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/editor/view_on_server.h"
#include "tests/host/eventually.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"
#include "user/settings.h"
#include "vst3/keycodes.h"

namespace velmorant::ui {

struct ViewTestAccess {
    static bool frame(VelmorantView& v) { return v.frame(); }
    static bool sync(VelmorantView& v) { return v.sync_geometry(); }
    static void press(VelmorantView& v, int x, int y) {
        v.handle_press(x, y, MouseButton::primary, false, false);
    }
    static void move(VelmorantView& v, int x, int y) { v.handle_move(x, y); }
    static void x_key(VelmorantView& v, KeyEvent const& e) { v.handle_key(e); }
    static void escape(VelmorantView& v) { v.handle_escape(); }
    static void force_draw(VelmorantView& v) { v.last_static = 0; }
    static void set_text_wanted(VelmorantView& v, bool on) { v.text_wanted.store(on); }
    static void set_busy(VelmorantView& v, bool on) { v.busy.store(on); }
    static void pretend_timer(VelmorantView& v) { v.timer_registered.store(true); }
    static void set_in_resize_view(VelmorantView& v, bool on) { v.in_resize_view = on; }
    static std::size_t queued_keys(VelmorantView& v) { return v.key_queue.size(); }
    static bool opener_pending(VelmorantView& v) { return v.page_opener->pending(); }
    static bool update_check_started(VelmorantView& v) { return v.update_check.started(); }
    static void queue(VelmorantView& v, std::vector<UpdateMessage> messages) {
        v.update_messages = std::move(messages);
    }
    static Geometry applied(VelmorantView& v) { return v.applied; }
    // The back buffer's pixels as 0x00RRGGBB, row by row. Editor thread.
    static std::vector<std::uint32_t> back_buffer(VelmorantView& v) {
        cairo_surface_flush(v.surface);
        int const width = cairo_image_surface_get_width(v.surface);
        int const height = cairo_image_surface_get_height(v.surface);
        int const stride = cairo_image_surface_get_stride(v.surface);
        unsigned char const* data = cairo_image_surface_get_data(v.surface);
        std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t word = 0;
                std::memcpy(&word, data + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), 4);
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = word & 0xFFFFFFu;
            }
        return pixels;
    }
    static Geometry target(VelmorantView& v) { return unpack(v.target_geometry.load()); }
    static Geometry pending(VelmorantView& v) { return unpack(v.pending_request.load()); }
    static void request(VelmorantView& v, Geometry g) { v.request_resize(g); }
    // Lets the view's own update check (when attaching started one) finish first, so its (empty)
    // list does not replace these.
    static bool offer(VelmorantView& v, std::vector<UpdateMessage> messages) {
        std::vector<UpdateMessage> ignored;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (v.update_check.started() && !v.update_check.take(&ignored)) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        v.update_messages = std::move(messages);
        return true;
    }
};

} // namespace velmorant::ui

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using velmorant::VelmorantSynth;
using velmorant::test::eventually;
using velmorant::test::TempHome;
using velmorant::test::TestPlugFrame;
using velmorant::test::TestRunLoop;
using velmorant::test::ViewOnServer;
using namespace velmorant::ui;
using Access = velmorant::ui::ViewTestAccess;

std::vector<int> size_of(const Size& s) {
    return {s.width, s.height};
}

std::vector<int> edges(const ViewRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// ---- the key tables ----

struct XKeyCase {
    unsigned long keysym;
    unsigned long unshifted;
    const char* text;
    bool shift;
    bool control;
    MappedKey::Kind kind;
    KeyKind code;
    int character;
    bool shift_out;
};

TEST(KeyMapping, XKeysymsMapToEditorKeys) {
    using K = MappedKey::Kind;
    const XKeyCase cases[] = {
        {0xFF08, 0xFF08, "", false, false, K::key, KeyKind::backspace, 0, false},
        {0xFF09, 0xFF09, "", false, false, K::key, KeyKind::tab, 0, false},
        {0xFE20, 0xFF09, "", false, false, K::key, KeyKind::tab, 0, true}, // ISO_Left_Tab
        {0xFF0D, 0xFF0D, "", false, false, K::key, KeyKind::enter, 0, false},
        {0xFF8D, 0xFF8D, "", false, false, K::key, KeyKind::enter, 0, false},
        {0xFF1B, 0xFF1B, "", false, false, K::escape, KeyKind::character, 0, false},
        {0xFF95, 0xFF95, "", false, false, K::key, KeyKind::home, 0, false},
        {0xFF51, 0xFF51, "", false, false, K::key, KeyKind::left, 0, false},
        {0xFF97, 0xFF97, "", false, false, K::key, KeyKind::up, 0, false},
        {0xFF53, 0xFF53, "", true, false, K::key, KeyKind::right, 0, true},
        {0xFF54, 0xFF54, "", false, false, K::key, KeyKind::down, 0, false},
        {0xFF9A, 0xFF9A, "", false, false, K::key, KeyKind::page_up, 0, false},
        {0xFF56, 0xFF56, "", false, false, K::key, KeyKind::page_down, 0, false},
        {0xFF57, 0xFF57, "", false, false, K::key, KeyKind::end, 0, false},
        {0xFFFF, 0xFFFF, "", false, false, K::key, KeyKind::forward_delete, 0, false},
        {0xFF9F, 0xFF9F, "", false, false, K::key, KeyKind::forward_delete, 0, false},
        {'a', 'a', "a", false, false, K::key, KeyKind::character, 'a', false},
        {'A', 'a', "A", true, false, K::key, KeyKind::character, 'A', true},
        {0xE9, 0xE9, "\xC3\xA9", false, false, K::key, KeyKind::character, 0xE9, false},       // eacute
        {0x010020AC, 0x010020AC, "", false, false, K::key, KeyKind::character, 0x20AC, false}, // euro
        {0xFFB7, 0xFF95, "7", false, false, K::key, KeyKind::character, '7', false},           // KP_7
        {0xFFAB, 0xFFAB, "+", false, false, K::key, KeyKind::character, '+', false},
        {0x0F, 0x0F, "", false, false, K::none, KeyKind::character, 0, false},     // not printable
        {0xFFE1, 0xFFE1, "", false, false, K::none, KeyKind::character, 0, false}, // Shift_L alone
        // With Control the unshifted key names the shortcut, whatever the layout's shift level.
        {'Z', 'z', "\x1a", true, true, K::key, KeyKind::character, 'z', true},
        {'v', 'v', "\x16", false, true, K::paste, KeyKind::character, 0, false},
        {'V', 'v', "\x16", true, true, K::paste, KeyKind::character, 0, false},
    };
    for (const XKeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.keysym);
        const MappedKey m = map_x_key(c.keysym, c.unshifted, c.text, c.shift, c.control);
        ASSERT_EQ(m.kind, c.kind);
        if (m.kind != MappedKey::Kind::key) continue;
        EXPECT_EQ(m.event.code, c.code);
        EXPECT_EQ(m.event.character, c.character);
        EXPECT_EQ(m.event.shift, c.shift_out);
        EXPECT_EQ(m.event.command, c.control);
    }
}

struct HostKeyCase {
    char16_t key;
    std::int16_t code;
    std::int16_t modifiers;
    MappedKey::Kind kind;
    KeyKind out;
    int character;
};

TEST(KeyMapping, HostVirtualKeysAndCharactersMapToEditorKeys) {
    using K = MappedKey::Kind;
    const HostKeyCase cases[] = {
        {0, KEY_BACK, 0, K::key, KeyKind::backspace, 0},
        {0, KEY_TAB, kShiftKey, K::key, KeyKind::tab, 0},
        {0, KEY_RETURN, 0, K::key, KeyKind::enter, 0},
        {0, KEY_ENTER, 0, K::key, KeyKind::enter, 0},
        {0, KEY_ESCAPE, 0, K::escape, KeyKind::character, 0},
        {' ', KEY_SPACE, 0, K::key, KeyKind::character, 32},
        {0, KEY_END, 0, K::key, KeyKind::end, 0},
        {0, KEY_HOME, 0, K::key, KeyKind::home, 0},
        {0, KEY_LEFT, 0, K::key, KeyKind::left, 0},
        {0, KEY_UP, 0, K::key, KeyKind::up, 0},
        {0, KEY_RIGHT, 0, K::key, KeyKind::right, 0},
        {0, KEY_DOWN, 0, K::key, KeyKind::down, 0},
        {0, KEY_PAGEUP, 0, K::key, KeyKind::page_up, 0},
        {0, KEY_PAGEDOWN, 0, K::key, KeyKind::page_down, 0},
        {0, KEY_DELETE, 0, K::key, KeyKind::forward_delete, 0},
        {'a', 0, 0, K::key, KeyKind::character, 'a'},
        {'A', 0, kShiftKey, K::key, KeyKind::character, 'A'},
        {'a', 0, kCommandKey, K::key, KeyKind::character, 97},
        {'A', 0, kCommandKey, K::key, KeyKind::character, 97}, // shortcuts in lower case
        {'v', 0, kCommandKey, K::host, KeyKind::character, 0}, // the paste comes through X
        {'V', 0, kCommandKey, K::host, KeyKind::character, 0},
        {'v', 0, 0, K::key, KeyKind::character, 'v'},
        {u'\u00FC', 0, 0, K::key, KeyKind::character, 0xFC},
        {0xD83D, 0, 0, K::host, KeyKind::character, 0}, // half a surrogate pair
        {0x1F, 0, 0, K::host, KeyKind::character, 0},
    };
    for (const HostKeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " code " << c.code);
        const MappedKey m = map_host_key(c.key, c.code, c.modifiers);
        ASSERT_EQ(m.kind, c.kind);
        if (m.kind != MappedKey::Kind::key) continue;
        EXPECT_EQ(m.event.code, c.out);
        EXPECT_EQ(m.event.character, c.character);
        EXPECT_EQ(m.event.shift, (c.modifiers & kShiftKey) != 0);
        EXPECT_EQ(m.event.command, (c.modifiers & kCommandKey) != 0);
    }
}

TEST(KeyMapping, DuplicateFilterDropsOnlyTheOtherSourcesCopyWithinSixtyMilliseconds) {
    struct Step {
        bool from_host;
        double time;
        int character;
        bool dropped;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"X, host, X: the third passes",
         {{false, 1.0, 'a', false}, {true, 1.02, 'a', true}, {false, 1.04, 'a', false}}},
        {"one source twice: both pass", {{false, 1.0, 'a', false}, {false, 1.01, 'a', false}}},
        {"host twice: both pass", {{true, 1.0, 'a', false}, {true, 1.01, 'a', false}}},
        {"host then X: dropped", {{true, 1.0, 'a', false}, {false, 1.05, 'a', true}}},
        {"too late to be a copy", {{false, 1.0, 'a', false}, {true, 1.07, 'a', false}}},
        {"another key", {{false, 1.0, 'a', false}, {true, 1.01, 'b', false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastKey last;
        for (const Step& s : c.steps) {
            KeyEvent e;
            e.character = s.character;
            EXPECT_EQ(repeated_key(last, e, s.from_host, s.time), s.dropped);
        }
    }
}

TEST(FramePacing, StalledFramesAreNotMadeUpByABurst) {
    // Each pass waits for its deadline, may wake late, then works; passes that wake 100 ms late
    // or work for 30 ms are followed by passes as fast as the machine allows.
    struct Pass {
        std::int64_t late;
        std::int64_t work;
    };
    const Pass passes[] = {
        {0, 1'000'000}, {100'000'000, 1'000'000}, {0, 0}, {0, 30'000'000}, {0, 0}, {0, 0}, {50'000, 0},
        {0, 0}};
    std::int64_t deadline = 0;
    std::int64_t now = 0;
    std::vector<std::int64_t> starts;
    for (const Pass& p : passes) {
        const std::int64_t start = std::max(now, deadline) + p.late;
        starts.push_back(start);
        now = start + p.work;
        deadline = next_frame_deadline(deadline, start);
    }
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], kFramePeriodNs) << "before pass " << i;
    // On time, the pace keeps its phase: the last passes start one period apart exactly.
    EXPECT_EQ(starts[5] - starts[4], kFramePeriodNs);
}

// ---- the view in process ----

void write_settings(const fs::path& config, int scale, int width, int height,
                    const char* background = nullptr) {
    fs::create_directories(config / "velmorant");
    std::ofstream out(config / "velmorant" / "settings.json");
    out << "{\n  \"version\": 1,\n  \"verbose_logging\": false,\n  \"scale\": " << scale
        << ",\n  \"width\": " << width << ",\n  \"height\": " << height;
    if (background) out << ",\n  \"background\": \"" << background << "\"";
    out << "\n}\n";
}

class ViewInput : public ::testing::Test {
protected:
    void open(int scale, int width = 1200, int height = 800) {
        write_settings(home.config(), scale, width, height);
        ASSERT_EQ(synth->initialize(nullptr), kResultOk);
        view = static_cast<VelmorantView*>(synth->createView("editor"));
        ASSERT_NE(view, nullptr);
        view->use_clock([this] { return now; });
        view->setFrame(&frame);
    }
    void TearDown() override {
        if (view) view->release();
        synth->terminate();
        EXPECT_EQ(synth->release(), 0u);
    }
    void advance_ms(double ms) { now += std::int64_t(ms * 1e6); }
    fs::path settings_file() const { return home.config() / "velmorant" / "settings.json"; }
    std::string settings_text() const {
        std::ifstream in(settings_file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempHome home;
    VelmorantSynth* synth = new VelmorantSynth();
    TestRunLoop run_loop;
    TestPlugFrame frame{&run_loop};
    VelmorantView* view = nullptr;
    std::int64_t now = 1'000'000'000'000;
};

TEST_F(ViewInput, HostEscapeIsTheHostsUnlessTheEditorIsBusy) {
    open(100);
    EXPECT_EQ(view->onKeyDown(0, KEY_ESCAPE, 0), kResultFalse);
    Access::set_busy(*view, true);
    EXPECT_EQ(view->onKeyDown(0, KEY_ESCAPE, 0), kResultTrue);
}

TEST_F(ViewInput, HostKeysQueueOnlyWhileTextIsWantedAndAtMostSixtyFour) {
    open(100);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(Access::queued_keys(*view), 0u);
    Access::set_text_wanted(*view, true);
    for (int i = 0; i < 65; ++i) EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultTrue);
    EXPECT_EQ(Access::queued_keys(*view), 64u); // the 65th was dropped
    EXPECT_EQ(view->onKeyDown('v', 0, kCommandKey), kResultFalse);
    Access::frame(*view);
    EXPECT_EQ(Access::queued_keys(*view), 0u);
}

TEST_F(ViewInput, EscapeTwiceWithinEightyMillisecondsReachesTheEditorOnce) {
    open(100);
    Editor& editor = view->editor_model();
    editor.open_notice("ONE", "first");
    Access::escape(*view);
    ASSERT_TRUE(editor.popup() && editor.popup()->closing);
    editor.tick(view->seconds() + 1.0); // the first notice is gone
    editor.open_notice("TWO", "second");
    ASSERT_TRUE(editor.popup() && !editor.popup()->closing);
    advance_ms(50);
    Access::escape(*view); // the same press again, through the other source
    EXPECT_FALSE(editor.popup()->closing);
    advance_ms(40);
    Access::escape(*view);
    EXPECT_TRUE(editor.popup()->closing);
}

TEST_F(ViewInput, PointerPositionsAreLogicalUnderTheScale) {
    open(150);
    ASSERT_EQ(Access::applied(*view), (Geometry{1800, 1200, 150}));
    Access::press(*view, 300, 150);
    EXPECT_EQ(view->editor_model().pointer().x, 200.0);
    EXPECT_EQ(view->editor_model().pointer().y, 100.0);
    Access::move(*view, 301, 151);
    EXPECT_DOUBLE_EQ(view->editor_model().pointer().x, 301 * 100.0 / 150); // unrounded
}

TEST_F(ViewInput, UnchangedFramesDrawNothingAndStatisticsFollowEveryHundredTwentyDraws) {
    open(100);
    EXPECT_TRUE(Access::frame(*view)); // the first frame draws everything
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Access::frame(*view));
    testing::internal::CaptureStderr();
    for (int i = 1; i < 119; ++i) {
        Access::force_draw(*view);
        ASSERT_TRUE(Access::frame(*view));
    }
    const std::string before = testing::internal::GetCapturedStderr();
    EXPECT_EQ(before.find("velmorant ui:"), std::string::npos);
    testing::internal::CaptureStderr();
    Access::force_draw(*view);
    ASSERT_TRUE(Access::frame(*view)); // the 120th draw
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("velmorant ui: draw avg ", 0), 0u) << line;
    EXPECT_NE(line.find("present avg 0.00 ms (budget 16.67 ms)\n"), std::string::npos) << line;
}

TEST_F(ViewInput, SizeConstraintsFollowTheScale) {
    open(125);
    ViewRect small(10, 20, 110, 120);
    EXPECT_EQ(view->checkSizeConstraint(&small), kResultOk);
    EXPECT_EQ(edges(small), (std::vector<int>{10, 20, 1385, 1020}));
    ViewRect big(10, 20, 5010, 5020);
    view->checkSizeConstraint(&big);
    EXPECT_EQ(edges(big), (std::vector<int>{10, 20, 2510, 1645}));
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
}

TEST_F(ViewInput, HostSizesApplyRoundedUpAndSettleAfterAQuarterSecond) {
    open(125);
    ViewRect size(0, 0, 1501, 1001);
    ASSERT_EQ(view->onSize(&size), kResultOk);
    ASSERT_TRUE(Access::sync(*view));
    EXPECT_EQ(Access::applied(*view), (Geometry{1501, 1001, 125}));
    EXPECT_EQ(size_of(view->editor_model().window()), (std::vector<int>{1201, 801}));
    advance_ms(200);
    Access::frame(*view);
    EXPECT_EQ(settings_text().find("\"width\": 1201"), std::string::npos) << "settled too early";
    advance_ms(60);
    Access::frame(*view);
    EXPECT_NE(settings_text().find("\"width\": 1201"), std::string::npos) << settings_text();
    EXPECT_NE(settings_text().find("\"height\": 801"), std::string::npos);
}

TEST_F(ViewInput, IgnoredAndClampedHostSizes) {
    open(125);
    const Geometry start = Access::target(*view);
    ViewRect empty(0, 0, 0, 900);
    EXPECT_EQ(view->onSize(&empty), kResultOk);
    EXPECT_EQ(Access::target(*view), start);
    Access::set_in_resize_view(*view, true);
    ViewRect during(0, 0, 1600, 1100);
    EXPECT_EQ(view->onSize(&during), kResultOk);
    EXPECT_EQ(Access::target(*view), start);
    Access::set_in_resize_view(*view, false);
    // Without checkSizeConstraint a huge size would spill out of the packed word and allocate
    // gigabytes: it is held to the largest size at the scale.
    ViewRect huge(0, 0, 40000, 1 << 21);
    view->onSize(&huge);
    EXPECT_EQ(Access::target(*view), (Geometry{2500, 1625, 125}));
    EXPECT_TRUE(Access::sync(*view));
    EXPECT_EQ(Access::applied(*view), (Geometry{2500, 1625, 125}));
}

TEST_F(ViewInput, SettlingAtTheSettingsSizeWritesNoFile) {
    open(100);
    const auto stamp = fs::last_write_time(settings_file());
    const std::string text = settings_text();
    ViewRect other(0, 0, 1300, 900);
    view->onSize(&other);
    ASSERT_TRUE(Access::sync(*view));
    ViewRect back(0, 0, 1200, 800);
    view->onSize(&back);
    ASSERT_TRUE(Access::sync(*view));
    advance_ms(300);
    Access::frame(*view);
    EXPECT_EQ(fs::last_write_time(settings_file()), stamp);
    EXPECT_EQ(settings_text(), text);
}

TEST_F(ViewInput, ARefusedSizeIsNotAskedAgainUntilAScaleIsChosenOrTheGripIsPressed) {
    open(100);
    Access::pretend_timer(*view);
    frame.accept_resizes(false);
    view->resize_to(Size{1200, 800}); // the current size: nothing to ask
    view->on_host_timer();
    EXPECT_TRUE(frame.resize_calls().empty());
    view->resize_to(Size{1300, 900});
    view->on_host_timer();
    ASSERT_EQ(frame.resize_calls().size(), 1u);
    view->resize_to(Size{1300, 900});
    view->on_host_timer();
    EXPECT_EQ(frame.resize_calls().size(), 1u);
    view->scale_chosen();
    view->resize_to(Size{1300, 900});
    view->on_host_timer();
    EXPECT_EQ(frame.resize_calls().size(), 2u);
    Access::press(*view, 1190, 790); // the grip corner
    view->resize_to(Size{1300, 900});
    view->on_host_timer();
    EXPECT_EQ(frame.resize_calls().size(), 3u);
    EXPECT_EQ(Access::applied(*view), (Geometry{1200, 800, 100}));
}

TEST_F(ViewInput, AChosenScaleIsAskedForAndSavedOrAppliesAtTheNextOpening) {
    open(100);
    Access::pretend_timer(*view);
    Editor& editor = view->editor_model();
    Access::frame(*view);
    EXPECT_EQ(editor.status_text(), "Applies to every project.");

    frame.accept_resizes(false);
    editor.theme_editor().settings.scale = 125;
    view->scale_chosen();
    view->settings_changed(true);
    EXPECT_NE(settings_text().find("\"scale\": 125"), std::string::npos);
    Access::frame(*view);
    view->on_host_timer();
    ASSERT_EQ(frame.resize_calls().size(), 1u);
    EXPECT_EQ(frame.resize_calls()[0].width, 1500);
    EXPECT_EQ(frame.resize_calls()[0].height, 1000);
    Access::frame(*view);
    EXPECT_EQ(editor.status_text(), "New scale applies when the editor reopens.");
    EXPECT_EQ(Access::applied(*view).scale, 100);

    frame.accept_resizes(true);
    view->scale_chosen();
    Access::frame(*view);
    view->on_host_timer();
    ASSERT_EQ(frame.resize_calls().size(), 2u);
    ASSERT_TRUE(Access::sync(*view));
    EXPECT_EQ(Access::applied(*view), (Geometry{1500, 1000, 125}));
    EXPECT_EQ(size_of(editor.window()), (std::vector<int>{1200, 800}));
    Access::frame(*view);
    EXPECT_EQ(editor.status_text(), "Applies to every project.");
}

TEST_F(ViewInput, WithoutAHostTimerANewScaleWaitsForTheNextOpening) {
    open(100);
    Editor& editor = view->editor_model();
    editor.theme_editor().settings.scale = 150;
    view->scale_chosen();
    Access::frame(*view);
    EXPECT_EQ(editor.status_text(), "New scale applies when the editor reopens.");
    view->on_host_timer();
    EXPECT_TRUE(frame.resize_calls().empty());
}

TEST_F(ViewInput, AnotherInstancesSettingsChangeTheColoursAndAskForTheScaleNotTheSize) {
    open(100);
    Access::pretend_timer(*view);
    Editor& editor = view->editor_model();
    Access::frame(*view);
    const Color before = editor.theme_editor().settings.background;
    Settings other = load_settings();
    other.background = Color{0.5, 0.1, 0.2, 1.0};
    other.scale = 150;
    other.width = 1400;
    other.height = 1000;
    fs::last_write_time(settings_file(), fs::last_write_time(settings_file()) - std::chrono::seconds(5));
    ASSERT_TRUE(save_settings(other));
    for (int i = 0; i < 60; ++i) Access::frame(*view);
    const Color after = editor.theme_editor().settings.background;
    EXPECT_FALSE(after.r == before.r && after.g == before.g && after.b == before.b);
    EXPECT_EQ(size_of(editor.window()), (std::vector<int>{1200, 800}));
    EXPECT_EQ(Access::pending(*view), (Geometry{1800, 1200, 150}));
}

TEST_F(ViewInput, UpdateMessagesShowOneAtATimeUnlessDeclined) {
    open(100);
    Editor& editor = view->editor_model();
    UpdateMessage skipped;
    skipped.is_update = true;
    skipped.version = "2.0.0";
    UpdateMessage update = skipped;
    update.version = "2.1.0";
    update.markdown = "New things";
    UpdateMessage announcement;
    announcement.id = "7";
    announcement.markdown = "News";
    ASSERT_TRUE(save_update_choice(true, "2.0.0"));
    ASSERT_TRUE(Access::offer(*view, {skipped, update, announcement}));

    Access::frame(*view); // the skipped version goes without showing
    EXPECT_EQ(editor.popup(), nullptr);
    Access::frame(*view);
    ASSERT_NE(editor.popup(), nullptr);
    EXPECT_EQ(editor.popup()->title, "UPDATE 2.1.0");
    std::vector<std::string> labels;
    for (const MenuItem& item : editor.popup()->items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"OK", "Skip this version", "Download"}));
    Access::frame(*view); // the announcement waits while the update is open
    EXPECT_EQ(editor.popup()->title, "UPDATE 2.1.0");
}

// WEB PAGE (through the editor's host) and an update's DOWNLOAD: an opener that cannot be started
// is told in a notice once the frames learn of it; one that starts shows nothing.
TEST_F(ViewInput, AWebPageThatCannotBeOpenedIsToldInANotice) {
    open(100);
    Editor& editor = view->editor_model();
    velmorant::test::TempDir folder;
    const fs::path good = folder.path() / "opener.sh";
    std::ofstream(good) << "#!/bin/sh\nexit 0\n";
    fs::permissions(good, fs::perms::owner_all);
    UpdateMessage update;
    update.is_update = true;
    update.version = "2.1.0";
    update.download_url = "https://site.invalid/download";
    ASSERT_TRUE(Access::offer(*view, {}));

    struct Case {
        const char* what;
        fs::path program;
        bool download; // through the update message's Download, else the browser's WEB PAGE
        bool notice;
    };
    for (const Case& c : {
             Case{"web page, missing opener", folder.path() / "no-such-opener", false, true},
             Case{"web page, opener starts", good, false, false},
             Case{"download, missing opener", folder.path() / "no-such-opener", true, true},
             Case{"download, opener starts", good, true, false},
         }) {
        view->use_page_opener(c.program.string());
        if (c.download) {
            Access::queue(*view, {update});
            Access::frame(*view);
            ASSERT_NE(editor.popup(), nullptr) << c.what;
            ASSERT_EQ(editor.popup()->items.size(), 3u) << c.what;
            editor.popup()->choose(2);
        } else {
            editor.browser_open_url("https://site.invalid/preset/7");
        }
        for (int i = 0; i < 2000 && Access::opener_pending(*view); ++i) {
            Access::frame(*view);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Access::frame(*view);
        auto notice_shown = [&editor] {
            const PopupMenu* popup = editor.popup();
            return popup && !popup->closing && popup->message == kPageNotOpenedText;
        };
        EXPECT_EQ(notice_shown(), c.notice) << c.what;
        editor.drop_input();
        Access::frame(*view);
        EXPECT_FALSE(notice_shown()) << c.what << ": told once";
    }
}

// ---- the view on a private X server, its host thread firing the run loop's timers ----

class ViewWindow : public ViewOnServer {
protected:
    void open(int scale, int parent_width, int parent_height, bool and_attach = true) {
        write_settings(home.config(), scale, 1200, 800);
        ASSERT_NO_FATAL_FAILURE(open_view(parent_width, parent_height));
        if (and_attach) attach();
    }
    void attach() {
        ASSERT_EQ(attach_view(), kResultOk);
        ASSERT_EQ(window->children().size(), 1u);
        child = window->children()[0];
    }
    // Root coordinates of a pixel of the child window.
    std::pair<int, int> on_screen(int x, int y) const {
        Display* d = window->display();
        int rx = 0, ry = 0;
        Window ignored = 0;
        XTranslateCoordinates(d, child, DefaultRootWindow(d), x, y, &rx, &ry, &ignored);
        return {rx, ry};
    }

    unsigned long child = 0;
};

TEST_F(ViewWindow, AtOneHundredFiftyPercentAPointerPixelReachesTheEditorInUnits) {
    open(150, 1800, 1200, false);
    // The pointer as the editor thread sees it at each pass, for waiting on; the checks below
    // read the model itself once the thread has ended.
    // Shared with the observer, which the editor thread may call until the fixture removes the view.
    auto seen = std::make_shared<std::pair<std::atomic<double>, std::atomic<double>>>(-1.0, -1.0);
    host->call([this, seen] {
        view->observe_passes([this, seen](std::int64_t) {
            seen->first.store(view->editor_model().pointer().x);
            seen->second.store(view->editor_model().pointer().y);
        });
    });
    attach();
    ASSERT_EQ(window->size_of(child), (std::pair<int, int>{1800, 1200}));
    // The editor thread listens once it has drawn.
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    Display* d = window->display();
    const auto [x, y] = on_screen(300, 150);
    XTestFakeMotionEvent(d, 0, x, y, 0);
    XSync(d, False);
    // A busy machine may take its time to deliver the motion; wrong units show as another place.
    EXPECT_TRUE(eventually([&] { return seen->first.load() == 200.0 && seen->second.load() == 100.0; }))
        << seen->first.load() << ", " << seen->second.load();
    host->call([this] { view->removed(); });
    EXPECT_EQ(view->editor_model().pointer().x, 200.0);
    EXPECT_EQ(view->editor_model().pointer().y, 100.0);
}

TEST_F(ViewWindow, AScaleFromTheSettingsFileResizesTheWindowThroughTheHost) {
    open(100, 1600, 1100);
    ASSERT_EQ(window->size_of(child), (std::pair<int, int>{1200, 800}));
    // Another instance saves 125 per cent: within 60 frames this one asks the host for the new
    // pixel size, and applies it to its window and surface once the host agrees.
    Settings other = load_settings();
    other.scale = 125;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a stamp of its own
    ASSERT_TRUE(save_settings(other));
    ASSERT_TRUE(eventually([&] { return window->size_of(child) == std::pair<int, int>{1500, 1000}; }));
    ASSERT_EQ(host->call([this] { return frame.resize_calls().size(); }), 1u);
    EXPECT_EQ(host->call([this] { return frame.resize_calls()[0].width; }), 1500);
    ViewRect reported;
    host->call([&] { view->getSize(&reported); });
    EXPECT_EQ(edges(reported), (std::vector<int>{0, 0, 1500, 1000}));
    // The surface follows: the bottom-right corner of the bigger window gets painted.
    ASSERT_TRUE(eventually([&] {
        const auto shot = window->screenshot();
        return shot.width >= 1500 && shot.at(1490, 990) != 0 && shot.at(1300, 900) != 0;
    }));
    window->screenshot().write_png("ViewWindow.ScaleFromSettings");
}

TEST_F(ViewWindow, AScaleChosenInTheSettingsDrawerResizesTheWindowAndItsSurface) {
    open(100, 1600, 1100, false);
    Rect button{};
    host->call([&] {
        Editor& editor = view->editor_model();
        editor.open_settings();
        // "125 %", where it comes to rest once the drawer has slid in.
        SettingsDrawer const& drawer = *editor.settings_drawer();
        button = editor.find("drawer.scale1")->rect;
        button.x += drawer.open_rect.x - drawer.rect.x;
    });
    // Whether the drawer has come to rest, as the editor thread sees it at a pass: the clicks
    // below are hit-tested against the layout of the last frame, however late they are handled.
    // Shared with the observer, which the editor thread calls until the fixture removes the view.
    auto at_rest = std::make_shared<std::atomic<bool>>(false);
    host->call([this, at_rest] {
        view->observe_passes([this, at_rest](std::int64_t) {
            SettingsDrawer const* drawer = view->editor_model().settings_drawer();
            at_rest->store(drawer && drawer->open && !drawer->moving);
        });
    });
    attach();
    ASSERT_EQ(window->size_of(child), (std::pair<int, int>{1200, 800}));
    // The editor listens once it has drawn; the drawer slides in within a fraction of a second.
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    ASSERT_TRUE(eventually([&] { return at_rest->load(); })) << "the drawer never came to rest";

    Display* d = window->display();
    const auto [x, y] = on_screen(int(button.x + button.w / 2), int(button.y + button.h / 2));
    XTestFakeMotionEvent(d, 0, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);

    ASSERT_TRUE(eventually([&] {
        return window->size_of(child) == std::pair<int, int>{1500, 1000};
    })) << "the click did not resize the window";
    ASSERT_EQ(host->call([this] { return frame.resize_calls().size(); }), 1u);
    EXPECT_EQ(host->call([this] { return frame.resize_calls()[0].width; }), 1500);
    EXPECT_EQ(host->call([this] { return frame.resize_calls()[0].height; }), 1000);
    ViewRect reported;
    host->call([&] { view->getSize(&reported); });
    EXPECT_EQ(edges(reported), (std::vector<int>{0, 0, 1500, 1000}));
    EXPECT_TRUE(eventually([] { return load_settings().scale == 125; })) << "the choice was not saved";
    // The surface follows the window: its far corner, outside the old size, gets painted.
    ASSERT_TRUE(eventually([&] {
        const auto shot = window->screenshot();
        return shot.width >= 1500 && shot.at(1490, 990) != 0 && shot.at(1300, 900) != 0;
    }));
    window->screenshot().write_png("ViewWindow.ScaleFromTheDrawer");
}

TEST_F(ViewWindow, AHostResizeOfTheChildIsDrawnAtTheNewSize) {
    // Some hosts resize the plug-in's window themselves around onSize: the editor must follow.
    open(100, 1600, 1100);
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    ViewRect wanted(0, 0, 1500, 1000);
    host->call([&] {
        view->checkSizeConstraint(&wanted);
        XResizeWindow(window->display(), child, 1500, 1000);
        XFlush(window->display());
        view->onSize(&wanted);
    });
    ASSERT_TRUE(eventually([&] {
        const auto shot = window->screenshot();
        return window->size_of(child) == std::pair<int, int>{1500, 1000} && shot.at(1490, 990) != 0;
    }));
}

TEST_F(ViewWindow, TheChildWindowTakesTheFocusWhileTheEditorIsBusyAndHandsItBack) {
    // The preset actions button opens a menu, which holds the keyboard until Escape.
    open(100, 1200, 800, false);
    Display* d = window->display();
    Rect button{};
    host->call([&] { button = view->editor_model().find("header.preset_actions")->rect; });
    attach();
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    auto focus = [d] {
        Window held = 0;
        int revert = 0;
        XGetInputFocus(d, &held, &revert);
        return held;
    };
    const auto [x, y] = on_screen(int(button.x + button.w / 2), int(button.y + button.h / 2));
    XTestFakeMotionEvent(d, 0, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    ASSERT_TRUE(eventually([&] { return focus() == child; })) << "the open menu did not take the focus";

    const KeyCode escape = XKeysymToKeycode(d, 0xFF1B);
    XTestFakeKeyEvent(d, escape, True, 0);
    XTestFakeKeyEvent(d, escape, False, 0);
    XFlush(d);
    EXPECT_TRUE(eventually([&] { return focus() == window->window(); })) << "the focus stayed on the editor";
}

TEST_F(ViewWindow, AnExposedWindowIsPresentedAgain) {
    open(100, 1200, 800);
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    const std::uint32_t page = window->screenshot().at(600, 400);
    ASSERT_NE(page, 0xFFFFFFu);
    // The server paints the window white and tells the editor it was exposed; nothing in the
    // editor changed, so only the Expose brings the page back.
    Display* d = window->display();
    XSetWindowBackground(d, child, WhitePixel(d, DefaultScreen(d)));
    XClearArea(d, child, 0, 0, 0, 0, True);
    XSync(d, False);
    EXPECT_TRUE(eventually([&] { return window->screenshot().at(600, 400) == page; }));
}

// ---- what a view costs before it is opened, and what closing it waits for ----

// Threads of this process whose name is `name`.
int threads_named(std::string const& name) {
    int count = 0;
    std::error_code ec;
    for (auto const& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name) ++count;
    }
    return count;
}

using ViewLifecycle = ViewOnServer;

// Hosts make views as probes and destroy them unopened: such a view bakes nothing and asks nothing
// of the network.
TEST_F(ViewLifecycle, OnlyAttachingStartsTheSkinBakeAndTheUpdateCheck) {
    open_view(1200, 800);
    // Three more made and destroyed at once, as a host probing the plug-in does.
    for (int probe = 0; probe < 3; ++probe) {
        host->call([this] {
            auto* made = static_cast<VelmorantView*>(synth->createView("editor"));
            ASSERT_NE(made, nullptr);
            made->setFrame(&frame);
            EXPECT_FALSE(Access::update_check_started(*made));
            made->release();
        });
        EXPECT_EQ(threads_named("velm-skin"), 0) << "probe " << probe;
    }
    EXPECT_EQ(threads_named("velm-skin"), 0);
    EXPECT_FALSE(Access::update_check_started(*view));
    ASSERT_EQ(attach_view(), kResultOk);
    EXPECT_TRUE(eventually([] { return threads_named("velm-skin") == 1; }));
    EXPECT_TRUE(Access::update_check_started(*view));
}

TEST_F(ViewLifecycle, DestroyingAViewMidBakeDoesNotWaitForTheBakeConcurrency) {
    open_view(1200, 800);
    ASSERT_EQ(attach_view(), kResultOk);
    // The fresh home has no cached skin: the first look is baked, which takes far longer than a
    // view's teardown may.
    ASSERT_TRUE(eventually([] { return threads_named("velm-skin") == 1; }));
    auto const begin = std::chrono::steady_clock::now();
    host->call([this] {
        view->removed();
        view->release();
        view = nullptr;
    });
    double const ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("destroying the view mid-bake took %.1f ms\n", ms);
    EXPECT_LT(ms, 250.0) << "the host's thread waited for the bake";
    // The bake finishes on its own thread, which then ends.
    EXPECT_TRUE(eventually([] { return threads_named("velm-skin") == 0; }));
}

// A host hides its window by unmapping its own: the child hears nothing of it, yet must stop drawing
// while the tick's other work goes on, and draw and present a whole frame when shown again.
TEST_F(ViewWindow, AHiddenViewDrawsNothingAndAShownOneDrawsAWholeFrame) {
    write_settings(home.config(), 100, 1200, 800);
    ASSERT_NO_FATAL_FAILURE(open_view(1200, 800));
    host->call([this] { take_calls_on_editor_thread(); });
    attach();
    ASSERT_TRUE(eventually([&] { return window->screenshot().at(600, 400) != 0; }));
    auto back_buffer = [&] {
        std::vector<std::uint32_t> pixels;
        run_on_editor([&] { pixels = Access::back_buffer(*view); });
        return pixels;
    };
    // A shown view reads its map state every sixth pass: eight passes take in at least one read made
    // after the hide, and a pass begun after it.
    auto passes = [&] {
        for (int pass = 0; pass < 8; ++pass) run_on_editor([] {});
    };

    Display* d = window->display();
    XUnmapWindow(d, window->window());
    XSync(d, False);
    passes();
    std::vector<std::uint32_t> const hidden = back_buffer();

    std::atomic<bool> ran{false};
    run_on_editor([&] {
        view->editor_model().open_notice("VELMORANT", "Shown only once the window is.");
        view->editor_model().defer([&] { ran = true; });
    });
    EXPECT_TRUE(eventually([&] { return ran.load(); })) << "a hidden view still runs its deferred actions";
    passes();
    EXPECT_TRUE(back_buffer() == hidden) << "a hidden view drew";

    XMapWindow(d, window->window());
    XSync(d, False);
    // The whole window shows the notice's frame at once: the screen and the back buffer agree on
    // every pixel, and the back buffer is not the one drawn before the hide.
    std::vector<std::uint32_t> shown;
    EXPECT_TRUE(eventually([&] {
        shown = back_buffer();
        velmorant::test::Screenshot const screen = window->screenshot();
        return screen.pixels == shown;
    }));
    EXPECT_FALSE(shown == hidden) << "the notice opened while hidden was not drawn";
}

} // namespace
