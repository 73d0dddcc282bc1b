/*
 * Covers two controls: NumberField, which steps an int through a getter and a setter, and Field,
 * which shows a provided text and may run an action. NumberField keeps no value of its own; its
 * tick compares the model's value with the bounds and binds or unbinds the two buttons, so a tick
 * must come before they can be pressed. A setter that returns a text has refused the value, which
 * starts a flash that later ticks fade. Painting, layout, hashes and sprite needs are checked for
 * both where they apply.
 */
#include "widgets/field.h"

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/tree_walk.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::hash_of;
using test::same_colour;
using test::with_alpha;

// The model behind a number field: the value, every value offered and an optional refusal.
struct Model {
    int value = 0;
    std::vector<int> offered;
    // While this is empty, offered values are accepted; otherwise it is returned as the reason and
    // the value stays.
    std::string refusal;
};

// Both closures refer to the model, so it must outlive the field. The setter records the offer
// before deciding, which lets the checks see refused and clamped values too.
NumberField make_field(Model& m, int min, int max, bool show_plus = false) {
    return NumberField(
        "VOICES", min, max, [&m] { return m.value; },
        [&m](int v) {
            m.offered.push_back(v);
            if (m.refusal.empty()) m.value = v;
            return m.refusal;
        },
        show_plus);
}

struct FieldTest : test::WidgetTest {};

// Minus works while the value is above min and plus while it is below max. A value outside the
// range keeps just the button that leads back: 12 in 1 to 8 can go down but not up. With min equal
// to max neither works.
TEST_F(FieldTest, ButtonsAreInertAtTheirBound) {
    const struct {
        int min, max, value;
        bool minus, plus;
    } cases[] = {
        {1, 8, 4, true, true},   {1, 8, 8, true, false},  {1, 8, 1, false, true},
        {3, 3, 3, false, false}, {1, 8, 12, true, false}, {1, 8, -5, false, true},
    };
    for (const auto& c : cases) {
        Model m;
        m.value = c.value;
        NumberField f = make_field(m, c.min, c.max);
        EXPECT_FALSE(f.minus->interactive()); // nothing bound before the first tick
        f.tick(0);
        EXPECT_EQ(f.minus->interactive(), c.minus) << c.value;
        EXPECT_EQ(f.plus->interactive(), c.plus) << c.value;
        EXPECT_EQ(f.minus->state() == ButtonState::off, !c.minus);
        EXPECT_EQ(f.plus->state() == ButtonState::off, !c.plus);
        EXPECT_FALSE(f.interactive()); // the field itself takes no press
    }
}

// The value read by a press can be newer than the last tick, so the step has to clamp by itself.
// The second press starts from 5 and offers 5 again, not 6.
TEST_F(FieldTest, EachPressStepsOnceAndClamps) {
    Model m;
    m.value = 4;
    NumberField f = make_field(m, 1, 5);
    f.tick(0);
    EXPECT_TRUE(f.plus->press(MouseEvent{}));
    EXPECT_EQ(m.value, 5);
    EXPECT_TRUE(f.plus->press(MouseEvent{})); // bound at the last tick; the step clamps again
    EXPECT_EQ(m.offered, (std::vector<int>{5, 5}));
    f.plus->release(MouseEvent{});
    // This tick sees the value at its maximum and unbinds plus.
    f.tick(0.016);
    EXPECT_FALSE(f.plus->interactive());
    EXPECT_TRUE(f.minus->press(MouseEvent{}));
    EXPECT_EQ(m.value, 4);
    EXPECT_EQ(f.flash, 0.0);

    // Steps at the ends of the int range do not overflow.
    Model wide;
    // Adding 1 to INT_MAX as an int is undefined behaviour, so the step has to avoid that sum and
    // offer the bound itself.
    wide.value = INT_MAX;
    NumberField big = make_field(wide, INT_MIN, INT_MAX);
    big.step(1);
    EXPECT_EQ(wide.offered.back(), INT_MAX);
    wide.value = INT_MIN;
    big.step(-1);
    EXPECT_EQ(wide.offered.back(), INT_MIN);
}

