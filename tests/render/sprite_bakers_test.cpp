// The sprite bakers: the canvases every family is made on (the painter's side of the contract),
// the knob's size-dependent strokes, copying from a previous skin, the soft shadow's inside
// shortcut, the coverage multiply, and pixel probes of shadows, cut-outs, icons and thumbs.
#include "render/sprite_bakers.h"

#include "render/image.h"
#include "tests/render/baker_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::alpha_at;
using test::BakerRig;

// The canvas test looks up each of these and also counts 8 under the size, so a new button state
// needs both changed.
const char* const kButtonStates[] = {"n", "h", "p", "on", "off", "offon0", "offon1", "offon2"};

TEST(SpriteBakers, EveryFamilyHasItsCanvas) {
    struct Case {
        int scale;
        const char* name;
        int width, height; // device pixels
    };
    const Case cases[] = {
        {100, "btn/120x30/n", 140, 50},      {125, "btn/120x30/offon2", 175, 63}, // 62.5 rounds up
        {100, "card/200x120", 248, 168},     {125, "card/33x17", 102, 82},
        {100, "well/160x60", 160, 60},       {125, "pill/33x17", 42, 22},
        {100, "knob/25/body", 70, 70},       {100, "knob/26/arcoff2", 72, 72},
        {150, "knob/25/ptr_off", 105, 105},  {100, "bar/160/track", 176, 22},
        {150, "bar/160/fill1", 264, 33},     {100, "icon/envelope-freezer", 96, 96},
        {125, "icon/pitch-baker", 120, 120}, {100, "dot/band/15", 38, 38},
        {100, "dot/ghost/0", 34, 34},        {100, "dot/env/3", 30, 30},
        {100, "dot/shaper", 32, 32},         {100, "thumb/n", 34, 34},
        {150, "thumb/off1", 45, 45},         {100, "icon/gear/off", 28, 28},
        {150, "icon/left/on", 42, 42},
    };
    // Dots, thumbs and icons are not requested here, yet the counts below expect them:
    // bake_sprites makes them unasked.
    SpriteNeeds needs;
    needs.buttons = {{120, 30}};
    needs.cards = {{200, 120}, {33, 17}};
    needs.wells = {{160, 60}};
    needs.pills = {{33, 17}};
    needs.knobs = {25, 26};
    needs.bars = {160};
    for (const int scale : {100, 125, 150}) {
        BakerRig rig(test::kDarkTheme, scale);
        bake_sprites(rig.baker, needs);
        for (const Case& c : cases) {
            if (c.scale != scale) continue;
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale) + " %");
            const Image* image = rig.sprite(c.name);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, c.width);
            EXPECT_EQ(image->height, c.height);
        }
        SCOPED_TRACE(scale);
        EXPECT_EQ(rig.count("btn/120x30/"), 8);
        for (const char* state : kButtonStates)
            EXPECT_NE(rig.sprite(std::string("btn/120x30/") + state), nullptr);
        // Body and pointer, lit and unlit, make four; a lit and an unlit arc for each of three
        // accents make six. A bar has one track plus a filled and an unlit sprite per accent.
        EXPECT_EQ(rig.count("knob/25/"), 10);
        EXPECT_EQ(rig.count("bar/160/"), 7);
        EXPECT_EQ(rig.count("dot/band/"), 16);
        EXPECT_EQ(rig.count("dot/ghost/"), 16);
        EXPECT_EQ(rig.count("dot/env/"), 4);
        EXPECT_EQ(rig.count("thumb/"), 4);
        EXPECT_EQ(rig.count("icon/"), 7 * 3 + 2);
        for (const auto& [name, image] : rig.skin->sprites) {
            EXPECT_FALSE(image.empty()) << name;
            EXPECT_GT(test::ink_box(image, 1).x1, 0) << name << " draws something";
        }
    }
}

