/*
 * Covers the button from its inputs (action, toggle, pressed, hovered, caption) to what comes out:
 * its state, the drawing calls, the sprite sizes it asks for and its hash. State is derived on
 * demand, and it selects the caption colour and sprite, and is fed to the hash. A press runs the
 * action at once, while the release just clears the pressed flag. The hover amount is separate
 * from the hovered flag: ticks ease it, and painting uses it to blend in the hover body.
 */
#include "widgets/button.h"

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/tree_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::hash_of;
using test::same_colour;
using test::solid_image;

// Builds a new Painter for each call, so a change to the skin between two paints is picked up by
// the second.
struct ButtonTest : test::WidgetTest {
    void paint(Button& b) { b.paint(Painter(r, skin)); }
};

// The rows fix the precedence. Without an action, pressed and hovered are ignored and the toggle
// alone chooses between off and off_on. With an action, pressed wins over a toggle that is on,
// which wins over hovered. A toggle that reports false gives the same state as no toggle.
TEST_F(ButtonTest, StateInteractivityAndCaptionColour) {
    const Theme& t = skin.theme;
    // Three values are needed because a button with no toggle function is a different input from
    // one whose toggle returns false.
    enum Toggle { none, on, off };
    const struct {
        bool action;
        Toggle toggle;
        bool pressed, hovered;
        ButtonState state;
        const Color& caption;
    } cases[] = {
        {false, none, false, false, ButtonState::off, t.text_faint},
        {false, none, true, true, ButtonState::off, t.text_faint},
        {false, off, false, true, ButtonState::off, t.text_faint},
        {false, on, false, false, ButtonState::off_on, t.text},
        {false, on, true, true, ButtonState::off_on, t.text},
        {true, none, false, false, ButtonState::normal, t.text},
        {true, none, false, true, ButtonState::hover, t.text},
        {true, off, false, true, ButtonState::hover, t.text},
        {true, on, false, true, ButtonState::on, t.on_primary},
        {true, on, true, false, ButtonState::pressed, t.text},
        {true, none, true, true, ButtonState::pressed, t.text},
    };
    for (const auto& c : cases) {
        Button b("OK");
        b.rect = {10, 10, 80, 24};
        if (c.action) b.action = [] {};
        // Capturing the row by reference is fine because the button is destroyed at the end of the
        // same iteration.
        if (c.toggle != none) b.toggle = [&c] { return c.toggle == on; };
        b.pressed = c.pressed;
        b.hovered = c.hovered;
        // The index comes from pointer subtraction, so the loop must bind c by reference; a copy
        // would not lie inside the array.
        const std::string where = "case " + std::to_string(&c - cases);
        EXPECT_EQ(b.state(), c.state) << where;
        EXPECT_EQ(b.interactive(), c.action) << where;
        // Drops the texts of the previous row, as the check below expects exactly one.
        r.reset();
        paint(b);
        ASSERT_EQ(r.texts, std::vector<std::string>{"OK"}) << where;
        EXPECT_TRUE(same_colour(r.last_style.color, c.caption)) << where;
        EXPECT_EQ(r.last_style.weight, 1);
        EXPECT_EQ(r.last_style.align, 1);
    }
}

TEST_F(ButtonTest, PressRunsTheActionOnceAndOnlyForThePrimaryButton) {
    int runs = 0;
    Button b("GO", [&runs] { ++runs; });
    // The default MouseEvent used further down counts as the primary button, so just the refused
    // case has to set one.
    MouseEvent secondary;
    secondary.button = MouseButton::secondary;
    EXPECT_FALSE(b.press(secondary));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(b.pressed);

    EXPECT_TRUE(b.press(MouseEvent{}));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(b.pressed);
    EXPECT_EQ(b.state(), ButtonState::pressed);
    b.release(MouseEvent{});
    EXPECT_FALSE(b.pressed);
    EXPECT_EQ(runs, 1); // nothing on the release

    b.hovered = true;
    // Cancel must clear both flags, so both are set first: hovered by hand and pressed by this
    // press.
    b.press(MouseEvent{});
    b.cancel();
    EXPECT_FALSE(b.pressed);
    EXPECT_FALSE(b.hovered);

    Button inert("OFF");
    EXPECT_FALSE(inert.press(MouseEvent{}));
    EXPECT_FALSE(inert.pressed);
}