TEST_F(FieldTest, RefusalFlashesAndFadesWithinFourTenths) {
    Model m;
    m.value = 2;
    m.refusal = "Not with the sampler";
    NumberField f = make_field(m, 0, 9);
    f.tick(10.0);
    f.plus->press(MouseEvent{});
    EXPECT_EQ(m.value, 2); // what get() reports
    EXPECT_EQ(f.flash, 1.0);

    std::uint64_t previous = hash_of(f);
    double t = 10.0;
    // Each tick of 0.05 s takes off 0.05 * 2.5, or 0.125, so 0.125 is left after seven and nothing
    // after the eighth, 0.4 s in total. The hash has to change on every one of them for the fade
    // to be noticed.
    for (int i = 0; i < 7; ++i) {
        t += 0.05;
        f.tick(t);
        const std::uint64_t now = hash_of(f);
        EXPECT_NE(now, previous) << t;
        previous = now;
    }
    EXPECT_NEAR(f.flash, 1 - 7 * 0.05 * 2.5, 1e-9);
    f.tick(t + 0.05);
    EXPECT_EQ(f.flash, 0.0);
    // Once the flash is over, the hash stays the same from one call to the next.
    EXPECT_EQ(hash_of(f), hash_of(f));

    // An accepted value clears the flash at once.
    f.flash = 1;
    m.refusal.clear();
    // Just 0.01 s passes here, which leaves the flash near 0.975, so the zero below comes from the
    // accepted value and not from fading.
    f.tick(t + 0.06);
    f.plus->press(MouseEvent{});
    EXPECT_EQ(f.flash, 0.0);
}

TEST_F(FieldTest, FlashDecayRules) {
    const struct {
        double first, second, remaining;
    } cases[] = {
        {1.0, 1.04, 0.9}, // 0.04 s × 2.5
        {1.0, 1.08, 0.8}, // 0.08 s × 2.5
        {1.0, 3.0, 0.75}, // a long gap decays by 0.25
        {1.0, 0.5, 1.0},  // time running backwards
        {2.0, 2.0, 1.0},  // no time passed
    };
    for (const auto& c : cases) {
        Model m;
        NumberField f = make_field(m, 0, 1);
        f.tick(c.first);
        // Set after the first tick, so just the second one can reduce it. The 2 s gap counts as
        // 0.1 s and takes off 0.25, and a time that runs backwards takes off nothing.
        f.flash = 1;
        f.tick(c.second);
        EXPECT_NEAR(f.flash, c.remaining, 1e-9) << c.first << " -> " << c.second;
    }
    Model m;
    NumberField f = make_field(m, 0, 1);
    f.flash = 1;
    f.tick(5); // the first tick does not decay
    EXPECT_EQ(f.flash, 1.0);
}

// The plus goes on values above zero alone, so 0 is shown bare even when it is asked for. No tick
// is needed, as painting reads the value from the model.
TEST_F(FieldTest, ValueTextWithOptionalPlus) {
    const struct {
        int value;
        bool plus;
        const char* shown;
    } cases[] = {{3, true, "+3"}, {0, true, "0"}, {-2, true, "-2"}, {3, false, "3"}, {-12, false, "-12"}};
    for (const auto& c : cases) {
        Model m;
        m.value = c.value;
        NumberField f = make_field(m, -20, 20, c.plus);
        f.rect = {10, 30, 100, 28};
        r.reset();
        f.paint(Painter(r, skin));
        ASSERT_EQ(r.texts.size(), 2u);
        EXPECT_EQ(r.texts[0], c.shown);
        EXPECT_EQ(r.texts[1], "VOICES");
    }
}

