// The settings drawer with recording links: its slide and the requests that repeat the current state,
// its layout at the smallest and a tall window, what saves and when, the pickers' drags, the chips'
// on state, which presses it passes on, and the backdrop key through a slide. Pressing through an
// offscreen editor shows that a press on the drawer's empty surface never reaches the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pages/settings_drawer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/expect_rect.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Fixture that owns everything the drawer talks to: the theme, the window size, the backdrop key,
// the status text and a log of its calls. The links hold this object's address, so a Rig has to
// stay where it was built and must not be copied.
struct Rig {
    ThemeEditor theme;
    Size size{1200, 800};
    std::vector<std::string> calls; // "save", "preview", "scale", "close"
    std::uint64_t backdrop = 42;
    std::string status = "Applies to every project.";
    // Declared last, so the members that the links point to are constructed before the drawer
    // receives them and are destroyed after it.
    SettingsDrawer drawer{links()};

    Rig() { drawer.reset_closed(); }

    // The hooks read the members when they are called, not when the links are made. A test can
    // therefore change size or backdrop afterwards and the drawer sees the new value at its next
    // call.
    DrawerLinks links() {
        DrawerLinks l;
        l.theme = &theme;
        l.settings_changed = [this](bool save) { calls.push_back(save ? "save" : "preview"); };
        l.scale_chosen = [this] { calls.push_back("scale"); };
        l.close = [this] { calls.push_back("close"); };
        l.status_text = [this] { return status; };
        l.backdrop_key = [this] { return backdrop; };
        l.window_size = [this] { return size; };
        return l;
    }
    // The slide takes 0.28 seconds, so one tick a whole second after the request leaves the drawer
    // at rest in its open place.
    void open_now(double now = 1.0) {
        drawer.set_open(true, now);
        drawer.tick(now + 1.0);
    }
    // The expectation reports a missing id but does not stop, and the reference is formed all the
    // same, so the id must exist.
    Component& child(std::string const& id) {
        Component* found = drawer.find(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // Presses the component itself at its centre, without the editor's routing or the drawer's hit
    // test. The result is what the component returned: whether it took the press.
    bool press(std::string const& id, MouseButton button = MouseButton::primary) {
        Rect const r = child(id).rect;
        MouseEvent event;
        event.x = r.x + r.w / 2.0;
        event.y = r.y + r.h / 2.0;
        event.button = button;
        return child(id).press(event);
    }
};

MouseEvent at(double x, double y) {
    MouseEvent e;
    e.x = x;
    e.y = y;
    return e;
}

using test::expect_rect;

TEST(SettingsDrawer, SlidesInAndOutOverTheSlideTime) {
    Rig rig;
    // Closed means parked 12 beyond the right edge (1200 + 12), with 8 kept free above and below:
    // 800 - 16 = 784.
    expect_rect(rig.drawer.rect, {1212, 8, 364, 784}, "closed");
    rig.drawer.set_open(true, 1.0);
    EXPECT_TRUE(rig.drawer.open);
    EXPECT_TRUE(rig.drawer.moving);
    rig.drawer.tick(1.14);
    // Open is 1200 - 8 - 364 = 828, a travel of 384. At half time the part still to go is 0.5
    // cubed = 0.125, so 336 are done and x is 876.
    double const half = 1212 + (828 - 1212) * (1 - 0.125);
    EXPECT_NEAR(rig.drawer.rect.x, half, 1e-9) << "eased: seven eighths of the way at half time";
    // The button's offset inside the drawer is fixed: 1140 - 828 = 312 when open, and the same in
    // mid-slide.
    EXPECT_NEAR(rig.drawer.close_button->rect.x, half + 312, 1e-9) << "children follow";
    rig.drawer.tick(1.28);
    EXPECT_FALSE(rig.drawer.moving);
    expect_rect(rig.drawer.rect, {828, 8, 364, 784}, "open");

    rig.drawer.set_open(false, 2.0);
    rig.drawer.tick(2.5);
    EXPECT_FALSE(rig.drawer.open);
    EXPECT_FALSE(rig.drawer.moving);
    EXPECT_DOUBLE_EQ(rig.drawer.rect.x, 1212);
}

TEST(SettingsDrawer, RepeatedRequestsDoNothingUnlessAResizeMovedItsPlace) {
    Rig rig;
    rig.drawer.set_open(false, 1.0);
    EXPECT_FALSE(rig.drawer.moving) << "closing a closed drawer";

    rig.drawer.set_open(true, 1.0);
    // A repeated request must leave the start time alone, or a caller that asks again and again
    // would keep putting off the end of the slide.
    rig.drawer.set_open(true, 1.1);
    EXPECT_DOUBLE_EQ(rig.drawer.start, 1.0) << "already sliding open";
    rig.drawer.tick(2.0);
    rig.drawer.set_open(true, 3.0);
    EXPECT_FALSE(rig.drawer.moving) << "open and in place";

    // The open place for this window is x = 1400 - 8 - 364 = 1028 with a height of 900 - 16 = 884.
    // The drawer is already open, so only the difference in place can make the next request start
    // a slide.
    rig.size = {1400, 900};
    rig.drawer.rect.x = 1100; // the resize left the drawer off its stored open place
    rig.drawer.set_open(true, 4.0);
    EXPECT_TRUE(rig.drawer.moving) << "the window grew: slides to the new place";
    rig.drawer.tick(5.0);
    expect_rect(rig.drawer.rect, {1028, 8, 364, 884}, "new open place");

    rig.drawer.set_open(false, 6.0);
    rig.drawer.set_open(false, 6.1);
    EXPECT_DOUBLE_EQ(rig.drawer.start, 6.0) << "already sliding out";
    // Only a request for the direction already under way is ignored; the opposite one takes effect
    // at once, here 0.1 seconds into the slide out.
    rig.drawer.set_open(true, 6.1);
    EXPECT_TRUE(rig.drawer.open) << "turned back while sliding out";
}

TEST(SettingsDrawer, LayoutAtTheSmallestAndATallWindow) {
    struct Case {
        int height;
        double square;
    };
    // The square takes up the spare height up to 320. At 800 the reset button ends at 392 + 220 +
    // 12 + 92 + 32 = 748, which is 44 above the drawer's end at 792. At 900 there is 100 more for
    // the square, and at 1300 the limit holds.
    for (Case const c : {Case{800, 220}, Case{900, 320}, Case{1300, 320}}) {
        Rig rig;
        rig.size = {1200, c.height};
        // The constructor placed the drawer for a height of 800, so it is parked again for the
        // height of this case.
        rig.drawer.reset_closed();
        rig.open_now();
        std::string const h = std::to_string(c.height);
        // The content starts 24 inside the open drawer (828 + 24) and is 316 wide, which leaves 24
        // on the right as well.
        double const a = 852;
        // Top of the hue bar, 12 below the square: 624 in the 800 window, 724 in the taller ones.
        // What follows hangs from it, so it all moves with the square's height.
        double const q = 392 + c.square + 12;
        expect_rect(rig.drawer.rect, {828, 8, 364, c.height - 16.0}, "drawer " + h);
        expect_rect(rig.child("drawer.close").rect, {1140, 20, 36, 28}, "close " + h);
        expect_rect(rig.child("drawer.theme0").rect, {a, 96, 152, 36}, "chip 0 " + h);
        expect_rect(rig.child("drawer.theme1").rect, {a + 164, 96, 152, 36}, "chip 1 " + h);
        expect_rect(rig.child("drawer.theme2").rect, {a, 140, 152, 36}, "chip 2 " + h);
        expect_rect(rig.child("drawer.theme3").rect, {a + 164, 140, 152, 36}, "chip 3 " + h);
        for (int j = 0; j < 3; ++j)
            expect_rect(rig.child("drawer.swatch" + std::to_string(j)).rect, {a, 212.0 + 42 * j, 316, 34},
                        "swatch " + h);
        // The fourth swatch keeps the row step (212 + 3 * 42 = 338) but shares its row with the
        // auto button: 244 + 8 + 64 = 316.
        expect_rect(rig.child("drawer.swatch3").rect, {a, 338, 244, 34}, "tertiary " + h);
        expect_rect(rig.child("drawer.auto").rect, {a + 252, 338, 64, 34}, "auto " + h);
        expect_rect(rig.child("drawer.sv").rect, {a, 392, 316, c.square}, "square " + h);
        expect_rect(rig.child("drawer.hue").rect, {a, q, 316, 16}, "hue " + h);
        for (int j = 0; j < 3; ++j)
            expect_rect(rig.child("drawer.scale" + std::to_string(j)).rect, {a + 108.0 * j, q + 48, 100, 28},
                        "scale " + h);
        expect_rect(rig.child("drawer.reset").rect, {a, q + 92, 316, 32}, "reset " + h);
    }
}

TEST(SettingsDrawer, ButtonsSaveAtOnceAndSlotsSaveNothing) {
    Rig rig;
    rig.open_now();
    EXPECT_EQ(static_cast<Button&>(rig.child("drawer.scale1")).label, "125 %");
    EXPECT_TRUE(rig.press("drawer.scale1"));
    EXPECT_EQ(rig.theme.settings.scale, 125);
    // The order counts: the scale hook runs first and the save request follows it.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"scale", "save"}));
    EXPECT_TRUE(static_cast<Button&>(rig.child("drawer.scale1")).toggle());

    rig.calls.clear();
    rig.press("drawer.theme2");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"save"}));
    EXPECT_TRUE(rig.drawer.chips[2]->toggle());
    EXPECT_FALSE(rig.drawer.chips[0]->toggle());
    EXPECT_EQ(rig.theme.settings.scale, 125) << "a theme keeps the scale";

    rig.calls.clear();
    // The theme chosen above decides how this flag starts, so the test checks that it flips and
    // not which value it takes.
    bool const was = rig.theme.settings.auto_tertiary;
    rig.press("drawer.auto");
    EXPECT_NE(rig.theme.settings.auto_tertiary, was);
    rig.press("drawer.reset");
    EXPECT_TRUE(rig.drawer.chips[0]->toggle()) << "reset is built-in theme 0";
    // One save comes from the auto button and one from reset.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"save", "save"}));

    rig.calls.clear();
    // Choosing a slot only changes which colour the pickers edit, so neither a preview nor a save
    // is asked for.
    rig.press("drawer.swatch1");
    EXPECT_EQ(rig.theme.slot, 1);
    EXPECT_TRUE(rig.drawer.swatches[1]->toggle());
    EXPECT_TRUE(rig.calls.empty());
    rig.press("drawer.close");
    // The drawer does not close itself: it asks through the link, and its owner has to call
    // set_open.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"close"}));
}