// Zero is tried in each direction, because a check of the width alone would let {40, 0} through.
// The last loop covers the sprites baked without a request: none may be an empty image.
TEST(SpriteBakers, ASizeWithoutAreaMakesNoSprite) {
    SpriteNeeds needs;
    needs.buttons = {{0, 30}, {40, 0}};
    needs.cards = {{0, 100}, {-3, 20}};
    needs.wells = {{0, 0}, {60, 0}};
    needs.pills = {{30, 0}};
    needs.knobs = {0, -4};
    needs.bars = {0, -10};
    BakerRig rig;
    bake_sprites(rig.baker, needs);
    for (const char* family : {"btn/", "card/", "well/", "pill/", "knob/", "bar/"})
        EXPECT_EQ(rig.count(family), 0) << family;
    for (const auto& [name, image] : rig.skin->sprites) EXPECT_FALSE(image.empty()) << name;
}

// The two radii sit on either side of the step, so a limit moved by one fails. The path for 25:
// the canvas side is 70, the centre 35, the arc's radius 25 - 1.9 = 23.1. Its ends lie at 45
// degrees, 23.1 * 0.7071 = 16.334 from the centre in each direction, which gives 18.666 and
// 51.334.
TEST(SpriteBakers, KnobStrokesGrowAboveRadius25) {
    struct Case {
        int r;
        double stroke;
        double pointer;
        const char* track;
    };
    // The track: 270 degrees from lower left over the top, at radius r - stroke / 2.
    const Case cases[] = {
        {25, 3.8, 2.6, "M 18.666 51.334 A 23.100 23.100 0 1 1 51.334 51.334"},
        {26, 4.5, 3.2, "M 19.206 52.794 A 23.750 23.750 0 1 1 52.794 52.794"},
    };
    // The strokes become 15.2 and 18 pixels, the pointers 10.4 and 12.8. At scale 1 the strokes
    // would differ by 0.7 pixel, less than the tolerance of 1.5.
    constexpr int kScale = 4; // thick enough to tell the strokes apart
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const double S = 2.0 * (c.r + 10);
        EXPECT_EQ(knob_track_path(S / 2, c.r - c.stroke / 2), c.track);

        BakerRig rig(test::kDarkTheme, kScale * 100);
        bake_knob_sprites(rig.baker, c.r);
        EXPECT_EQ(rig.count("knob/" + std::to_string(c.r) + "/"), 10);
        for (const char* part :
             {"body", "body_off", "ptr", "ptr_off", "arc0", "arc1", "arc2", "arcoff0", "arcoff1", "arcoff2"})
            ASSERT_NE(rig.sprite("knob/" + std::to_string(c.r) + "/" + part), nullptr) << part;

        // The unlit arc has no glow: its top is exactly the stroke thick.
        const Image& arc = *rig.sprite("knob/" + std::to_string(c.r) + "/arcoff0");
        // The track is open at the bottom, so the centre column crosses it once, at the top, where
        // the stroke runs level and its height is its thickness.
        const int centre = arc.width / 2;
        EXPECT_NEAR(test::opaque_run_in_column(arc, centre), c.stroke * kScale, 1.5);
        // The pointer bar lies right of the centre, as high as its height.
        const double cap = 0.68 * c.r;
        const Image& ptr = *rig.sprite("knob/" + std::to_string(c.r) + "/ptr");
        // For radius 25 cap is 17, so this is (35 + 10.54) * 4 = 182.16, cut to column 182.
        const int mid = static_cast<int>((S / 2 + 0.62 * cap) * kScale);
        EXPECT_NEAR(test::opaque_run_in_column(ptr, mid), c.pointer * kScale, 1.5);
    }
}