// For a field at 10, 30 of size 100x28 the value is centred at x 60, with y at the middle plus 5,
// which is 49. The caption sits above the field, 2 in from its left edge and 6 above its top.
TEST_F(FieldTest, PaintWellBorderAndTexts) {
    Model m;
    NumberField f = make_field(m, 0, 4);
    f.rect = {10, 30, 100, 28};
    f.paint(Painter(r, skin));
    const Theme& t = skin.theme;
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"fill", "stroke", "text", "text"}));
    EXPECT_TRUE(same_colour(r.calls[0].color, t.well));
    EXPECT_EQ(r.calls[0].value, 8);
    EXPECT_TRUE(same_colour(r.calls[1].color, with_alpha(t.text, 0.25)));
    EXPECT_EQ(r.calls[2].rect.x, 60);
    EXPECT_EQ(r.calls[2].rect.y, 49);
    EXPECT_EQ(r.calls[2].rect.h, 14);
    EXPECT_EQ(r.calls[3].rect.x, 12);
    EXPECT_EQ(r.calls[3].rect.y, 24);
    // During a flash the border changes colour, and the flash amount becomes the colour's fourth
    // component.
    f.flash = 0.6;
    r.reset();
    f.paint(Painter(r, skin));
    EXPECT_TRUE(same_colour(r.calls[1].color, {1, 93 / 255.0, 108 / 255.0, 0.6}));
}

// The buttons are squares inset by 4, so a height of 28 gives 28 - 8 = 20, and plus starts at 110
// - 20 - 4 = 86. At a height of 6 the same sum would be -2, so the size stops at 0.
TEST_F(FieldTest, ButtonLayout) {
    const struct { double h, size; } cases[] = {{28, 20}, {8, 0}, {6, 0}, {0, 0}};
    for (const auto& c : cases) {
        Model m;
        NumberField f = make_field(m, 0, 4);
        f.rect = {10, 30, 100, c.h};
        f.on_layout();
        EXPECT_EQ(f.minus->rect.w, c.size) << c.h;
        EXPECT_EQ(f.minus->rect.h, c.size);
        EXPECT_EQ(f.minus->rect.x, 14);
        EXPECT_EQ(f.minus->rect.y, 34);
        EXPECT_EQ(f.plus->rect.x, 110 - c.size - 4);
        EXPECT_EQ(f.plus->rect.w, c.size);
    }
    Model m;
    NumberField f = make_field(m, 0, 4);
    // The children list owns the buttons, and minus and plus point into it. Their order is part of
    // what is checked.
    ASSERT_EQ(f.children.size(), 2u);
    EXPECT_EQ(f.children[0].get(), f.minus);
    EXPECT_EQ(f.children[1].get(), f.plus);
    EXPECT_EQ(f.minus->label, "-");
    EXPECT_EQ(f.plus->label, "+");
}

TEST(NumberFieldHash, ChangesWithValueAndFlashOnly) {
    struct Case {
        const char* what;
        std::function<void(NumberField&, Model&)> change;
        bool changes;
    };
    const Case cases[] = {
        {"value", [](NumberField&, Model& md) { md.value = 3; }, true},
        {"flash", [](NumberField& nf, Model&) { nf.flash = 0.5; }, true},
        {"flash below the resolution", [](NumberField& nf, Model&) { nf.flash = 0.004; }, false},
        {"label", [](NumberField& nf, Model&) { nf.label = "OCT"; }, false},
        {"show plus", [](NumberField& nf, Model&) { nf.show_plus = true; }, false},
        {"bounds", [](NumberField& nf, Model&) { nf.min = -5, nf.max = 50; }, false},
        {"rect",
         [](NumberField& nf, Model&) {
             nf.rect = {1, 2, 3, 4};
         },
         false},
    };
    for (const Case& c : cases) {
        Model model;
        model.value = 2;
        NumberField f = make_field(model, 0, 9);
        const std::uint64_t before = hash_of(f);
        c.change(f, model);
        EXPECT_EQ(hash_of(f) != before, c.changes) << c.what;
    }
    Model model;
    model.value = -7;
    NumberField f = make_field(model, -9, 9);
    // Chosen to tell cutting off from rounding: 25.7 hundredths must be fed as 25, not 26.
    f.flash = 0.257;
    Hash expected;
    expected.i32(-7);
    expected.i32(25);
    EXPECT_EQ(hash_of(f), expected.value);
}

