/*
 * Drives a knob through its callbacks, mouse events and clock, then checks what it stores, hashes
 * and paints. A Model stands behind the callbacks, so a drag flows through set into the model and
 * comes back through value. tick turns that value into the shown one that the dial is drawn from;
 * while shown is still negative, paint takes the value directly. The recorder r keeps the paint
 * calls, with dial sprites in the skin for some tests and the vector fallback for others, and the
 * last test reads real pixels from a cairo surface.
 */
#include "widgets/knob.h"

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::same_colour;
using test::solid_image;
using test::with_alpha;

constexpr double kPi = std::numbers::pi;

using test::hash_of;

// The model behind a knob: its value, readout and the count of readout calls.
struct Model {
    double value = 0.2;
    // Each value passed to set, in call order; a test that looks at the calls of one step clears
    // it first.
    std::vector<double> sets;
    int text_calls = 0;
    std::string text = "20 %";
    bool modulated = false;
};

// The callbacks keep a reference to m, so the model must outlive the knob. A knob without a setter
// is disabled; with_set false only skips the assignment, so it gives a disabled knob when the knob
// had no setter before.
void bind(Knob& k, Model& m, bool with_set = true) {
    k.value = [&m] { return m.value; };
    k.text = [&m] {
        ++m.text_calls;
        return m.text;
    };
    if (with_set)
        k.set = [&m](double v) {
            m.sets.push_back(v);
            m.value = v;
        };
    k.modulated = [&m] { return m.modulated; };
}

// Adds a square sprite for each dial part of radius r, enabled and disabled. The side 2 * (r + 10)
// leaves 10 pixels around the dial, so radius 20 gives 60 by 60.
void add_dial_sprites(Skin& skin, int r) {
    const int side = 2 * (r + 10);
    for (const char* part :
         {"body", "body_off", "ptr", "ptr_off", "arc0", "arc1", "arc2", "arcoff0", "arcoff1", "arcoff2"})
        skin.sprites["knob/" + std::to_string(r) + "/" + part] = solid_image(side, side);
}

// m is declared before k and so is destroyed after it, which the references taken by bind need.
struct KnobTest : test::WidgetTest {
    Model m;
    Knob k;

    void SetUp() override {
        WidgetTest::SetUp();
        // The serial is part of the dial layer's key; DialLayerRedrawnOnlyWhenItsKeyChanges
        // rebuilds that key with this 3.
        skin.serial = 3;
        k.rect = {100, 100, 40, 40}; // r 20, centre (120, 120)
        k.layer = 9;
        bind(k, m);
    }
    void paint() { k.paint(Painter(r, skin)); }
};

// Moving up raises the value, and 150 pixels cover the whole range: 75 up from 0.2 adds 0.5 and
// gives 0.7, while 400 down would give about -2.47 and stops at 0. Each drag event must call set
// exactly once.
TEST_F(KnobTest, DragMovesByOneRangePer150PixelsClamped) {
    const struct {
        double start, dy, expected;
    } cases[] = {{0.2, -75, 0.7}, {0.2, 400, 0.0}, {0.9, -400, 1.0}, {0.5, 15, 0.4}};
    for (const auto& c : cases) {
        m.value = c.start;
        m.sets.clear();
        MouseEvent e;
        e.y = 300;
        ASSERT_TRUE(k.press(e));
        // The drag is measured from the y of the press, so the event is moved by dy instead of
        // being set to it.
        e.y += c.dy;
        k.drag(e);
        ASSERT_EQ(m.sets.size(), 1u);
        EXPECT_DOUBLE_EQ(m.sets[0], c.expected) << c.start << " " << c.dy;
        k.release(e);
    }
}

// held_key gives the key only between a press and its release or cancel, and -1 otherwise. cancel
// also clears hovered, which release is not asked to do here.
TEST_F(KnobTest, HeldKeyOnlyWhileDragging) {
    k.key = 5 * 64 + 3;
    EXPECT_EQ(k.held_key(), -1);
    ASSERT_TRUE(k.press(MouseEvent{}));
    EXPECT_EQ(k.held_key(), 323);
    k.release(MouseEvent{});
    EXPECT_EQ(k.held_key(), -1);
    k.press(MouseEvent{});
    k.hovered = true;
    k.cancel();
    EXPECT_EQ(k.held_key(), -1);
    EXPECT_FALSE(k.hovered);
    m.sets.clear();
    k.drag(MouseEvent{}); // after cancel a drag changes nothing
    EXPECT_TRUE(m.sets.empty());
}

