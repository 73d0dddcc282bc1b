/*
 * Checks a slider that holds no value of its own but reads and writes it through callbacks. Most
 * tests bind those callbacks to a small Model, send presses, drags or ticks, and look at the
 * values the setter received; others paint into a recorder and compare the sprites, fills, discs
 * and texts with positions worked out from the slider's rect, inset and value. The hash tests pin
 * which inputs change the hash and which do not. The last test paints with cairo and reads single
 * pixels, once with vector shapes and once with sprites.
 */
#include "widgets/slider.h"

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::hash_of;
using test::same_colour;
using test::solid_image;
using test::with_alpha;

struct Model {
    double value = 0.4;
    // Keeps each value sent, so a test can tell a press that set nothing from one that set the
    // same value again.
    std::vector<double> sets;
    bool gate = true;
    bool modulated = false;
    std::string text = "40 %";
};

// Both callbacks hold the model by reference, so it must outlive the slider's use of them. The
// setter also stores the value, so the slider reads back what it has just sent.
void bind(Slider& s, Model& m) {
    s.value = [&m] { return m.value; };
    s.set = [&m](double v) {
        m.sets.push_back(v);
        m.value = v;
    };
}

// The sizes include the sprites' margins: 8 units at each end of the bar, and 10 around a thumb of
// radius 7 (34 across) or 5 for the off state (30 across). The painted positions expected below
// depend on these margins. The bar's length is part of its key, so a slider of another width would
// not find these sprites.
void add_bar_sprites(Skin& skin, int length) {
    for (const char* part : {"track", "fill0", "fill1", "fill2", "off0", "off1", "off2"})
        skin.sprites["bar/" + std::to_string(length) + "/" + part] = solid_image(length + 16, 22);
    skin.sprites["thumb/n"] = solid_image(34, 34);
    for (const char* off : {"thumb/off0", "thumb/off1", "thumb/off2"})
        skin.sprites[off] = solid_image(30, 30);
}

struct SliderTest : test::WidgetTest {
    // Declared before the slider, so it is destroyed after the callbacks that refer to it.
    Model m;
    Slider s;

    void SetUp() override {
        WidgetTest::SetUp();
        s.rect = {100, 50, 120, 20}; // centre line y 60
        bind(s, m);
    }
    void paint() { s.paint(Painter(r, skin)); }
};

// The value is the pointer's distance from the start of the travel over its length, (x - 100 -
// inset) / (120 - 2 * inset), held between 0 and 1. With an inset of 10, x 135 gives 25 / 100 =
// 0.25, while 105 lies before the start and gives 0.
TEST_F(SliderTest, PressJumpsToThePointer) {
    const struct {
        double inset, x, expected;
    } cases[] = {
        {0, 100, 0.0},  {0, 160, 0.5},  {0, 250, 1.0},  {10, 100, 0.0}, {10, 105, 0.0},
        {10, 110, 0.0}, {10, 160, 0.5}, {10, 210, 1.0}, {10, 60, 0.0},  {10, 135, 0.25},
    };
    for (const auto& c : cases) {
        s.inset = c.inset;
        m.sets.clear();
        MouseEvent e;
        e.x = c.x;
        ASSERT_TRUE(s.press(e));
        ASSERT_EQ(m.sets.size(), 1u);
        EXPECT_DOUBLE_EQ(m.sets[0], c.expected) << c.inset << " " << c.x;
        s.release(e);
    }
}

TEST_F(SliderTest, DragFollowsAndReleaseOrCancelStops) {
    s.key = 130;
    MouseEvent e;
    e.x = 130;
    ASSERT_TRUE(s.press(e));
    // The key is reported only while the slider is held; after the release it reads -1.
    EXPECT_EQ(s.held_key(), 130);
    e.x = 190;
    e.y = 400; // only x matters
    s.drag(e);
    EXPECT_DOUBLE_EQ(m.sets.back(), 0.75);
    s.release(e);
    EXPECT_EQ(s.held_key(), -1);
    s.drag(e);
    // The press sent 0.25 and the drag 0.75; the drag after the release must not add a third.
    EXPECT_EQ(m.sets.size(), 2u);
    s.press(e);
    // Cancel has to clear the hover as well as the drag, so both are set before it.
    s.hovered = true;
    s.cancel();
    EXPECT_FALSE(s.dragging);
    EXPECT_FALSE(s.hovered);

    MouseEvent secondary;
    secondary.button = MouseButton::secondary;
    EXPECT_FALSE(s.press(secondary));
    // With a value to show but no setter, the slider is display only and lets presses pass.
    Slider without;
    without.value = [] { return 0.0; };
    EXPECT_FALSE(without.interactive());
    EXPECT_FALSE(without.press(MouseEvent{}));
}