// A field without an action is a plain display: it refuses presses and draws its body and text
// alone, even while hovered. The text is centred at x 80, with y at 4.2 below the middle.
TEST_F(FieldTest, FieldWithoutActionShowsNoChevron) {
    std::string text = "Sine";
    Field f;
    f.text = [&text] { return text; };
    f.rect = {20, 20, 120, 24};
    EXPECT_FALSE(f.interactive());
    EXPECT_FALSE(f.press(MouseEvent{}));
    f.hovered = true;
    f.paint(Painter(r, skin));
    EXPECT_EQ(r.ops(), (std::vector<std::string>{"fill", "text"}));
    EXPECT_EQ(r.texts, std::vector<std::string>{"Sine"});
    const auto label = r.of("text")[0];
    EXPECT_EQ(label.rect.x, 80);
    EXPECT_DOUBLE_EQ(label.rect.y, 32 + 4.2);
    EXPECT_EQ(label.rect.h, 12);
}

TEST_F(FieldTest, FieldWithActionRunsItAndShowsAChevron) {
    int runs = 0;
    Field f;
    f.text = [] { return std::string("Saw"); };
    f.action = [&runs] { ++runs; };
    f.rect = {20, 20, 120, 24};
    EXPECT_TRUE(f.interactive());
    MouseEvent secondary;
    secondary.button = MouseButton::secondary;
    // Refused without running the action, which is why the count below is 1 after two presses.
    EXPECT_FALSE(f.press(secondary));
    EXPECT_TRUE(f.press(MouseEvent{}));
    EXPECT_EQ(runs, 1);

    const Theme& t = skin.theme;
    // Hovering changes the chevron's colour and leaves its place alone: its x is 20 in from the
    // right edge at 140, so 120.
    for (const bool hovered : {false, true}) {
        f.hovered = hovered;
        r.reset();
        f.paint(Painter(r, skin));
        const auto lines = r.of("polyline");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rect.x, 140 - 16 - 4);
        EXPECT_EQ(lines[0].rect.y, 30);
        EXPECT_EQ(lines[0].value, 1.5);
        EXPECT_TRUE(same_colour(lines[0].color, hovered ? t.text : t.text_dim));
    }
}

TEST(FieldHash, TextThenHovered) {
    std::string text = "Sine";
    Field f;
    f.text = [&text] { return text; };
    Hash expected;
    expected.text("Sine");
    expected.flag(false);
    EXPECT_EQ(hash_of(f), expected.value);
    const std::uint64_t base = hash_of(f);
    f.action = [] {};
    EXPECT_EQ(hash_of(f), base); // the action is not fed
    f.hovered = true;
    const std::uint64_t hovered = hash_of(f);
    EXPECT_NE(hovered, base);
    // The provider captures the string by reference, so the hash sees the new text without the
    // field being touched.
    text = "Square";
    EXPECT_NE(hash_of(f), hovered);
}

// Sizes are cut off to whole pixels, so 120.5x24.9 asks for a 120x24 pill.
TEST_F(FieldTest, SpriteNeeds) {
    Field f;
    f.text = [] { return std::string(); };
    f.rect = {0, 0, 120.5, 24.9};
    SpriteNeeds needs;
    collect_sprite_needs(f, needs);
    EXPECT_EQ(needs.pills, (std::set<std::pair<int, int>>{{120, 24}}));

    Model m;
    NumberField n = make_field(m, 0, 3);
    n.rect = {0, 0, 90, 28};
    // Gives the buttons their size of 20 before it is collected. They ask for the same size, so
    // the set holds one entry.
    n.on_layout();
    SpriteNeeds number_needs;
    collect_sprite_needs(n, number_needs); // only its buttons ask for sprites
    EXPECT_EQ(number_needs.buttons, (std::set<std::pair<int, int>>{{20, 20}}));
    EXPECT_TRUE(number_needs.pills.empty());
}

} // namespace
} // namespace velmorant::ui