// A name ending in a slash stands for a group, a full name for one sprite. The result tells the
// caller whether anything was copied, which decides if the sprites still have to be rendered.
TEST(SpriteBakers, ReuseCopiesByPrefixOrExactName) {
    BakerRig old_rig;
    Image marker = sprite_canvas(1.0, 3, 2);
    marker.pixels[0] = 0xFF112233u;
    for (const char* name : {"btn/120x30/n", "btn/120x30/h", "btn/120x3/n", "dot/band/4"})
        old_rig.skin->sprites[name] = marker;

    struct Case {
        const char* name;
        bool reused;
        std::vector<std::string> copied;
    };
    const Case cases[] = {
        {"btn/120x30/", true, {"btn/120x30/h", "btn/120x30/n"}}, // not "btn/120x3/n"
        {"btn/64x24/", false, {}},
        {"dot/band/4", true, {"dot/band/4"}},
        {"dot/band/5", false, {}},
        {"dot/band/", true, {"dot/band/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakerRig rig(test::kDarkTheme, 100, old_rig.skin.get());
        EXPECT_EQ(reuse_sprites(rig.baker, c.name), c.reused);
        std::vector<std::string> names;
        for (const auto& [name, image] : rig.skin->sprites) {
            names.push_back(name);
            EXPECT_EQ(image.pixels, marker.pixels) << name << " is a copy";
        }
        // The names are compared in the order the sprites iterate, so the expected lists must be
        // in that order too: h before n.
        EXPECT_EQ(names, c.copied);

        BakerRig alone;
        EXPECT_FALSE(reuse_sprites(alone.baker, c.name)) << "nothing to copy from";
    }
}

// A single sprite found under a size marks the whole size as reused. An old skin that holds part
// of a set therefore passes on just that part, here one state of eight.
TEST(SpriteBakers, AReusedSizeRendersNothingAndToolIconsAlwaysRenderAnew) {
    BakerRig old_rig;
    Image marker = sprite_canvas(1.0, 2, 2);
    marker.pixels.assign(4, 0xFF000000u);
    old_rig.skin->sprites["btn/120x30/n"] = marker;
    // The tool icons are planted in the old skin as well. A copy would be 2 pixels wide and a
    // rendered icon is 96, so the width tells them apart.
    old_rig.skin->sprites["icon/pitch-baker"] = marker;
    old_rig.skin->sprites["icon/envelope-freezer"] = marker;

    SpriteNeeds needs;
    needs.buttons = {{120, 30}, {64, 24}};
    BakerRig rig(test::kDarkTheme, 100, old_rig.skin.get());
    bake_sprites(rig.baker, needs);
    EXPECT_EQ(rig.count("btn/120x30/"), 1) << "the size counts as reused; its other states are not rendered";
    ASSERT_NE(rig.sprite("btn/120x30/n"), nullptr);
    EXPECT_EQ(rig.sprite("btn/120x30/n")->pixels, marker.pixels);
    EXPECT_EQ(rig.count("btn/64x24/"), 8) << "a new size is rendered";
    for (const char* tool : {"icon/pitch-baker", "icon/envelope-freezer"}) {
        ASSERT_NE(rig.sprite(tool), nullptr);
        EXPECT_EQ(rig.sprite(tool)->width, 96) << tool << " is rendered, not copied";
    }

    BakerRig fresh;
    bake_sprites(fresh.baker, needs);
    EXPECT_EQ(fresh.count("btn/120x30/"), 8) << "without a previous skin every sprite is rendered";
}

// The tool icons are rendered again even here, so equal pixels for them need the same theme and
// scale in both rigs and baking that gives the same result each time.
TEST(SpriteBakers, ReusingAWholeSkinCopiesEverySprite) {
    SpriteNeeds needs;
    needs.buttons = {{80, 24}};
    needs.cards = {{120, 90}};
    needs.knobs = {20};
    BakerRig first(test::kLightTheme, 125);
    bake_sprites(first.baker, needs);
    BakerRig second(test::kLightTheme, 125, first.skin.get());
    bake_sprites(second.baker, needs);
    ASSERT_EQ(second.skin->sprites.size(), first.skin->sprites.size());
    for (const auto& [name, image] : first.skin->sprites) {
        const Image* copy = second.sprite(name);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_EQ(copy->pixels, image.pixels) << name;
    }
}

// The inside may be filled without working out each pixel, but the bytes must not differ. The
// comparison has no tolerance, so a shortcut that reaches one pixel too far into an edge or a
// corner fails.
TEST(SoftShadow, TheInsideShortcutGivesTheCoverageOfEveryPixel) {
    struct Case {
        double x, y, w, h, rad, dy, blur, s;
    };
    // Several shapes leave little or no straight edge: 160x6 with radius 3 has round ends, 14x14
    // with radius 7 is a circle, and 2x2 has hardly any inside. Others start at fractions of a
    // pixel or have square corners.
    const Case cases[] = {
        {10, 10, 120, 30, 8, 2, 6, 1.0},   {10, 10, 120, 30, 8, 2, 6, 1.25},
        {24, 24, 200, 90, 16, 6, 18, 1.5}, {3.3, 7.7, 13.1, 9.4, 4, 0, 6, 1.25},
        {8, 8, 160, 6, 3, 0, 5, 1.5},      {0.5, 0.5, 2, 2, 1, 0, 6, 1.0},
        {12, 12, 14, 14, 7, 0, 6, 1.0},    {5, 5, 40, 40, 0, 4, 9, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " s " << c.s);
        const ShadowMask mask = shadow_mask(c.x, c.y, c.w, c.h, c.rad, c.dy, c.blur, c.s);
        const double X = c.x * c.s, Y = (c.y + c.dy) * c.s, W = c.w * c.s, H = c.h * c.s;
        const int k = std::max(1, static_cast<int>(std::lround(c.blur / 2 * c.s)));
        // The margin for the blur, in pixels. In the first case blur 6 gives k = 3 and m = 11. Y
        // is 12, as dy is already added, so the mask starts at (-1, 1) and is 120 + 22 + 1 = 143
        // wide and 53 high.
        const int m = 3 * k + 2;
        ASSERT_EQ(mask.radius, k);
        ASSERT_EQ(mask.x, static_cast<int>(std::floor(X)) - m);
        ASSERT_EQ(mask.y, static_cast<int>(std::floor(Y)) - m);
        // The extra 1 is for a rectangle that starts inside a pixel: a width of 2 from 0.5 touches
        // three columns, while ceil(2) counts two.
        ASSERT_EQ(mask.width, static_cast<int>(std::ceil(W)) + 2 * m + 1);
        ASSERT_EQ(mask.height, static_cast<int>(std::ceil(H)) + 2 * m + 1);
        int full = 0;
        for (int my = 0; my < mask.height; ++my)
            for (int mx = 0; mx < mask.width; ++mx) {
                const double cov = round_rect_coverage(mx, my, X - mask.x, Y - mask.y, W, H, c.rad * c.s);
                const int expected = static_cast<int>(cov * 255.0 + 0.5);
                const int got = mask.bytes[static_cast<std::size_t>(my) * mask.width + mx];
                ASSERT_EQ(got, expected) << "at " << mx << "," << my;
                full += got == 255;
            }
        // Makes sure the case has fully covered pixels at all; without them the inside would go
        // untested.
        EXPECT_GT(full, 0);
    }
}

TEST(SoftShadow, TintsTheBlurredMaskAndFallsBelowTheRectangle) {
    BakerRig rig;
    const Color colour{0.2, 0.1, 0.6, 0.5};
    Image image = sprite_canvas(1.0, 200, 100);
    // Moved down by 6, the rectangle covers rows 26 to 65 and columns 40 to 159, so the probe at
    // (100, 46) is 20 rows from the nearest edge.
    soft_shadow(image, colour, 40, 20, 120, 40, 8, 6, 6, 1.0);
    // Deep inside: the full tint; the blur cannot reach there from the edge.
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(46) * 200 + 100], premultiplied(colour, 1.0));
    // Shifted 6 down: more shadow just below the rectangle than just above it.
    EXPECT_GT(alpha_at(image, 100, 64), alpha_at(image, 100, 21));
    // Blur 6 gives a margin of 11, so the mask starts at row 15 and column 29. Row 2 and column 5
    // lie outside it.
    EXPECT_EQ(alpha_at(image, 100, 2), 0) << "beyond the blur's reach";
    EXPECT_EQ(alpha_at(image, 5, 50), 0);

    Image none = sprite_canvas(1.0, 20, 20);
    soft_shadow(none, colour, 2, 2, 0, 10, 4, 0, 6, 1.0);
    for (const std::uint32_t p : none.pixels) EXPECT_EQ(p, 0u) << "a rectangle without width casts nothing";
}