// Without travel the division would send NaN (0 / 0 passes a clamp) or run backwards.
TEST_F(SliderTest, NoTravelSetsNothingButTakesThePress) {
    // The travel is the width less two insets: 0, -10, 0 and 2 units in these rows. At x 110 the
    // first row would divide 0 by 0, and so would the third at x 100.
    const struct {
        double width, inset;
        bool sets;
    } cases[] = {{20, 10, false}, {10, 10, false}, {0, 0, false}, {20, 9, true}};
    for (const auto& c : cases) {
        s.rect.w = c.width;
        s.inset = c.inset;
        m.sets.clear();
        for (const double x : {100.0, 105.0, 110.0, 130.0}) {
            MouseEvent e;
            e.x = x;
            EXPECT_TRUE(s.press(e)) << c.width;
            s.drag(e);
            s.release(e);
        }
        EXPECT_EQ(!m.sets.empty(), c.sets) << c.width << " " << c.inset;
        // NaN fails both comparisons, so this check would catch it as well as a value out of
        // range.
        for (const double v : m.sets) EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
    }
}

TEST_F(SliderTest, ClosedGateMakesItInertAndOff) {
    add_bar_sprites(skin, 120);
    s.enabled = [this] { return m.gate; };
    // There are three accent variants of each sprite, and accent 4 selects number 1, as the names
    // ending in 1 below show.
    s.accent = 4;
    m.gate = false;
    // Left set for the whole test: the closed gate has to suppress the ring by itself, and the
    // ring has to appear once the gate opens.
    s.hovered = true;
    EXPECT_FALSE(s.interactive());
    EXPECT_FALSE(s.press(MouseEvent{}));
    EXPECT_TRUE(m.sets.empty());
    s.tick(0);
    paint();
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"bar/120/track", "bar/120/off1", "thumb/off1"}));
    const auto images = r.of("image");
    // The small thumb, radius 5, at tx = 100 + 120 * 0.4 with its 10-unit margin.
    EXPECT_DOUBLE_EQ(images.back().rect.x, 148 - 5 - 10);
    EXPECT_DOUBLE_EQ(images.back().rect.y, 60 - 5 - 10);
    EXPECT_TRUE(r.arcs.empty()); // no hover ring

    // The gate is asked again at the next paint, so no tick or setter call is needed to switch to
    // the lit sprites and the larger thumb.
    m.gate = true;
    r.reset();
    paint();
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"bar/120/track", "bar/120/fill1", "thumb/n"}));
    EXPECT_DOUBLE_EQ(r.of("image").back().rect.x, 148 - 7 - 10);
    ASSERT_EQ(r.arcs.size(), 1u);
    EXPECT_EQ(r.arcs[0].radius, 9.5);
    EXPECT_TRUE(same_colour(r.arcs[0].colour, with_alpha(skin.theme.primary, 0.8)));
}

// The fill sprite is as long as the whole bar and is cut off at the thumb instead of being
// stretched. The clip starts at the sprite's left margin, x 92, so for value 0.5 with the thumb at
// 160 it is 68 wide. Values up to 0.001 draw no fill, and 1.3 is painted as 1.
TEST_F(SliderTest, FillSpriteClippedAtTheThumb) {
    add_bar_sprites(skin, 120);
    const struct {
        double value;
        bool fill;
    } cases[] = {{0.0, false}, {0.001, false}, {0.0011, true}, {0.5, true}, {1.3, true}};
    for (const auto& c : cases) {
        m.value = c.value;
        // A negative shown makes paint use the value itself, so no row inherits an eased position
        // from the one before.
        s.shown = -1;
        r.reset();
        paint();
        const auto clipped = r.of("image_clipped");
        ASSERT_EQ(clipped.size(), c.fill ? 1u : 0u) << c.value;
        if (!c.fill) continue;
        const double tx = 100 + 120 * std::min(c.value, 1.0);
        EXPECT_DOUBLE_EQ(clipped[0].rect.x, 92);
        EXPECT_DOUBLE_EQ(clipped[0].rect.w, tx - 100 + 8) << c.value;
        EXPECT_DOUBLE_EQ(clipped[0].rect.h, 22);
    }
}