TEST(SettingsDrawer, AScaleTheScreenCannotHoldIsNeitherChosenNorSaved) {
    // The window host answers for its screen: here only 125 per cent fits.
    Rig rig;
    // Collects the scales the drawer asks about, to show that it asks once for each press, before
    // it changes the setting.
    std::vector<int> asked;
    DrawerLinks links = rig.links();
    links.scale_fits = [&asked](int scale) {
        asked.push_back(scale);
        return scale <= 125;
    };
    // The rig's own drawer was built without the fit hook, so a second one is made from the
    // extended links. It works on the same theme and writes to the same call log.
    SettingsDrawer drawer{links};
    drawer.reset_closed();
    drawer.set_open(true, 1.0);
    drawer.tick(2.0);
    auto press = [&](std::string const& id) {
        Component& button = *drawer.find(id);
        return button.press(at(button.rect.x + button.rect.w / 2.0, button.rect.y + button.rect.h / 2.0));
    };
    struct Case {
        char const* button;
        int scale_after;
        std::vector<std::string> calls;
    };
    // The cases build on each other: the refused 150 must leave the 125 that the first case chose.
    // A refused press still returns true, so it is taken and goes no further.
    for (Case const& c : {Case{"drawer.scale1", 125, {"scale", "save"}}, Case{"drawer.scale2", 125, {}},
                          Case{"drawer.scale0", 100, {"scale", "save"}}}) {
        rig.calls.clear();
        EXPECT_TRUE(press(c.button)) << c.button;
        EXPECT_EQ(rig.theme.settings.scale, c.scale_after) << c.button;
        EXPECT_EQ(rig.calls, c.calls) << c.button;
    }
    EXPECT_EQ(asked, (std::vector<int>{125, 150, 100}));
}