// Pressing must finish without touching the action or the button once the action has been called,
// since either may be gone by then. The return value still has to be true.
TEST_F(ButtonTest, AnActionMayReplaceItselfOrDestroyItsButton) {
    Button b("ONCE");
    int runs = 0;
    b.action = [&] {
        // The count goes up before the assignment because that assignment destroys the closure,
        // and its captures may not be used afterwards.
        ++runs;
        b.action = nullptr; // destroys the function that is running
    };
    EXPECT_TRUE(b.press(MouseEvent{}));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(b.interactive());

    Component parent;
    Button& child = parent.add<Button>("CLOSE");
    // Clearing the list destroys the child during its own press. The reference to it dangles from
    // then on, so the checks afterwards look at the parent.
    child.action = [&parent] { parent.children.clear(); };
    EXPECT_TRUE(child.press(MouseEvent{})); // the sanitizer build checks nothing freed is touched
    EXPECT_TRUE(parent.children.empty());
}

// A button with no caption and one with a caption but no action are both valid and start inert.
// The link_usable flag alone decides usable_while_linking: it turns true here although the button
// has no action.
TEST_F(ButtonTest, BothConstructorFormsThatPagesUse) {
    Component parent;
    Button& plain = parent.add<Button>();
    Button& cancel = parent.add<Button>("CANCEL");
    EXPECT_EQ(plain.label, "");
    EXPECT_EQ(cancel.label, "CANCEL");
    EXPECT_FALSE(cancel.interactive());
    EXPECT_EQ(cancel.state(), ButtonState::off);
    EXPECT_EQ(cancel.accent, 0);
    EXPECT_FALSE(cancel.link_usable);
    EXPECT_FALSE(cancel.usable_while_linking());
    cancel.link_usable = true;
    EXPECT_TRUE(cancel.usable_while_linking());
}

// The caption is 10 points below a width of 60 and 10.5 from exactly 60 up. It is centred across
// the body, with its y at 3.8 below the middle: 30 + 12 + 3.8 is 45.8. The recorded text rect
// carries the font size in h.
TEST_F(ButtonTest, CaptionSizeChangesAtSixtyPixels) {
    const struct { double width, size; } cases[] = {{59.9, 10.0}, {60.0, 10.5}, {120, 10.5}};
    for (const auto& c : cases) {
        Button b("SAVE", [] {});
        b.rect = {20, 30, c.width, 24};
        r.reset();
        paint(b);
        const auto texts = r.of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rect.h, c.size) << c.width;
        EXPECT_DOUBLE_EQ(texts[0].rect.x, 20 + c.width / 2);
        EXPECT_DOUBLE_EQ(texts[0].rect.y, 30 + 12 + 3.8);
    }
}

// A caption too wide for its body is drawn smaller, in half points, until it keeps clear of the
// rim; one that fits, or a body too narrow for any size, keeps the rule above down to 8 points.
TEST_F(ButtonTest, ACaptionTooWideForItsBodyIsDrawnSmaller) {
    // The caption has the body width less 6 to fit in. At 92 that leaves 86, and the longer
    // caption needs one half-point step, from 10.5 to 10.0; at 200 it has 194 and stays at 10.5.
    // The alphabet in a body of 40 ends at the floor of 8.
    const struct {
        const char* caption;
        double width;
        double size;
    } cases[] = {
        {"POST", 92, 10.5},
        {"POST MID-SIDE", 92, 10.0},
        {"POST MID-SIDE", 200, 10.5},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 40, 8.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Button b(c.caption, [] {});
        b.rect = {20, 30, c.width, 22};
        r.reset();
        paint(b);
        const auto texts = r.of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rect.h, c.size);
        // Measured with the size and weight used for drawing, as another weight could give another
        // width.
        TextStyle style;
        style.size = c.size;
        style.weight = 1;
        // At the floor of 8 points the caption may still be too wide, so its width is not checked.
        if (c.size > 8.0) {
            EXPECT_LE(r.text_width(c.caption, style), c.width - 6.0);
        }
    }
    // The label is empty on purpose: fitting that instead of the provided text would leave the
    // size at 10.5.
    Button provided("", [] {});
    provided.label_fn = [] { return std::string("POST MID-SIDE"); };
    provided.rect = {20, 30, 92, 22};
    r.reset();
    paint(provided);
    ASSERT_EQ(r.of("text").size(), 1u);
    EXPECT_EQ(r.of("text")[0].rect.h, 10.0) << "a provided caption is fitted too";
}