TEST_F(SliderTest, VectorFallbackFillRunsFromTheTrackEndToTheThumb) {
    s.inset = 10;
    m.value = 0;
    paint();
    const auto fills = r.of("fill");
    ASSERT_GE(fills.size(), 2u);
    // The track covers the full rect whatever the inset; the inset shortens only the thumb's
    // travel.
    EXPECT_EQ(fills[0].rect.w, 120);
    EXPECT_TRUE(same_colour(fills[0].color, skin.theme.well));
    EXPECT_EQ(fills[1].rect.w, 10); // at value 0 the fill is the inset wide
    EXPECT_TRUE(same_colour(fills[1].color, skin.theme.primary));
    EXPECT_EQ(fills[1].rect.y, 57);
    // The thumb: a disc with an accent ring.
    ASSERT_EQ(r.discs.size(), 1u);
    EXPECT_EQ(r.discs[0].cx, 110);
    EXPECT_EQ(r.discs[0].radius, 7);
    EXPECT_TRUE(same_colour(r.discs[0].colour, skin.theme.text)); // dark theme
}

TEST_F(SliderTest, ModulatedTint) {
    s.modulated = [this] { return m.modulated; };
    paint();
    // The plain paint gives the count to compare with, so the test does not depend on how many
    // fills an ordinary slider needs.
    const size_t plain = r.of("fill").size();
    m.modulated = true;
    r.reset();
    paint();
    const auto fills = r.of("fill");
    ASSERT_EQ(fills.size(), plain + 1);
    EXPECT_TRUE(same_colour(fills.back().color, with_alpha(skin.theme.primary, 0.16)));
}

// The travel runs from 110 to 210, which puts the value 0.5 at x 160. A live value of 1.4 or -2 is
// held at the end of that travel, not at the end of the track.
TEST_F(SliderTest, LiveValueClampedToTheTravel) {
    s.inset = 10;
    m.value = 0.5;
    const struct { double live, x; } cases[] = {{1.4, 210}, {-2, 110}, {0.25, 135}, {0.5, 160}};
    for (const auto& c : cases) {
        s.live = [&c](double& out) {
            out = c.live;
            return true;
        };
        r.reset();
        paint();
        ASSERT_EQ(r.discs.size(), 2u); // the thumb's fallback, then the live marker
        EXPECT_DOUBLE_EQ(r.discs[1].cx, c.x) << c.live;
        EXPECT_EQ(r.discs[1].radius, 3.5);
        const auto fills = r.of("fill");
        // The bar joins the thumb to the marker in either direction, so it starts at whichever is
        // further left. At live 0.5 both are at 160, and a bar of zero width is still drawn.
        EXPECT_DOUBLE_EQ(fills.back().rect.w, std::abs(c.x - 160)) << c.live; // the joining bar
        EXPECT_DOUBLE_EQ(fills.back().rect.x, std::min(c.x, 160.0));
    }
}

TEST_F(SliderTest, LiveRectsReachAboveWithoutInset) {
    std::vector<Rect> rects;
    s.live_rects(rects);
    EXPECT_TRUE(rects.empty());
    // Having a provider is enough to report a rect, even while it has no value to give. The area
    // can therefore still be repainted when a marker disappears.
    s.live = [](double&) { return false; };
    s.live_rects(rects);
    ASSERT_EQ(rects.size(), 1u);
    // Without an inset the rect reaches 16 above the slider and 8 below it, 44 high in all; with
    // one it reaches 8 on every side, 36 high.
    EXPECT_EQ(rects[0].y, 50 - 16);
    EXPECT_EQ(rects[0].h, 20 + 24);
    EXPECT_EQ(rects[0].x, 92);
    EXPECT_EQ(rects[0].w, 136);
    s.inset = 6;
    // Emptied so that the first entry can only come from the second call.
    rects.clear();
    s.live_rects(rects);
    EXPECT_EQ(rects[0].y, 42);
    EXPECT_EQ(rects[0].h, 36);
}