TEST(SettingsDrawer, APickerDragPreviewsAndSavesOnceOnRelease) {
    Rig rig;
    rig.open_now();
    rig.press("drawer.swatch1");
    ColourPicker& sv = *rig.drawer.sv;
    Rect const r = sv.rect;
    // Across the square runs saturation, and value runs upwards, so the drag to a quarter below
    // the top gives v = 1 - 0.25 = 0.75.
    EXPECT_TRUE(sv.press(at(r.x + r.w * 0.25, r.y + r.h * 0.5)));
    sv.drag(at(r.x + r.w * 0.75, r.y + r.h * 0.25));
    EXPECT_NEAR(rig.theme.picker.s, 0.75, 1e-9);
    EXPECT_NEAR(rig.theme.picker.v, 0.75, 1e-9);
    // The press itself already picks a colour, so press and drag give one preview each.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"preview", "preview"}));
    // The release lies far outside the square; it ends the drag with a single save and adds no
    // preview.
    sv.release(at(0, 0));
    EXPECT_EQ(rig.calls.back(), "save");
    EXPECT_EQ(rig.calls.size(), 3u);
    sv.release(at(0, 0));
    EXPECT_EQ(rig.calls.size(), 3u) << "a second release saves nothing";

    rig.calls.clear();
    ColourPicker& hue = *rig.drawer.hue;
    hue.press(at(hue.rect.x + hue.rect.w * 0.5, hue.rect.y + 8));
    EXPECT_NEAR(rig.theme.picker.h, 0.5, 1e-9);
    // After a cancel the drag is over, so a release that still arrives finds nothing to save.
    hue.cancel();
    hue.release(at(0, 0));
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"preview"})) << "a cancelled drag never saves";
}

