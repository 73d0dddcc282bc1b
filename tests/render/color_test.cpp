/*
 * Checks the colour maths step by step: hex text in and out, contrast, Oklab, HSV, mixing, and the
 * repair of colours that lack contrast. Later tests read their inputs through parse_hex and often
 * judge results through to_hex, so when the hex tests fail, look there first. Three strengths of
 * comparison are used: bit equality where a colour must come back untouched, hex text where
 * rounding to a byte is the contract, and a tolerance where a conversion goes through floating
 * point.
 */
#include "render/color.h"
#include "render/theme_spec.h"

#include "tests/render/color_checks.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace velmorant::ui {
namespace {

using test::hex;
using test::kBlack;
using test::kWhite;
using test::same_bits;

TEST(ParseHex, AcceptsSixDigitsWithOrWithoutHash) {
    const struct {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"#0E0F16", 14, 15, 22},   {"0e0f16", 14, 15, 22}, {"#aBcDeF", 0xab, 0xcd, 0xef},
        {"FFFFFF", 255, 255, 255}, {"#000000", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The start values match none of the expected ones, so a channel or alpha the parser
        // forgot to write shows up.
        Color out{0.5, 0.5, 0.5, 0.25};
        ASSERT_TRUE(parse_hex(c.text, &out)) << c.text;
        // Exact equality is meant: a channel is the byte divided by 255 in double precision, with
        // no tolerance.
        EXPECT_EQ(out.r, c.r / 255.0) << c.text;
        EXPECT_EQ(out.g, c.g / 255.0) << c.text;
        EXPECT_EQ(out.b, c.b / 255.0) << c.text;
        EXPECT_EQ(out.a, 1.0) << c.text;
    }
}

TEST(ParseHex, RejectsEverythingElseAndLeavesTheColour) {
    // Wrong lengths, stray spaces, a second hash and non-hex characters. "0x0E0F" and "#-E0F16"
    // have the right number of characters but hold a prefix or a sign that a lenient number parser
    // could accept.
    for (const char* text : {"", "#", "#0E0F1", "0E0F1", "#0E0F16A", "0E0F16A", " #0E0F16", "#0E0F16 ",
                             "#0E0G16", "##0E0F1", "0x0E0F", "#-E0F16"}) {
        // In "#0E0G16" the red pair is valid and the green one is not, so a parser that stores
        // channels while reading would already have changed the colour.
        const Color before{0.1, 0.2, 0.3, 0.4};
        Color out = before;
        EXPECT_FALSE(parse_hex(text, &out)) << '"' << text << '"';
        EXPECT_TRUE(same_bits(out, before)) << '"' << text << '"';
    }
}

TEST(ToHex, ClampsRoundsAndIgnoresAlpha) {
    const struct {
        Color c;
        const char* text;
    } cases[] = {
        {{1.2, -0.1, 0.5, 0.3}, "#FF0080"}, // 127.5 rounds away from zero
        {{0, 0, 0, 0}, "#000000"},
        {{1, 1, 1, 1}, "#FFFFFF"},
        {{14 / 255.0, 15 / 255.0, 22 / 255.0, 1}, "#0E0F16"},
        {{0.5 / 255, 1.49 / 255, 254.5 / 255, 1}, "#0101FF"},
    };
    // The last row sits on the rounding edges: 0.5 goes up to 01, 1.49 down to 01 and 254.5 up to
    // FF.
    for (const auto& c : cases) EXPECT_EQ(to_hex(c.c), c.text);
}

TEST(ToHex, RoundTripsEveryByte) {
    for (int v = 0; v < 256; ++v) {
        char text[8];
        // Green runs backwards and blue steps by 7, which is odd, so each channel meets all 256
        // bytes in a different order. For v = 100 the text is #649BBC.
        std::snprintf(text, sizeof text, "#%02X%02X%02X", v, 255 - v, (v * 7) & 255);
        EXPECT_EQ(to_hex(hex(text)), text);
    }
}

TEST(Contrast, FollowsTheWcagScale) {
    // 1.05 / 0.05 is 21 but for rounding, hence the comparison within a few units in the last
    // place. Equal colours divide a number by itself and must give exactly 1.
    EXPECT_DOUBLE_EQ(contrast(kWhite, kBlack), 21.0);
    EXPECT_EQ(contrast(hex("#FF5C8A"), hex("#FF5C8A")), 1.0);
    const Color x = hex("#4CD9F2"), y = hex("#0E0F16");
    EXPECT_EQ(contrast(x, y), contrast(y, x));
    EXPECT_DOUBLE_EQ(luminance(kWhite), 1.0);
    EXPECT_EQ(luminance(kBlack), 0.0);
    // The WCAG reference value of sRGB mid grey #777777 against white is 4.48:1.
    EXPECT_NEAR(contrast(hex("#777777"), kWhite), 4.48, 0.005);
}

TEST(Oklab, MatchesPublishedValues) {
    const Oklab white = to_oklab(kWhite);
    EXPECT_NEAR(white.l, 1.0, 1e-6);
    EXPECT_NEAR(white.a, 0.0, 1e-6);
    EXPECT_NEAR(white.b, 0.0, 1e-6);
    const Oklab red = to_oklab({1, 0, 0, 1});
    EXPECT_NEAR(red.l, 0.627955, 1e-5);
    EXPECT_NEAR(red.a, 0.224863, 1e-5);
    EXPECT_NEAR(red.b, 0.125846, 1e-5);
    const Oklab blue = to_oklab({0, 0, 1, 1});
    EXPECT_NEAR(blue.l, 0.452014, 1e-5);
    EXPECT_NEAR(blue.a, -0.032457, 1e-5);
    EXPECT_NEAR(blue.b, -0.311528, 1e-5);
}

TEST(Oklab, RoundTripsAndClamps) {
    for (const char* text : {"#0E0F16", "#FF5C8A", "#4CD9F2", "#9A80F2", "#E8EEF6", "#2563EB"}) {
        const Color c = hex(text);
        const Color back = from_oklab(to_oklab(c));
        EXPECT_NEAR(back.r, c.r, 1e-6) << text;
        EXPECT_NEAR(back.g, c.g, 1e-6) << text;
        EXPECT_NEAR(back.b, c.b, 1e-6) << text;
    }
    // This point lies outside sRGB: in linear light green comes to about -0.27 and blue to about
    // 1.53, so the conversion has to clamp.
    const Color out = from_oklab({0.5, 0.4, -0.4});
    for (double channel : {out.r, out.g, out.b}) {
        EXPECT_GE(channel, 0.0);
        EXPECT_LE(channel, 1.0);
    }
}

// Hue and chroma are kept, so only a grey reaches pure white or black at the ends.
TEST(Lighten, ReachesWhiteAndBlackKeepingAlpha) {
    const Color c{0.3, 0.3, 0.3, 0.4};
    // The second argument is added to Oklab lightness, so a step of 1 in either direction
    // overshoots from any grey and the result has to stop at the end of the range.
    const Color up = lighten(c, 1.0), down = lighten(c, -1.0);
    EXPECT_EQ(to_hex(up), "#FFFFFF");
    EXPECT_EQ(up.a, 0.4);
    EXPECT_EQ(to_hex(down), "#000000");
    EXPECT_EQ(down.a, 0.4);
    // A small step keeps the accent inside sRGB. If a channel were clamped, a and b would shift
    // and the checks below would fail.
    const Color accent = hex("#FF5C8A");
    const Oklab before = to_oklab(accent), after = to_oklab(lighten(accent, -0.12));
    EXPECT_NEAR(after.l, before.l - 0.12, 1e-6);
    EXPECT_NEAR(after.a, before.a, 1e-6);
    EXPECT_NEAR(after.b, before.b, 1e-6);
}

// The default and "Ice" palettes, as hex, derived with the rules the theme uses: a chain of mix,
// contrast and ensure_contrast whose published results are independent oracles.
TEST(ColourMaths, ReproduceTheBuiltInPalettes) {
    const ThemeSpec dark;
    // Red goes from 14 to 14 + 0.06 * 241 = 28.46, printed as 1C. The unrounded colour is what the
    // later steps use.
    const Color panel = mix(dark.background, kWhite, 0.06);
    const Color well = mix(dark.background, kBlack, 0.42);
    const Color text = ensure_contrast(mix(kWhite, dark.background, 0.07), panel, 7);
    EXPECT_EQ(to_hex(panel), "#1C1D24");
    EXPECT_EQ(to_hex(well), "#08090D");
    EXPECT_EQ(to_hex(text), "#EEEEEF");
    // Text red 238.13 moved 38% towards panel red 28.46 gives 158.46, or 9E. The mix already
    // reaches 4.5, so ensure_contrast leaves it as it is.
    EXPECT_EQ(to_hex(ensure_contrast(mix(text, panel, 0.38), panel, 4.5)), "#9E9FA2");
    EXPECT_EQ(to_hex(ensure_contrast(mix(text, panel, 0.6), panel, 2.4)), "#707175");
    for (const Color& accent : {dark.primary, dark.secondary, dark.tertiary})
        EXPECT_TRUE(same_bits(ensure_contrast(accent, panel, 3), accent));
    // Ink for use on the accent: black with 12% of the accent in it. Here it contrasts at least as
    // well as white, while for the Ice primary below white wins.
    const Color on_primary = mix(kBlack, dark.primary, 0.12);
    EXPECT_EQ(to_hex(on_primary), "#1F0B11");
    EXPECT_GE(contrast(on_primary, dark.primary), contrast(kWhite, dark.primary));

    const Color ice = hex("#E8EEF6"), ice_primary = hex("#2563EB");
    const Color ice_panel = mix(ice, kWhite, 0.55);
    const Color ice_text = ensure_contrast(mix(kBlack, ice, 0.1), ice_panel, 7);
    // Black contrasts more with this background than white does, which is why the Ice text starts
    // from black.
    EXPECT_GT(contrast(kBlack, ice), contrast(kWhite, ice));
    EXPECT_EQ(to_hex(ice_panel), "#F5F7FB");
    EXPECT_EQ(to_hex(mix(ice, kWhite, 0.82)), "#FBFCFD");
    EXPECT_EQ(to_hex(ice_text), "#171819");
    EXPECT_EQ(to_hex(ensure_contrast(mix(ice_text, ice_panel, 0.38), ice_panel, 4.5)), "#6B6D6F");
    EXPECT_EQ(to_hex(ensure_contrast(mix(ice_text, ice_panel, 0.6), ice_panel, 2.4)), "#9C9EA0");
    EXPECT_LT(contrast(mix(kBlack, ice_primary, 0.12), ice_primary), contrast(kWhite, ice_primary));
}

TEST(EnsureContrast, KeepsAGoodColourBitForBit) {
    const Color translucent{0.9, 0.1, 0.2, 0.37};
    // The contrast is about 4.5, well above 3, so the input itself must come back, alpha included.
    // A trip through Oklab could disturb the last bits.
    EXPECT_TRUE(same_bits(ensure_contrast(translucent, kBlack, 3), translucent));
}

TEST(EnsureContrast, MovesTowardsTheStrongerEnd) {
    // Grey with contrast against black and white a hair either side of equal.
    const struct {
        Color against;
        bool to_white;
    } cases[] = {
        {{0.455, 0.455, 0.455, 1}, true}, {{0.47, 0.47, 0.47, 1}, false}, {kBlack, true}, {kWhite, false}};
    // The two greys leave one way out each. Against 0.455 white reaches about 4.67 and black 4.49;
    // against 0.47 black reaches about 4.75 and white 4.42. A move to the wrong end could not meet
    // 4.5.
    for (const auto& c : cases) {
        Color start = mix(c.against, {1, 0, 0, 1}, 0.15);
        start.a = 0.6;
        ASSERT_LT(contrast(start, c.against), 4.5);
        // Guards the table itself: the expected direction must agree with contrast(), and a tie
        // counts as white.
        ASSERT_EQ(contrast(kBlack, c.against) <= contrast(kWhite, c.against), c.to_white);
        const Color fixed = ensure_contrast(start, c.against, 4.5);
        EXPECT_GE(contrast(fixed, c.against), 4.5);
        EXPECT_EQ(fixed.a, 0.6);
        if (c.to_white)
            EXPECT_GT(to_oklab(fixed).l, to_oklab(start).l);
        else
            EXPECT_LT(to_oklab(fixed).l, to_oklab(start).l);
    }
}

TEST(EnsureContrast, KeepsHueThroughSmallRepairs) {
    const Color accent = hex("#2563EB");
    const Color fixed = ensure_contrast(accent, hex("#1C1D24"), 4.5);
    EXPECT_GE(contrast(fixed, hex("#1C1D24")), 4.5);
    const Hsv before = to_hsv(accent), after = to_hsv(fixed);
    // Hue is a fraction of a turn, so 0.03 is about 11 degrees. The saturation floor rules out a
    // repair that simply fades to grey or white.
    EXPECT_NEAR(after.h, before.h, 0.03);
    EXPECT_GT(after.s, 0.3);
}

TEST(EnsureContrast, UnreachableMinimumEndsAtWhiteOrBlack) {
    const Color c{0.4, 0.5, 0.6, 0.5};
    // No pair of colours exceeds 21:1, so 22 cannot be met. The search must still end, at the
    // stronger extreme and with alpha kept.
    const Color on_dark = ensure_contrast(c, hex("#0E0F16"), 22);
    EXPECT_EQ(to_hex(on_dark), "#FFFFFF");
    EXPECT_EQ(on_dark.a, 0.5);
    EXPECT_EQ(to_hex(ensure_contrast(c, hex("#E8EEF6"), 22)), "#000000");
}

TEST(Hsv, ConvertsKnownColours) {
    const struct {
        Color c;
        double h, s, v;
    } cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},          {{0, 0, 0, 1}, 0, 0, 0},           {{1, 0, 1, 1}, 5.0 / 6, 1, 1},
        {{0, 1, 0, 1}, 1.0 / 3, 1, 1},    {{0, 0, 1, 1}, 2.0 / 3, 1, 1},     {{0.5, 0.5, 0.5, 1}, 0, 0, 0.5},
        {{1, 0.5, 0, 1}, 1.0 / 12, 1, 1}, {{1, 0, 0.5, 1}, 11.0 / 12, 1, 1},
    };
    // Hue counts turns, so magenta is 5/6. Greys have no hue and must give 0 rather than divide by
    // a zero spread. {1, 0, 0.5} gives -1/12 before wrapping and so 11/12.
    for (const auto& c : cases) {
        const Hsv hsv = to_hsv(c.c);
        EXPECT_NEAR(hsv.h, c.h, 1e-12) << to_hex(c.c);
        EXPECT_NEAR(hsv.s, c.s, 1e-12) << to_hex(c.c);
        EXPECT_NEAR(hsv.v, c.v, 1e-12) << to_hex(c.c);
    }
}