TEST_F(SliderTest, TextsBesideOrAboveTheTrack) {
    s.label = "DUTY";
    s.text = [this] { return m.text; };
    paint();
    auto texts = r.of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "DUTY");
    EXPECT_EQ(texts[0].rect.x, 100);
    EXPECT_EQ(texts[0].rect.y, 47);
    EXPECT_EQ(texts[0].value, 0); // left
    EXPECT_EQ(texts[1].text, "40 %");
    // This is the track's right end, 100 + 120, used as the anchor of the right-aligned text.
    EXPECT_EQ(texts[1].rect.x, 220);
    EXPECT_EQ(texts[1].rect.h, 10.5);
    EXPECT_EQ(texts[1].value, 2); // right

    s.inset = 10;
    r.reset();
    paint();
    texts = r.of("text");
    ASSERT_EQ(texts.size(), 1u); // the label is not drawn with an inset
    EXPECT_EQ(texts[0].text, "40 %");
    EXPECT_EQ(texts[0].rect.x, 88);
    EXPECT_EQ(texts[0].rect.y, 63.5);
    EXPECT_TRUE(same_colour(texts[0].color, skin.theme.text_dim));
}

// Outside a drag the shown position closes in on the value exponentially at a rate of 22, except
// that the first tick takes the value over at once. During a drag it follows without delay, so the
// thumb does not lag behind the pointer.
TEST_F(SliderTest, TickJumpsWhileDraggingElseEases) {
    m.value = 0.3;
    s.tick(0);
    EXPECT_EQ(s.shown, 0.3);
    m.value = 0.9;
    s.tick(0.02);
    // The remaining distance of 0.6 is covered by 1 - exp(-0.44), about 36 percent, which brings
    // shown to about 0.514.
    EXPECT_NEAR(s.shown, 0.3 + 0.6 * (1 - std::exp(-22 * 0.02)), 1e-12);
    s.dragging = true;
    s.tick(0.03);
    EXPECT_EQ(s.shown, 0.9);
    m.value = 7;
    s.tick(0.04);
    // The model's value of 7 is limited to the range before it is shown.
    EXPECT_EQ(s.shown, 1.0);
}

// The length is cut to whole units, not rounded, and must agree with the integer in the "bar/"
// sprite keys.
TEST_F(SliderTest, SpriteNeedsTheBarLength) {
    s.rect.w = 180.9;
    SpriteNeeds needs;
    s.sprite_needs(needs);
    EXPECT_EQ(needs.bars, std::set<int>{180});
}

TEST(SliderHash, FeedsItsInputsInOrder) {
    Model m;
    Slider s;
    bind(s, m);
    s.text = [&m] { return m.text; };
    // The first tick sets shown to the value, so the number fed for it is known.
    s.tick(0);
    Hash expected;
    expected.exact(0.4);
    expected.flag(false);
    expected.flag(false);
    expected.i32(1638);
    expected.byte(1);
    expected.byte(0);
    expected.text("40 %");
    EXPECT_EQ(hash_of(s), expected.value);
}