// press returns whether the knob took the event; a refused press must leave dragging false, or
// later drags would move the value.
TEST_F(KnobTest, PressNeedsThePrimaryButtonAndASetter) {
    MouseEvent secondary;
    secondary.button = MouseButton::secondary;
    EXPECT_FALSE(k.press(secondary));
    EXPECT_FALSE(k.dragging);
    Knob disabled;
    bind(disabled, m, false);
    EXPECT_FALSE(disabled.interactive());
    EXPECT_FALSE(disabled.press(MouseEvent{}));
    EXPECT_TRUE(k.interactive());
}

TEST_F(KnobTest, HitIsTheDialCircleGrownBySix) {
    k.rect = {100, 100, 40, 60}; // taller than wide: the part below the circle is not the knob
    const struct {
        double x, y;
        bool hit;
    } cases[] = {{146, 120, true},  {146.01, 120, false}, {120, 94, true}, {120, 93.99, false},
                 {120, 150, false}, {100, 100, false},    {120, 120, true}};
    for (const auto& c : cases) EXPECT_EQ(k.hit(c.x, c.y), c.hit) << c.x << ", " << c.y;
}

// The width is the larger of the readout's 56 and the knob's width plus 8, which is 48 for a
// 40-pixel knob and 68 for a 60-pixel one. The height 74 reaches from 100 to 174, the bottom of a
// 17-high readout pill drawn at 157.
TEST_F(KnobTest, FootprintAndLiveRectsHoldLabelAndReadout) {
    EXPECT_EQ(k.footprint().x, 120 - 28); // readout width 56 beats 48
    EXPECT_EQ(k.footprint().w, 56);
    EXPECT_EQ(k.footprint().h, 74);
    k.label_above = true;
    EXPECT_EQ(k.footprint().y, 84);
    EXPECT_EQ(k.footprint().h, 56);
    k.rect.w = k.rect.h = 60;
    EXPECT_EQ(k.footprint().w, 68);

    std::vector<Rect> rects;
    k.live_rects(rects);
    EXPECT_TRUE(rects.empty());
    // Having a live callback is enough to add a rectangle, even when it returns false. The
    // rectangle is the footprint grown by 10 on each side.
    k.live = [](double&) { return false; };
    k.live_rects(rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, k.footprint().x - 10);
    EXPECT_EQ(rects[0].h, k.footprint().h + 20);
}

// Half of 41.8 is 20.9, cut to the sprite radius 20. The pill takes the larger of the readout
// width and 41.8 + 8 = 49.8, cut to 49, so a readout width of 30 asks for {49, 17}. The second
// call adds to the same set.
TEST_F(KnobTest, SpriteNeedsRadiusAndReadoutPill) {
    k.rect = {0, 0, 41.8, 41.8};
    SpriteNeeds needs;
    k.sprite_needs(needs);
    EXPECT_EQ(needs.knobs, std::set<int>{20});
    EXPECT_EQ(needs.pills, (std::set<std::pair<int, int>>{{56, 17}}));
    k.readout_width = 30;
    k.sprite_needs(needs);
    EXPECT_TRUE(needs.pills.count({49, 17}));
}

TEST_F(KnobTest, TickJumpsFirstThenEases) {
    // A fresh knob has no shown value to ease from, so the first tick takes the target whole.
    m.value = 0.6;
    k.tick(1.0);
    EXPECT_EQ(k.shown, 0.6);
    m.value = 0.8;
    k.tick(1.0); // no time passed
    EXPECT_EQ(k.shown, 0.6);
    k.tick(1.05);
    // The gap closes by 1 - e^(-22 * dt). A step of 0.05 covers about 0.667 of the 0.2, which puts
    // shown near 0.733.
    EXPECT_NEAR(k.shown, 0.6 + 0.2 * (1 - std::exp(-22 * 0.05)), 1e-12);
    k.dragging = true;
    k.tick(1.06);
    // A drag skips the easing, so the dial stays on the value being set.
    EXPECT_EQ(k.shown, 0.8);
    k.dragging = false;

    // The display provider is shown while not dragging; values are clamped.
    k.display = [] { return 1.7; };
    k.shown = -1;
    k.tick(2.0);
    EXPECT_EQ(k.shown, 1.0);
    k.dragging = true;
    k.tick(2.01);
    // During the drag the model's 0.8 is shown at once and the provider's 1.7 is ignored.
    EXPECT_EQ(k.shown, 0.8);

    // Hover eases only on an enabled knob.
    k.hovered = true;
    k.tick(2.05);
    EXPECT_GT(k.hover, 0.0);
    Knob disabled;
    bind(disabled, m, false);
    disabled.hovered = true;
    // The first tick gives the clock a start, so that the second has time to ease hover and the
    // zero below is due to the missing setter.
    disabled.tick(0);
    disabled.tick(0.05);
    EXPECT_EQ(disabled.hover, 0.0);
}