TEST(Hsv, OutOfRangeInputsFoldBack) {
    // Compares by value, not by bits, so that 0.0 and -0.0 count as equal.
    const auto same = [](const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    // A hue outside the range gives the colour of hue 0 and does not wrap: 1.3 is not 0.3.
    // Saturation and value are clamped to 0 and 1.
    const Color at_zero = from_hsv({0, 0.8, 0.9});
    EXPECT_TRUE(same(from_hsv({1, 0.8, 0.9}), at_zero));
    EXPECT_TRUE(same(from_hsv({-0.2, 0.8, 0.9}), at_zero));
    EXPECT_TRUE(same(from_hsv({1.3, 0.8, 0.9}), at_zero));
    EXPECT_TRUE(same(from_hsv({0.4, 2, 0.9}), from_hsv({0.4, 1, 0.9})));
    EXPECT_TRUE(same(from_hsv({0.4, 0.5, -1}), from_hsv({0.4, 0.5, 0})));
    EXPECT_EQ(to_hex(from_hsv({2.0 / 3, 1, 1})), "#0000FF");
}

TEST(Hsv, RoundTripsInRangeColours) {
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            for (int k = 0; k <= 10; ++k) {
                const Color c{i / 10.0, j / 10.0, k / 10.0, 0.3};
                const Color back = from_hsv(to_hsv(c));
                EXPECT_NEAR(back.r, c.r, 1e-12);
                EXPECT_NEAR(back.g, c.g, 1e-12);
                EXPECT_NEAR(back.b, c.b, 1e-12);
                // Hsv carries no alpha, so the 0.3 put in is lost and the result is opaque.
                EXPECT_EQ(back.a, 1.0);
            }
}

TEST(Mix, ExtrapolatesEveryChannelIncludingAlpha) {
    const Color x{0.2, 0.4, 0.6, 1.0}, y{0.4, 0.2, 0.6, 0.0};
    // A factor of 2 gives x + 2 * (y - x): red 0.2 + 0.4 = 0.6, alpha 1 - 2 = -1. Nothing is
    // clamped, so a caller going past 1 can get values outside the range.
    const Color half = mix(x, y, 0.5), beyond = mix(x, y, 2.0);
    EXPECT_DOUBLE_EQ(half.r, 0.3);
    EXPECT_DOUBLE_EQ(half.a, 0.5);
    EXPECT_DOUBLE_EQ(beyond.r, 0.6);
    EXPECT_DOUBLE_EQ(beyond.g, 0.0);
    EXPECT_DOUBLE_EQ(beyond.a, -1.0);
}

TEST(ThemeSpecDefaults, AreTheFirstBuiltInTheme) {
    // The palette test above starts from these same defaults, so changing one of them also changes
    // the hex values expected there.
    const ThemeSpec theme;
    EXPECT_EQ(to_hex(theme.background), "#0E0F16");
    EXPECT_EQ(to_hex(theme.primary), "#FF5C8A");
    EXPECT_EQ(to_hex(theme.secondary), "#4CD9F2");
    EXPECT_EQ(to_hex(theme.tertiary), "#9A80F2");
    EXPECT_FALSE(theme.auto_tertiary);
    EXPECT_EQ(Color{}.a, 1.0);
}

} // namespace
} // namespace velmorant::ui