// The last argument picks the factor: false multiplies by the coverage, true by one minus the
// coverage. The same probes on both images therefore give opposite results, except where the
// coverage is one half.
TEST(CoverageMultiply, BackingKeepsTheInsideAndCutOutTheOutside) {
    Image backing = sprite_canvas(1.0, 40, 40);
    backing.pixels.assign(backing.pixels.size(), 0xC8644B32u);
    Image cut = backing;
    multiply_coverage(backing, 10, 10, 20.5, 20, 4, false);
    multiply_coverage(cut, 10, 10, 20.5, 20, 4, true);
    const auto at = [](const Image& image, int x, int y) {
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    };
    EXPECT_EQ(at(backing, 20, 20), 0xC8644B32u) << "inside, factor 1";
    EXPECT_EQ(at(backing, 2, 2), 0u) << "outside, factor 0";
    EXPECT_EQ(at(backing, 10, 10), 0u) << "the rounded corner";
    EXPECT_EQ(at(cut, 20, 20), 0u);
    EXPECT_EQ(at(cut, 2, 2), 0xC8644B32u);
    // The right edge covers half of column 30: every channel halves, rounded half up.
    EXPECT_EQ(at(backing, 30, 20), 0x64322619u);
    // One minus a half is a half again, hence the same value as the backing. The rounding shows in
    // 0x4B: 75 halves to 37.5 and becomes 38, 0x26.
    EXPECT_EQ(at(cut, 30, 20), 0x64322619u);
}