// The order is part of the hash: value, text, hovered, dragging, shown, hover, modulated. The
// value goes in exactly, but shown is fed as 0.25 * 4096 = 1024 and hover as 0.5 * 512 = 256.
TEST_F(KnobTest, HashFeedsItsInputsInOrder) {
    m.value = 0.25;
    k.tick(0);
    k.hover = 0.5;
    m.modulated = true;
    k.hovered = true;
    Hash expected;
    expected.exact(0.25);
    expected.text("20 %");
    expected.flag(true);
    expected.flag(false);
    expected.i32(1024);
    expected.i32(256);
    expected.flag(true);
    EXPECT_EQ(hash_of(k), expected.value);
}

TEST(KnobHash, ChangesWithWhatItFeedsAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(Knob&, Model&)> change;
        bool changes;
    };
    // Cases marked false are not part of this hash. The live value is among them because live_hash
    // feeds it separately.
    const Case cases[] = {
        {"value", [](Knob&, Model& md) { md.value = 0.3; }, true},
        {"text", [](Knob&, Model& md) { md.text = "30 %"; }, true},
        {"hovered", [](Knob& kb, Model&) { kb.hovered = true; }, true},
        {"dragging", [](Knob& kb, Model&) { kb.dragging = true; }, true},
        {"shown", [](Knob& kb, Model&) { kb.shown = 0.21; }, true},
        {"hover", [](Knob& kb, Model&) { kb.hover = 0.1; }, true},
        {"modulated", [](Knob&, Model& md) { md.modulated = true; }, true},
        {"shown below the resolution", [](Knob& kb, Model&) { kb.shown += 0.00001; }, false},
        {"label", [](Knob& kb, Model&) { kb.label = "CUTOFF"; }, false},
        {"accent", [](Knob& kb, Model&) { kb.accent = 1; }, false},
        {"bipolar", [](Knob& kb, Model&) { kb.bipolar = true; }, false},
        {"key", [](Knob& kb, Model&) { kb.key = 7; }, false},
        {"readout flags", [](Knob& kb, Model&) { kb.readout_on_hover = kb.readout_on_drag = true; }, false},
        {"label above", [](Knob& kb, Model&) { kb.label_above = true; }, false},
        {"live value", [](Knob& kb, Model&) { kb.live = [](double& v) { return v = 0.9, true; }; }, false},
        {"rect", [](Knob& kb, Model&) { kb.rect.x += 10; }, false},
        {"press point", [](Knob& kb, Model&) { kb.press_y = 44; }, false},
    };
    for (const Case& c : cases) {
        Model model;
        Knob knob;
        bind(knob, model);
        // Sets shown to 0.2, which is fed as 819 (0.2 * 4096 = 819.2). Adding 0.00001 gives about
        // 819.24, still 819, so that case keeps the hash, while 0.21 gives 860 and changes it.
        knob.tick(0);
        const std::uint64_t before = hash_of(knob);
        c.change(knob, model);
        EXPECT_EQ(hash_of(knob) != before, c.changes) << c.what;
    }
}

TEST_F(KnobTest, LiveHashFeedsTheLiveValueOrMinusOne) {
    Hash none;
    k.live_hash(none);
    EXPECT_EQ(none.value, Hash{}.value);
    bool present = false;
    double live = 0.4567;
    k.live = [&](double& out) {
        out = live;
        return present;
    };
    Hash absent, expected_absent;
    k.live_hash(absent);
    expected_absent.i32(-1);
    EXPECT_EQ(absent.value, expected_absent.value);
    present = true;
    Hash here, expected_here;
    k.live_hash(here);
    expected_here.i32(456);
    EXPECT_EQ(here.value, expected_here.value);
}