TEST_F(ButtonTest, HoverBodyFadesInAboveTwoThousandths) {
    // The image is 10 pixels larger than the 80x24 body on each side, which is why a button at x
    // 10 draws it at x 0.
    skin.sprites["btn/80x24/n"] = solid_image(100, 44);
    skin.sprites["btn/80x24/h"] = solid_image(100, 44);
    const struct {
        double hover;
        std::vector<std::string> drawn;
    } cases[] = {
        {0.0, {"btn/80x24/n"}},
        {0.0015, {"btn/80x24/n"}},
        {0.0021, {"btn/80x24/n", "btn/80x24/h"}},
        {0.5, {"btn/80x24/n", "btn/80x24/h"}},
    };
    for (const auto& c : cases) {
        Button b("A", [] {});
        // The fractions are cut off when the sprite is looked up, so 80.7x24.2 finds the 80x24
        // entries.
        b.rect = {10, 10, 80.7, 24.2};
        // Set in every row, including the one with amount 0, to show that the flag alone does not
        // draw the hover body.
        b.hovered = true;
        b.hover = c.hover;
        r.reset();
        paint(b);
        EXPECT_EQ(r.drawn, c.drawn) << c.hover;
        const auto images = r.of("image");
        // The hover sprite is drawn last, over the normal one, and carries the hover amount; a
        // normal sprite drawn alone carries 1.
        EXPECT_EQ(images.back().value, c.drawn.size() == 2 ? c.hover : 1.0);
        EXPECT_EQ(images.front().rect.x, 0); // the sprite's margin
    }
}

// Each step multiplies the remaining distance by exp(-14 * dt). The 0.05 s step leaves exp(-0.7),
// about 0.497; the next gap of 3.95 s counts as 0.1 s and leaves exp(-2.1), about 0.122, so the
// amount is about 0.878.
TEST_F(ButtonTest, HoverEasesOnlyWithAnAction) {
    Button b("A", [] {});
    b.hovered = true;
    b.tick(1.0); // the first tick has no time step
    EXPECT_EQ(b.hover, 0.0);
    b.tick(1.05);
    EXPECT_NEAR(b.hover, 1 - std::exp(-14 * 0.05), 1e-12);
    b.tick(5.0); // a long gap moves by one 0.1 s step
    const double after = 1 - std::exp(-14 * 0.05) * std::exp(-14 * 0.1);
    EXPECT_NEAR(b.hover, after, 1e-12);
    // Easing alone approaches 1 without a guarantee of reaching it; the exact comparison below
    // relies on the snap.
    for (double t = 5.1; t < 7; t += 0.1) b.tick(t);
    EXPECT_EQ(b.hover, 1.0); // snapped within the tolerance

    Button inert("B");
    inert.hovered = true;
    inert.tick(0);
    // A second tick gives a real time step, so the amount staying at 0 is due to the missing
    // action and not to the first-tick rule.
    inert.tick(0.1);
    EXPECT_EQ(inert.hover, 0.0);
}