// With the margin of 10 the body fills rows 10 to 39 of the 50. Row 43 is in the margin, where a
// shadow can show, and rows 25 and 30 are in the body.
TEST(SpriteBakers, RaisedButtonsCastAShadowThatTheBodyDoesNotShowThrough) {
    BakerRig rig;
    bake_button_set(rig.baker, 120, 30);
    const Image& normal = *rig.sprite("btn/120x30/n");
    const Image& off = *rig.sprite("btn/120x30/off");
    // Below the body: the raised state's shadow; the flat one has none.
    EXPECT_GT(alpha_at(normal, 70, 43), 10);
    EXPECT_EQ(alpha_at(off, 70, 43), 0);
    // Under the translucent body only the template's own light alpha remains.
    EXPECT_LT(alpha_at(normal, 70, 25), 50);
    // The lit state is the primary accent, opaque.
    const Image& on = *rig.sprite("btn/120x30/on");
    EXPECT_EQ(alpha_at(on, 70, 30), 255);
    EXPECT_LT(test::colour_distance(test::colour_at(on, 70, 30), rig.theme().primary), 0.12);
    // An accent display state takes its accent.
    const Image& accent2 = *rig.sprite("btn/120x30/offon2");
    const Color tint = test::colour_at(accent2, 70, 25);
    EXPECT_LT(test::colour_distance(tint, rig.theme().tertiary), 0.12);
}