// The dial runs clockwise from 0.75 pi at 0 to 2.25 pi at 1, with the top, 1.5 pi, at 0.5. The arc
// sprite is cut by a wedge that starts 0.22 before the dial's start and ends 0.02 past the value,
// or 0.22 past the dial's end when the value is practically full. A bipolar wedge lies between the
// top and the value with 0.02 on both ends: 0.3 gives 1.2 pi - 0.02 to 1.5 pi + 0.02.
TEST_F(KnobTest, ArcWedgeAngles) {
    add_dial_sprites(skin, 20);
    auto angle = [](double v) { return 0.75 * kPi + v * 1.5 * kPi; };
    const struct {
        double v;
        bool bipolar;
        bool drawn;
        double start, end;
    } cases[] = {
        {0.0005, false, false, 0, 0},
        {0.0011, false, true, 0.75 * kPi - 0.22, angle(0.0011) + 0.02},
        {0.5, false, true, 0.75 * kPi - 0.22, angle(0.5) + 0.02},
        {0.9995, false, true, 0.75 * kPi - 0.22, 2.25 * kPi + 0.22},
        {0.5, true, false, 0, 0},
        {0.6, true, true, 1.5 * kPi - 0.02, angle(0.6) + 0.02},
        {0.3, true, true, angle(0.3) - 0.02, 1.5 * kPi + 0.02},
    };
    for (const auto& c : cases) {
        m.value = c.v;
        k.bipolar = c.bipolar;
        // A negative shown makes the next tick jump to the new value, although the time stays at
        // 0.
        k.shown = -1;
        k.tick(0);
        r.reset();
        // Forgets the cached layers, so the dial is drawn and recorded for each case whatever its
        // key.
        r.layer_keys.clear();
        paint();
        const std::string where = std::to_string(c.v) + (c.bipolar ? " bipolar" : "");
        const std::vector<std::string> dial =
            c.drawn ? std::vector<std::string>{"knob/20/body", "knob/20/arc0", "knob/20/ptr"}
                    : std::vector<std::string>{"knob/20/body", "knob/20/ptr"};
        // The order counts: the arc lies over the body and under the pointer. Next to the resting
        // point, 0 or the bipolar centre, there is no arc at all.
        EXPECT_EQ(r.drawn, dial) << where;
        ASSERT_EQ(r.wedges.size(), c.drawn ? 1u : 0u) << where;
        if (!c.drawn) continue;
        EXPECT_EQ(r.wedges[0].name, "knob/20/arc0");
        EXPECT_NEAR(r.wedges[0].start, c.start, 1e-12) << where;
        EXPECT_NEAR(r.wedges[0].end, c.end, 1e-12) << where;
        // The wedge spans the whole sprite: its radius is 20 + 10 and its left edge is 120 - 30 =
        // 90.
        EXPECT_EQ(r.wedges[0].radius, 30);
        EXPECT_EQ(r.wedges[0].x, 90);
    }
}

// With no sprites in the skin the dial is made of arcs at radius 18, which is r - 2. They end
// exactly at the value, without the margins of the sprite wedge.
TEST_F(KnobTest, VectorDialArcs) {
    auto angle = [](double v) { return 0.75 * kPi + v * 1.5 * kPi; };
    const Color& accent = skin.theme.primary;
    const struct {
        double v;
        bool bipolar;
        bool value_arc;
        double start, end;
    } cases[] = {
        {0.0005, false, false, 0, 0},
        {0.4, false, true, 0.75 * kPi, angle(0.4)},
        {0.5, true, false, 0, 0},
        {0.6, true, true, 1.5 * kPi, angle(0.6)},
        {0.2, true, true, angle(0.2), 1.5 * kPi},
    };
    for (const auto& c : cases) {
        m.value = c.v;
        k.bipolar = c.bipolar;
        k.shown = -1;
        r.reset();
        paint(); // before the first tick the value itself is drawn
        std::vector<test::WidgetRecorder::Arc> value_arcs;
        // The accent colour tells the value arc from the track, which is checked separately as the
        // first arc.
        for (const auto& a : r.arcs)
            if (same_colour(a.colour, accent)) value_arcs.push_back(a);
        ASSERT_EQ(value_arcs.size(), c.value_arc ? 1u : 0u) << c.v;
        EXPECT_NEAR(r.arcs[0].start, 0.75 * kPi, 1e-12); // the track
        EXPECT_NEAR(r.arcs[0].end, 2.25 * kPi, 1e-12);
        EXPECT_EQ(r.arcs[0].radius, 18);
        if (!c.value_arc) continue;
        EXPECT_NEAR(value_arcs[0].start, c.start, 1e-12) << c.v;
        EXPECT_NEAR(value_arcs[0].end, c.end, 1e-12) << c.v;
    }
}