// Each row changes one thing on a fresh pair and compares the hashes before and after. No tick
// follows the change, so the "value" row differs through the value itself while shown stays as it
// was. The rows marked false cover label, accent, inset, key, rect and the live provider; the live
// value has a hash of its own, tested below.
TEST(SliderHash, ChangesWithWhatItFeedsAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(Slider&, Model&)> change;
        bool changes;
    };
    const Case cases[] = {
        {"value", [](Slider&, Model& md) { md.value = 0.41; }, true},
        {"hovered", [](Slider& sl, Model&) { sl.hovered = true; }, true},
        {"dragging", [](Slider& sl, Model&) { sl.dragging = true; }, true},
        {"shown", [](Slider& sl, Model&) { sl.shown = 0.5; }, true},
        {"gate closed", [](Slider&, Model& md) { md.gate = false; }, true},
        {"setter removed", [](Slider& sl, Model&) { sl.set = nullptr; }, true},
        {"modulated", [](Slider&, Model& md) { md.modulated = true; }, true},
        {"text", [](Slider&, Model& md) { md.text = "41 %"; }, true},
        {"text provider removed", [](Slider& sl, Model&) { sl.text = nullptr; }, true},
        {"label", [](Slider& sl, Model&) { sl.label = "RATE"; }, false},
        {"accent", [](Slider& sl, Model&) { sl.accent = 2; }, false},
        {"inset", [](Slider& sl, Model&) { sl.inset = 4; }, false},
        {"key", [](Slider& sl, Model&) { sl.key = 12; }, false},
        {"live", [](Slider& sl, Model&) { sl.live = [](double& v) { return v = 0.2, true; }; }, false},
        {"rect",
         [](Slider& sl, Model&) {
             sl.rect = {1, 2, 3, 4};
         },
         false},
    };
    for (const Case& c : cases) {
        Model model;
        Slider slider;
        bind(slider, model);
        slider.enabled = [&model] { return model.gate; };
        slider.modulated = [&model] { return model.modulated; };
        slider.text = [&model] { return model.text; };
        slider.tick(0);
        const std::uint64_t before = hash_of(slider);
        c.change(slider, model);
        EXPECT_EQ(hash_of(slider) != before, c.changes) << c.what;
    }
}

TEST(SliderHash, LiveHash) {
    Slider s;
    Hash none;
    s.live_hash(none);
    EXPECT_EQ(none.value, Hash{}.value);
    s.live = [](double& v) { return v = 0.75, true; };
    Hash live, expected;
    s.live_hash(live);
    // The live value is fed in thousandths, so 0.75 becomes 750. Without a provider nothing is fed
    // and the hash keeps its starting value.
    expected.i32(750);
    EXPECT_EQ(live.value, expected.value);
}

// Probes on the cairo renderer: the fill, from sprites or vectors, stops at the thumb.
TEST(SliderPixels, FillStopsAtTheThumb) {
    Skin flat;
    flat.theme = derive_theme(ThemeSpec{});
    Skin made = flat;
    // Track and thumb are fully transparent, so any colour found in the sprite version can only
    // come from the red fill.
    made.sprites["bar/200/track"] = solid_image(216, 22, 0);
    made.sprites["bar/200/fill0"] = solid_image(216, 22, 0xffff0000u);
    made.sprites["thumb/n"] = solid_image(34, 34, 0);
    for (const Skin* look : {&flat, &made}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 260, 60);
        Slider s;
        s.rect = {20, 20, 200, 20};
        s.value = [] { return 0.5; };
        s.set = [](double) {};
        {
            // The inner block ends the renderer's life before the surface is flushed and its
            // pixels are read.
            CairoRenderer renderer(surface, 1.0);
            s.paint(Painter(renderer, *look));
        }
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        // Rows are stride bytes apart, which cairo may make more than 4 bytes per pixel times the
        // width.
        const int stride = cairo_image_surface_get_stride(surface);
        const auto pixel = [&](int x, int y) {
            return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        };
        // The vector fill has a theme colour, so its reference is taken from the picture at x 60;
        // the probe at 110 then shows that the fill reaches the thumb.
        const std::uint32_t accent = look == &made ? 0xffff0000u : pixel(60, 30);
        // The thumb sits at x 120; left of its reach the fill, right of it the bare track.
        EXPECT_EQ(pixel(60, 30), accent);
        EXPECT_EQ(pixel(110, 30), accent);
        EXPECT_NE(pixel(132, 30), accent);
        EXPECT_NE(pixel(200, 30), accent);
        if (look == &made) {
            // The sprite itself runs on to the track's end, so an empty pixel here shows that the
            // clip cut it.
            EXPECT_EQ(pixel(130, 30), 0u);
        }
        cairo_surface_destroy(surface);
    }
}

} // namespace
} // namespace velmorant::ui
