// Chips: the action runs on the press, a release action runs once when an armed press ends or is
// abandoned, a disabled chip takes nothing, the label size follows the height, the icon and text
// are centred together (an icon alone on the chip's centre), each look paints its body, and the
// hash follows what can change.
#include "browser/ui/chip.h"

#include "tests/browser/ui/ui_fixture.h"

#include <functional>
#include <string>

namespace {

using namespace velmorant;
using velmorant::test::at;
using velmorant::test::hash_of;
using velmorant::test::PaintFixture;
using velmorant::test::same_colour;
using velmorant::test::with_alpha;

using BrowserChip = PaintFixture;

// The constructor takes the label, the press action, the look, the icon name and the on state;
// on_release is a separate field set afterwards. That field decides the course of a press: without
// it the press is over at once, with it the chip stays held until release() or cancel().
TEST(BrowserChipInput, ActsOnThePressAndReleasesOnce) {
    int actions = 0;
    int releases = 0;
    ui::Chip chip(
        "PLAY", [&] { ++actions; }, ui::Look::outline, "play", false);
    chip.rect = {0, 0, 80, 28};

    EXPECT_TRUE(chip.interactive());
    EXPECT_FALSE(chip.press(at(5, 5, ui::MouseButton::secondary)));
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(chip.press(at(5, 5)));
    EXPECT_EQ(actions, 1) << "on the press, before any release";
    EXPECT_FALSE(chip.held) << "nothing to arm without a release action";
    EXPECT_FALSE(chip.dragging());
    chip.release(at(5, 5));
    EXPECT_EQ(actions, 1);

    chip.on_release = [&] { ++releases; };
    ASSERT_TRUE(chip.press(at(5, 5)));
    EXPECT_TRUE(chip.held);
    EXPECT_TRUE(chip.dragging()) << "an armed chip keeps the pointer";
    // (90, 90) is outside the 80 × 28 chip: an armed press runs its release action wherever the
    // pointer is let go.
    chip.release(at(90, 90));
    EXPECT_EQ(releases, 1);
    chip.release(at(5, 5));
    chip.cancel();
    EXPECT_EQ(releases, 1) << "an ended press releases once";

    // An armed press that is abandoned also releases, once.
    ASSERT_TRUE(chip.press(at(5, 5)));
    chip.hovered = true;
    chip.cancel();
    EXPECT_EQ(releases, 2);
    EXPECT_FALSE(chip.hovered);
    chip.cancel();
    chip.release(at(5, 5));
    EXPECT_EQ(releases, 2);
}

TEST_F(BrowserChip, ADisabledChipTakesNothingAndPaintsFaint) {
    int releases = 0;
    // The empty action is what disables the chip. A release action alone does not enable it, and
    // since no press gets armed, cancel() must not run it.
    ui::Chip chip("SHARE", {}, ui::Look::primary, "", false);
    chip.on_release = [&] { ++releases; };
    chip.rect = {10, 10, 100, 28};
    EXPECT_FALSE(chip.interactive());
    EXPECT_FALSE(chip.press(at(20, 20)));
    EXPECT_FALSE(chip.held);
    chip.cancel();
    EXPECT_EQ(releases, 0);

    paint(chip);
    const auto fills = r.of("fill");
    ASSERT_EQ(fills.size(), 1u);
    // The disabled body replaces the look: the chip is primary, yet its one fill is the text
    // colour at 0.04 alpha.
    EXPECT_TRUE(same_colour(fills[0].color, with_alpha(theme().text, 0.04)));
    ASSERT_EQ(r.texts_of("SHARE").size(), 1u);
    EXPECT_TRUE(same_colour(r.texts_of("SHARE")[0].color, theme().text_faint));
}

TEST_F(BrowserChip, LabelSizeFollowsTheHeight) {
    // 27.5 and 28.0 lie on either side of the switch from 9.5 to 10.5 px text.
    for (double h : {24.0, 27.5, 28.0, 34.0}) {
        SCOPED_TRACE(h);
        ui::Chip chip(
            "OK", [] {}, ui::Look::outline, "", false);
        chip.rect = {0, 0, 80, h};
        r.clear_all();
        paint(chip);
        const auto text = r.texts_of("OK");
        ASSERT_EQ(text.size(), 1u);
        const double size = h < 28.0 ? 9.5 : 10.5;
        EXPECT_DOUBLE_EQ(text[0].rect.h, size);
        // The recorder keeps a text's size as the rect's height and its baseline as y. For h = 28
        // the baseline is 14 + 0.36 × 10.5 = 17.78. Its bold glyphs are 0.64 of the size wide, so
        // "OK" takes 13.44 px and starts at 33.28.
        EXPECT_DOUBLE_EQ(text[0].rect.y, h / 2 + 0.36 * size) << "baseline";
        EXPECT_DOUBLE_EQ(text[0].rect.x, (80 - 2 * 0.64 * size) / 2) << "centred, bold";
    }
}

TEST_F(BrowserChip, IconAndTextAreCentredTogether) {
    // Icon only: the icon's centre is the chip's centre.
    ui::Chip close(
        "", [] {}, ui::Look::outline, "close", false);
    close.rect = {100, 50, 34, 34};
    paint(close);
    ASSERT_EQ(r.lines.size(), 2u);
    const double r_icon = 5.5;
    // The chip's centre is (100 + 17, 50 + 17) = (117, 67). The first stroke starts 0.6 × 5.5 =
    // 3.3 px left of and above it, at (113.7, 63.7).
    EXPECT_DOUBLE_EQ(r.lines[0][0].x, 117.0 - 0.6 * r_icon);
    EXPECT_DOUBLE_EQ(r.lines[0][0].y, 67.0 - 0.6 * r_icon);
    EXPECT_TRUE(r.texts.empty());

    // With text, an 18 px gap for the icon is centred with it: "LIST" bold 10.5 is 26.88 wide.
    r.clear_all();
    ui::Chip view(
        "LIST", [] {}, ui::Look::outline, "list", false);
    view.rect = {0, 0, 70, 34};
    paint(view);
    const double v = 4 * 10.5 * 0.64;
    // The width left over is split evenly: (70 - 26.88 - 18) / 2 = 12.56, so the text starts at
    // 30.56, after the icon's 18 px.
    const double x0 = (70 - v - 18) / 2;
    ASSERT_EQ(r.texts_of("LIST").size(), 1u);
    EXPECT_DOUBLE_EQ(r.texts_of("LIST")[0].rect.x, x0 + 18);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(r.lines[0][0].x, x0 + 6 - 5.5) << "the list icon's lines start r left of its centre";

    // A label too wide is cut, leaving room for the icon.
    r.clear_all();
    ui::Chip name(
        "A VERY LONG ACCOUNT NAME INDEED", [] {}, ui::Look::outline, "user", false);
    name.rect = {0, 0, 134, 34};
    paint(name);
    ASSERT_EQ(r.texts.size(), 1u);
    // Of the 134 px, 28 are kept free, which leaves 106. At 6.72 px a character that is room for
    // 15 characters, the three dots included.
    EXPECT_EQ(r.texts[0].substr(r.texts[0].size() - 3), "...");
    EXPECT_LE(static_cast<double>(r.texts[0].size()) * 10.5 * 0.64, 134.0 - 28.0 + 1e-9);
}

TEST_F(BrowserChip, EachLookPaintsItsBody) {
    struct Case {
        const char* name;
        ui::Look look;
        bool on;
        ui::Color fill; // at rest, hover 0
        bool outlined;
        ui::Color ink;
    };
    const ui::Theme& t = theme();
    // The gradient runs from primary to a 45 % mix towards tertiary. The recording holds one flat
    // colour, so the expected value is the mean of both ends.
    const ui::Color primary_body = [&] {
        const ui::Color to = ui::mix(t.primary, t.tertiary, 0.45);
        return ui::Color{(t.primary.r + to.r) / 2, (t.primary.g + to.g) / 2, (t.primary.b + to.b) / 2,
                         (t.primary.a + to.a) / 2}; // the base renderer fills a gradient with the average
    }();
    // Being on replaces the body of outline and quiet alike with primary at 0.24 and an outline. A
    // quiet chip at rest still sends a fill, with alpha 0, so each row has a first fill to check.
    const Case cases[] = {
        {"primary", ui::Look::primary, false, primary_body, false, t.on_primary},
        {"accent", ui::Look::accent, false, with_alpha(t.primary, 0.1), true, t.text},
        {"outline", ui::Look::outline, false, with_alpha(t.text, 0.075), true, t.text},
        {"outline on", ui::Look::outline, true, with_alpha(t.primary, 0.24), true, t.text},
        {"quiet", ui::Look::quiet, false, with_alpha(t.text, 0.0), false, t.text},
        {"quiet on", ui::Look::quiet, true, with_alpha(t.primary, 0.24), true, t.text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Chip chip(
            "GO", [] {}, c.look, "", c.on);
        chip.rect = {0, 0, 60, 24};
        r.clear_all();
        paint(chip);
        ASSERT_FALSE(r.of("fill").empty());
        // Within rounding: the primary body goes through an OKLab round trip.
        const ui::Color got = r.of("fill")[0].color;
        EXPECT_NEAR(got.r, c.fill.r, 1e-6);
        EXPECT_NEAR(got.g, c.fill.g, 1e-6);
        EXPECT_NEAR(got.b, c.fill.b, 1e-6);
        EXPECT_NEAR(got.a, c.fill.a, 1e-6);
        EXPECT_EQ(r.of("fill")[0].value, 10.0) << "corner radius min(h / 2, 10)";
        EXPECT_EQ(!r.of("stroke").empty(), c.outlined);
        ASSERT_EQ(r.texts_of("GO").size(), 1u);
        EXPECT_TRUE(same_colour(r.texts_of("GO")[0].color, c.ink));
    }
}

TEST(BrowserChipHover, EasesAndHashesWhatCanChange) {
    ui::Chip chip(
        "GO", [] {}, ui::Look::quiet, "", false);
    const std::uint64_t rest = hash_of(chip);
    chip.hovered = true;
    chip.tick(1.0);
    EXPECT_EQ(chip.hover, 0.0) << "the first tick only starts the clock";
    chip.tick(1.05);
    EXPECT_NEAR(chip.hover, 1.0 - std::exp(-14.0 * 0.05), 1e-12);
    EXPECT_NE(hash_of(chip), rest);
    // After seven steps of 0.05 s the remaining gap is exp(-4.9), about 0.0074, so the value snaps
    // to 1 well before the loop ends. Easing alone would come close to 1 but fail the exact
    // comparison.
    for (double t = 1.1; t < 3.0; t += 0.05) chip.tick(t);
    EXPECT_EQ(chip.hover, 1.0) << "snaps within 0.01";
    chip.hovered = false;
    chip.tick(10.0);
    EXPECT_NEAR(chip.hover, std::exp(-14.0 * 0.1), 1e-12) << "a long gap moves one 0.1 s step";

    struct Change {
        const char* name;
        std::function<void(ui::Chip&)> apply;
        bool changes;
    };
    // Hover enters the hash in whole percent, so 0.005 counts as 0 and 0.01 as 1. Emptying the
    // action changes the hash, as a disabled chip paints differently. Look and icon are left out,
    // so changing either on a live chip does not show in the hash.
    const Change changes[] = {
        {"label", [](ui::Chip& c) { c.label = "STOP"; }, true},
        {"on", [](ui::Chip& c) { c.on = true; }, true},
        {"action", [](ui::Chip& c) { c.action = {}; }, true},
        {"hover below a percent", [](ui::Chip& c) { c.hover = 0.005; }, false},
        {"hover a percent", [](ui::Chip& c) { c.hover = 0.01; }, true},
        {"look", [](ui::Chip& c) { c.look = ui::Look::primary; }, false},
        {"icon", [](ui::Chip& c) { c.icon = "play"; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ui::Chip fresh(
            "GO", [] {}, ui::Look::quiet, "", false);
        const std::uint64_t before = hash_of(fresh);
        c.apply(fresh);
        EXPECT_EQ(hash_of(fresh) != before, c.changes);
    }
}

} // namespace