TEST(SettingsDrawer, ATertiaryPickEndsAutoAndOddColoursLightNoChip) {
    Rig rig;
    rig.open_now();
    rig.theme.apply_builtin(0);
    // Turned on by hand after the built-in theme is applied, so that the pick below has an
    // automatic tertiary to end.
    rig.theme.settings.auto_tertiary = true;
    rig.press("drawer.swatch3");
    ColourPicker& sv = *rig.drawer.sv;
    // Close to the top left corner of the 316 x 220 square: s is about 0.03 and v about 0.95, an
    // almost white tertiary that matches none of the chips' themes.
    sv.press(at(sv.rect.x + 10, sv.rect.y + 10));
    sv.release(at(0, 0));
    EXPECT_FALSE(rig.theme.settings.auto_tertiary);
    EXPECT_FALSE(static_cast<Button&>(rig.child("drawer.auto")).toggle());
    for (ThemeChip* chip : rig.drawer.chips) EXPECT_FALSE(chip->toggle()) << chip->index;
}

TEST(SettingsDrawer, RightPressOnAPickerPassesOnAndTheGrownEdgeHits) {
    Rig rig;
    rig.open_now();
    ColourPicker& sv = *rig.drawer.sv;
    MouseEvent right = at(sv.rect.x + 20, sv.rect.y + 20);
    right.button = MouseButton::secondary;
    EXPECT_FALSE(sv.press(right));
    EXPECT_FALSE(sv.dragging);
    EXPECT_TRUE(rig.calls.empty());
    // The hit area reaches 4 beyond the rectangle. The left and top limits belong to it and the
    // right one does not, so x - 4 hits while x + w + 4 misses.
    EXPECT_TRUE(sv.hit(sv.rect.x - 4, sv.rect.y - 4));
    EXPECT_FALSE(sv.hit(sv.rect.x - 4.5, sv.rect.y));
    EXPECT_FALSE(sv.hit(sv.rect.x + sv.rect.w + 4, sv.rect.y));
    // The very event the picker declined is taken by the drawer, which keeps it from whatever lies
    // behind.
    EXPECT_TRUE(rig.drawer.press(right)) << "the drawer itself swallows every press";
}

TEST(SettingsDrawer, EmptyDrawerSpaceSwallowsPressesInTheEditor) {
    for (MouseButton button : {MouseButton::primary, MouseButton::secondary}) {
        test::EditorPage page;
        page.editor->set_settings_open(true);
        // The editor starts the slide and the tick lets it run out, so the rectangle read below is
        // the resting place.
        page.tick(5.0);
        SettingsDrawer* drawer = page.editor->settings_drawer();
        ASSERT_NE(drawer, nullptr);
        ASSERT_FALSE(drawer->moving);
        double const x = drawer->rect.x + 30, y = 66; // between the heading and the theme chips
        page.press(x, y, button);
        EXPECT_TRUE(page.editor->settings_drawer()->open) << "a press inside does not close it";
        EXPECT_EQ(page.editor->overlay_root(), page.editor->settings_drawer());
        page.release(x, y, button);
    }
}

// Notes the key of each blur and still passes the call on, so the base class records it as usual.
struct KeyRecorder : test::RecordingRenderer {
    std::vector<std::uint64_t> keys;
    void blur_region(const Rect& area, double radius, double blur, std::uint64_t key) override {
        keys.push_back(key);
        RecordingRenderer::blur_region(area, radius, blur, key);
    }
};

TEST(SettingsDrawer, TheBlurKeepsOneKeyThroughASlide) {
    Rig rig;
    auto skin = flat_skin(ThemeSpec{}, 100, rig.size);
    KeyRecorder renderer;
    Painter baked(renderer, *skin, false);
    rig.drawer.set_open(true, 1.0);
    // Steps through the slide and just past its end at 1.28. Adding 0.05 repeatedly may land a
    // hair above 1.3 and drop the last frame, hence at least six keys below and not exactly seven.
    for (double t = 1.0; t <= 1.3; t += 0.05) {
        rig.drawer.tick(t);
        rig.drawer.paint(baked);
    }
    ASSERT_GE(renderer.keys.size(), 6u);
    for (std::uint64_t key : renderer.keys) EXPECT_EQ(key, renderer.keys.front());
    // The key is made from the backdrop key and the skin's serial alone. With the drawer's
    // position in it, each frame of the slide would ask for a new blur.
    EXPECT_EQ(renderer.keys.front(), SettingsDrawer::blur_key(42, skin->serial));

    rig.backdrop = 43;
    rig.drawer.paint(baked);
    EXPECT_NE(renderer.keys.back(), renderer.keys.front()) << "a new page behind blurs again";

    KeyRecorder live;
    // The last argument selects live drawing; with false, as above, the drawer asks for the
    // blurred backdrop.
    Painter direct(live, *skin, true);
    rig.drawer.paint(direct);
    EXPECT_TRUE(live.keys.empty()) << "drawing live never blurs";
}

} // namespace