// With the margin of 24 the card covers rows 24 to 143. Rows 152 and 15 each have 8 rows between
// them and the card; the - 1 in the upper probe makes the distances equal, since a row is numbered
// by its top edge.
TEST(SpriteBakers, CardsSitOnAShadowWithATranslucentBacking) {
    for (const int theme : {test::kDarkTheme, test::kLightTheme}) {
        BakerRig rig(theme);
        SCOPED_TRACE(rig.theme().light ? "light" : "dark");
        bake_card_sprite(rig.baker, 200, 120);
        const Image& card = *rig.sprite("card/200x120");
        // The shadow falls 6 down: more under the card than over it, at the same distance.
        EXPECT_GT(alpha_at(card, 124, 24 + 120 + 8), alpha_at(card, 124, 24 - 8 - 1));
        EXPECT_GT(alpha_at(card, 124, 24 + 60), 150) << "the body";
        EXPECT_EQ(alpha_at(card, 0, 0), 0) << "the canvas corner lies beyond the shadow";
    }
}

TEST(SpriteBakers, TheGearIsDrawnSmallerAboutTheCentre) {
    BakerRig rig(test::kDarkTheme, 200);
    bake_named_icons(rig.baker);
    // Scale 2: 56 x 56 pixels, centre (28, 28). The gear's path spans 3.2 to 24.8 units; at 0.65
    // about the centre it spans 7 to 21.
    const test::Box gear = test::ink_box(*rig.sprite("icon/gear/n"));
    // The path reaches 7.02 units each way from the centre, so it spans pixels 13.96 to 42.04. At
    // full size it would start at 6.4, and scaled about the corner at 4.16, both outside the
    // tolerance of 3.
    EXPECT_NEAR(gear.y0, 2 * (14 - 10.8 * 0.65), 3.0);
    EXPECT_NEAR(gear.y1, 2 * (14 + 10.8 * 0.65), 3.0);
    EXPECT_NEAR(gear.x0, 2 * (14 - 10.8 * 0.65), 3.0);
    // "left" at full size: its path spans rows 9 to 19, widened by the round stroke.
    const test::Box left = test::ink_box(*rig.sprite("icon/left/n"));
    EXPECT_NEAR(left.y0, 2 * 9 - 2, 2.0);
    EXPECT_NEAR(left.y1, 2 * 19 + 2, 2.0);
    // The states take their colours.
    const Theme& t = rig.theme();
    const struct {
        const char* state;
        const Color* colour;
    } states[] = {{"n", &t.text}, {"on", &t.on_primary}, {"off", &t.text_faint}};
    for (const auto& s : states) {
        const Image& icon = *rig.sprite(std::string("icon/close/") + s.state);
        EXPECT_LT(test::colour_distance(test::colour_at(icon, 28, 28), *s.colour), 0.05) << s.state;
    }
}

// Two bounds are needed. The first allows a small distance from the expected colour, the second
// rules out a thumb in the accent. The second holds only while the test themes keep their primary
// well away from white or from the text colour.
TEST(SpriteBakers, TheSliderThumbIsWhiteOnLightAndNearTheTextOnDark) {
    for (const int theme : {test::kLightTheme, test::kDarkTheme}) {
        BakerRig rig(theme, 150);
        bake_thumbs(rig.baker);
        const Image& thumb = *rig.sprite("thumb/n");
        const Color centre = test::colour_at(thumb, thumb.width / 2, thumb.height / 2);
        const Theme& t = rig.theme();
        SCOPED_TRACE(t.light ? "light" : "dark");
        EXPECT_GT(centre.a, 0.99);
        const Color expected = t.light ? Color{1, 1, 1, 1} : mix(t.text, t.primary, 0.08);
        EXPECT_LT(test::colour_distance(centre, expected), 0.08);
        EXPECT_GT(test::colour_distance(centre, t.primary), 0.2) << "not the accent";
    }
}

// Three decimals, rounded, with a point. A small negative number that rounds to zero loses its
// sign, so -0.0004 gives "0.000" and not "-0.000".
TEST(SpriteBakers, NumberTextIsWhatTheTemplatesGet) {
    EXPECT_EQ(number_text(23.1), "23.100");
    EXPECT_EQ(number_text(-0.0004), "0.000");
    EXPECT_EQ(number_text(-1.5), "-1.500");
    EXPECT_EQ(number_text(51.33417), "51.334");
}

} // namespace
} // namespace velmorant::ui