// The live value is drawn outside the dial at radius 20 + 3.5 and clamped to 0..1, so -0.3 puts
// the dot at the start angle and 1.7 at the end angle. At zero the arc is left out but the dot
// stays.
TEST_F(KnobTest, LiveValueArcAndDotClamped) {
    const double reach = 23.5;
    const struct {
        double live;
        bool arc;
        double angle;
    } cases[] = {
        {-0.3, false, 0.75 * kPi}, {0.0, false, 0.75 * kPi}, {0.5, true, 1.5 * kPi}, {1.7, true, 2.25 * kPi}};
    for (const auto& c : cases) {
        k.live = [&c](double& out) {
            out = c.live;
            return true;
        };
        r.reset();
        paint();
        std::vector<test::WidgetRecorder::Arc> live_arcs;
        for (const auto& a : r.arcs)
            if (a.radius == reach) live_arcs.push_back(a);
        ASSERT_EQ(live_arcs.size(), c.arc ? 1u : 0u) << c.live;
        if (c.arc) {
            EXPECT_NEAR(live_arcs[0].end, c.angle, 1e-12);
        }
        ASSERT_FALSE(r.discs.empty());
        // The dot is the last disc painted, so it can be taken from the back whatever discs the
        // dial itself drew.
        const auto& dot = r.discs.back();
        EXPECT_EQ(dot.radius, 3);
        EXPECT_NEAR(dot.cx, 120 + reach * std::cos(c.angle), 1e-9) << c.live;
        EXPECT_NEAR(dot.cy, 120 + reach * std::sin(c.angle), 1e-9) << c.live;
        EXPECT_TRUE(same_colour(dot.colour, {1, 1, 1, 0.95})); // white in a dark theme
    }
    k.live = [](double&) { return false; };
    r.reset();
    paint();
    for (const auto& a : r.arcs) EXPECT_NE(a.radius, reach);
}

// With neither flag the readout sits under the dial at 120 + 20 + 17 = 157. Either flag centres it
// on the dial, at 120 - 17 / 2 = 111.5, and hides it until it is wanted: readout_on_hover shows it
// on hover or drag, readout_on_drag on drag alone. The text callback runs once when the readout is
// drawn and not at all when it is hidden.
TEST_F(KnobTest, ReadoutPlacementAndWhenTheTextIsAsked) {
    const struct {
        bool on_hover, on_drag, hovered, dragging;
        bool drawn;
        double pill_y;
    } cases[] = {
        {false, false, false, false, true, 120 + 20 + 17},
        {true, false, false, false, false, 0},
        {true, false, true, false, true, 120 - 8.5},
        {true, false, false, true, true, 120 - 8.5},
        {false, true, true, false, false, 0},
        {false, true, false, true, true, 120 - 8.5},
    };
    for (const auto& c : cases) {
        k.readout_on_hover = c.on_hover;
        k.readout_on_drag = c.on_drag;
        k.hovered = c.hovered;
        k.dragging = c.dragging;
        m.text_calls = 0;
        r.reset();
        paint();
        EXPECT_EQ(m.text_calls, c.drawn ? 1 : 0);
        const auto fills = r.of("fill"); // the pill's fallback
        ASSERT_EQ(fills.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(fills[0].rect.y, c.pill_y);
        EXPECT_EQ(fills[0].rect.w, 56);
        EXPECT_EQ(fills[0].rect.x, 92);
        EXPECT_EQ(r.texts.back(), "20 %");
        EXPECT_DOUBLE_EQ(r.of("text").back().rect.y, c.pill_y + 12.3);
    }
}

// The label goes 12 below the dial's bottom edge at 140, or 5 above its top edge at 100. It is
// drawn before the readout, so it is the first text in both layouts.
TEST_F(KnobTest, LabelBelowOrAbove) {
    k.label = "RES";
    paint();
    auto texts = r.of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "RES");
    EXPECT_EQ(texts[0].rect.y, 152);
    EXPECT_EQ(texts[0].rect.h, 9);
    k.label_above = true;
    r.reset();
    paint();
    EXPECT_EQ(r.of("text")[0].rect.y, 95);
}