// The label stays set but is not drawn while an icon is present. The icon sprite follows the
// state, so removing the action asks for a different one, and the icon is then drawn with arcs.
TEST_F(ButtonTest, IconReplacesTheCaption) {
    Button b("GEAR", [] {});
    b.icon = "gear";
    b.rect = {0, 0, 28, 28};
    skin.sprites["icon/gear/n"] = solid_image(28, 28);
    paint(b);
    EXPECT_TRUE(r.texts.empty());
    EXPECT_EQ(r.drawn.back(), "icon/gear/n");
    b.action = nullptr;
    r.reset();
    paint(b); // no sprite for "off": the vector gear
    EXPECT_TRUE(r.texts.empty());
    EXPECT_FALSE(r.arcs.empty());
}

// The requested size must be cut off in the same way as in painting, or the sprite made would not
// be the one looked up. Rounding would ask for 61x25 here.
TEST_F(ButtonTest, SpriteNeedsTruncateTheSize) {
    Button b;
    b.rect = {3, 4, 60.9, 24.6};
    SpriteNeeds needs;
    b.sprite_needs(needs);
    EXPECT_EQ(needs.buttons, (std::set<std::pair<int, int>>{{60, 24}}));
}

// The expected hash is built by hand, and the order of its feeds matters to the result. An amount
// of 0.25 goes in as 128, which puts the full amount at 512 steps.
TEST_F(ButtonTest, HashFeedsStateHoveredCaptionAndHoverInThatOrder) {
    Button b("PLAY", [] {});
    b.hovered = true;
    b.hover = 0.25;
    Hash expected;
    expected.byte(static_cast<std::uint8_t>(ButtonState::hover));
    expected.flag(true);
    expected.text("PLAY");
    expected.i32(128);
    EXPECT_EQ(hash_of(b), expected.value);
}

// Rows marked false pin what the hash leaves out. A toggle that returns false belongs there
// because the state it leads to is unchanged.
TEST_F(ButtonTest, HashChangesWithWhatItFeedsAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(Button&)> change;
        bool changes;
    };
    std::string caption = "one";
    const Case cases[] = {
        {"pressed", [](Button& b) { b.pressed = true; }, true},
        {"toggle on", [](Button& b) { b.toggle = [] { return true; }; }, true},
        {"action removed", [](Button& b) { b.action = nullptr; }, true},
        {"hovered", [](Button& b) { b.hovered = !b.hovered; }, true},
        {"label", [](Button& b) { b.label = "PAUSE"; }, true},
        {"caption provider", [&](Button& b) { b.label_fn = [&] { return caption; }; }, true},
        {"hover amount", [](Button& b) { b.hover = 0.5; }, true},
        {"hover below the resolution", [](Button& b) { b.hover += 0.0001; }, false},
        {"icon", [](Button& b) { b.icon = "gear"; }, false},
        {"accent", [](Button& b) { b.accent = 2; }, false},
        {"link usable", [](Button& b) { b.link_usable = true; }, false},
        {"rect",
         [](Button& b) {
             b.rect = {5, 5, 90, 30};
         },
         false},
        {"toggle off", [](Button& b) { b.toggle = [] { return false; }; }, false},
    };
    for (const Case& c : cases) {
        // A new button for each row keeps one change from hiding another. The amount 0.3 is 153.6
        // of 512 steps, and adding 0.0001 gives 153.65, which lands on the same whole step.
        Button b("PLAY", [] {});
        b.hover = 0.3;
        const std::uint64_t before = hash_of(b);
        c.change(b);
        EXPECT_EQ(hash_of(b) != before, c.changes) << c.what;
    }
    // A caption provider redraws whenever its text changes, with `label` the same.
    Button b("PLAY", [] {});
    b.label_fn = [&] { return caption; };
    const std::uint64_t before = hash_of(b);
    caption = "two";
    EXPECT_NE(hash_of(b), before);
}

// The label remains as set; the provider's text takes its place at paint time.
TEST_F(ButtonTest, CaptionProviderReplacesTheLabelWhenDrawn) {
    Button b("fixed", [] {});
    b.label_fn = [] { return std::string("live"); };
    b.rect = {0, 0, 80, 24};
    paint(b);
    EXPECT_EQ(r.texts, std::vector<std::string>{"live"});
}

} // namespace
} // namespace velmorant::ui