TEST_F(KnobTest, DisabledKnobSpritesAndColours) {
    add_dial_sprites(skin, 20);
    Knob off;
    bind(off, m, false);
    off.rect = k.rect;
    // Accents wrap around the three arc sprites: 4 % 3 is 1, hence arcoff1 here and arc1 with the
    // secondary colour below.
    off.accent = 4;
    off.label = "LFO";
    // Hover, drag and modulation would each show on an enabled knob; without a setter they must
    // leave no ring, glow or tint.
    off.hovered = true;
    off.hover = 1.0;
    off.dragging = true;
    m.modulated = true;
    m.value = 0.5;
    off.paint(Painter(r, skin));
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"knob/20/body_off", "knob/20/arcoff1", "knob/20/ptr_off"}));
    EXPECT_TRUE(r.arcs.empty());  // no hover ring, no modulation glow
    EXPECT_TRUE(r.discs.empty()); // no glow disc
    for (const auto& t : r.of("text")) EXPECT_TRUE(same_colour(t.color, skin.theme.text_dim)) << t.text;

    // The same knob enabled: the ring and the glow, and label and readout tinted by the accent.
    bind(off, m, true);
    r.reset();
    off.paint(Painter(r, skin));
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"knob/20/body", "knob/20/arc1", "knob/20/ptr"}));
    const Theme& t = skin.theme;
    ASSERT_EQ(r.arcs.size(), 2u); // glow ring, hover ring
    EXPECT_TRUE(same_colour(r.arcs[0].colour, with_alpha(t.secondary, 0.72)));
    EXPECT_TRUE(same_colour(r.arcs[1].colour, with_alpha(t.primary, 0.9)));
    const auto texts = r.of("text");
    EXPECT_TRUE(same_colour(texts[0].color, mix(t.text_dim, t.secondary, 0.5)));
    EXPECT_TRUE(same_colour(texts[1].color, mix(t.text, t.secondary, 0.3)));
}

TEST_F(KnobTest, VectorFallbackOfADisabledKnobMutesTheAccent) {
    Knob off;
    bind(off, m, false);
    off.rect = k.rect;
    m.value = 0.7;
    off.paint(Painter(r, skin));
    const Theme& t = skin.theme;
    ASSERT_GE(r.arcs.size(), 2u);
    // The first arc is the track and the second the value arc, whose accent is mixed with the
    // panel colour. The one polyline is the pointer.
    EXPECT_TRUE(same_colour(r.arcs[1].colour, mix(t.primary, t.panel, 0.42)));
    const auto lines = r.of("polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(same_colour(lines[0].color, t.text_dim));
}

TEST_F(KnobTest, DialLayerRedrawnOnlyWhenItsKeyChanges) {
    add_dial_sprites(skin, 20);
    k.tick(0);
    paint();
    EXPECT_EQ(r.layer_draws, 1);
    const auto cached = r.of("cached");
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].id, 9);
    EXPECT_EQ(cached[0].rect.x, 90);
    EXPECT_EQ(cached[0].rect.w, 60);

    // The key: v, enabled, accent, bipolar, centre, continued by the painter with serial and size.
    Hash key;
    key.exact(0.2);
    key.flag(true);
    key.i32(0);
    key.flag(false);
    key.exact(120);
    key.exact(120);
    // Starts from the knob's key, so the painter's serial and size continue the same running hash
    // instead of forming one of their own.
    Hash folded{key.value};
    folded.u64(3);
    folded.exact(60);
    folded.exact(60);
    EXPECT_EQ(r.layer_keys[9], folded.value);

    // Nothing is reset between the cases, so each is compared with the layer the previous one
    // left. Hover, live value, glow and label are painted outside the layer and must not redraw
    // it. The value case sets shown without a tick, because the key holds what is shown and not
    // the model's value.
    const struct {
        const char* what;
        std::function<void()> change;
        bool redraws;
    } cases[] = {
        {"nothing", [] {}, false},
        {"hover", [&] { k.hover = 1, k.hovered = true; }, false},
        {"live value", [&] { k.live = [](double& v) { return v = 0.9, true; }; }, false},
        {"modulated", [&] { m.modulated = true; }, false},
        {"label", [&] { k.label = "AMT"; }, false},
        {"value", [&] { k.shown = 0.3; }, true},
        {"accent", [&] { k.accent = 2; }, true},
        {"bipolar", [&] { k.bipolar = true; }, true},
        {"position", [&] { k.rect.x += 1; }, true},
        {"enabled", [&] { k.set = nullptr; }, true},
        {"skin", [&] { skin.serial = 4; }, true},
    };
    for (const auto& c : cases) {
        const int before = r.layer_draws;
        c.change();
        paint();
        EXPECT_EQ(r.layer_draws - before, c.redraws ? 1 : 0) << c.what;
    }

    // Drawing directly bypasses the cache.
    const int before = r.layer_draws;
    k.paint(Painter(r, skin, true));
    EXPECT_EQ(r.layer_draws, before);
    // The pointer is the disabled one because the "enabled" case above removed the setter.
    EXPECT_EQ(r.drawn.back(), "knob/20/ptr_off");
}

// Pixel probes on the cairo renderer: the value arc, from sprites or vectors, ends near its angle.
struct ArcProbe {
    // The probe owns the surface and destroys it, so a renderer drawing on it must end first.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
    ~ArcProbe() { cairo_surface_destroy(surface); }
    // Alpha at the track's radius (r - 2 around (60, 60)) at an angle.
    int alpha_at(double angle, double radius) {
        // Cairo may hold back drawing; the flush completes it before the pixel memory is read
        // directly.
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Takes the nearest pixel. The point must lie on the 120 by 120 surface, so with the
        // centre at 60 the radius may be at most 59.
        const int x = static_cast<int>(std::lround(60 + radius * std::cos(angle)));
        const int y = static_cast<int>(std::lround(60 + radius * std::sin(angle)));
        // ARGB32 keeps a pixel in one native 32-bit word with alpha in the top byte. The stride
        // counts bytes, so x is multiplied by 4.
        const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        return static_cast<int>(pixel >> 24);
    }
};

TEST(KnobPixels, ValueArcStopsNearItsAngle) {
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    skin.serial = 1;
    // A hand-made arc sprite: an opaque ring at the track radius; body and pointer transparent.
    const int r = 30;
    const int side = 2 * (r + 10);
    Image ring = solid_image(side, side, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The added 0.5 measures from pixel centres. The ring covers distances 26 to 30 and
            // goes all the way round, so only the wedge can end it at the value.
            const double d = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
            if (std::abs(d - (r - 2)) < 2) ring.pixels[static_cast<std::size_t>(y * side + x)] = 0xffff0000u;
        }
    Skin made = skin;
    made.sprites["knob/30/body"] = solid_image(side, side, 0);
    made.sprites["knob/30/ptr"] = solid_image(side, side, 0);
    made.sprites["knob/30/arc0"] = ring;

    double value = 0.5;
    // The same knob is drawn twice: skin has no sprites and takes the vector path, made has the
    // ring sprite.
    for (const Skin* look : {&skin, &made}) {
        ArcProbe probe;
        Knob k;
        k.rect = {30, 30, 60, 60};
        k.value = [&] { return value; };
        k.text = [] { return std::string(); };
        // Even a setter that does nothing keeps the knob enabled; a disabled one would use the
        // _off sprites, which made does not have.
        k.set = [](double) {};
        // Nothing is dragging, so this hides the readout and keeps its pill away from the probed
        // pixels.
        k.readout_on_drag = true;
        {
            // The inner block ends the renderer before the pixels are read, while the surface
            // lives on in the probe.
            CairoRenderer renderer(probe.surface, 1.0);
            k.paint(Painter(renderer, *look));
        }
        const double a = 1.5 * kPi; // angle(0.5), the top
        const bool sprites = look == &made;
        // 0.3 radians at radius 28 is about 8 pixels, well clear of the wedge's 0.02 margin and of
        // softened edges.
        EXPECT_GT(probe.alpha_at(a - 0.3, r - 2), 200) << sprites;          // well inside the arc
        EXPECT_GT(probe.alpha_at(0.75 * kPi + 0.1, r - 2), 200) << sprites; // its start
        if (sprites) {
            EXPECT_LT(probe.alpha_at(a + 0.3, r - 2), 20); // past the wedge nothing of the ring shows
        } else {
            // Past the end only the faint track.
            EXPECT_LT(probe.alpha_at(a + 0.3, r - 2), 100);
        }
    }
}

} // namespace
} // namespace velmorant::ui
