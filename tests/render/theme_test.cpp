/*
 * Checks the step from a four-colour ThemeSpec to the full Theme that derive_theme returns. Fixed
 * tables pin the built-in specs and the palettes derived from them, while a seeded random sweep
 * checks the contrast minimums on thousands of specs. The last tests cover how band and envelope
 * indices outside the normal range are mapped. Expected colours are compared by exact bits where a
 * value should pass through or be recomputed identically, and by hex text where rounding to 8 bits
 * is acceptable.
 */
#include "render/theme.h"

#include "tests/render/color_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::hex;
using test::kBlack;
using test::kWhite;
using test::same_bits;

// Looks a built-in spec up by name. An unknown name records a non-fatal failure and yields the
// first theme, so the caller still gets a valid reference and the test goes on to report as
// failed.
const ThemeSpec& builtin(const char* name) {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (std::string(builtin_themes()[i].name) == name) return builtin_themes()[i].spec;
    ADD_FAILURE() << "no built-in theme " << name;
    return builtin_themes()[0].spec;
}

TEST(Theme, DefaultConstructedHoldsTheDefaultSpecAndOpaqueBlack) {
    const Theme t;
    EXPECT_TRUE(same_bits(t.spec.background, ThemeSpec{}.background));
    EXPECT_TRUE(same_bits(t.spec.tertiary, ThemeSpec{}.tertiary));
    EXPECT_FALSE(t.light);
    // The initializer list holds pointers so that the colours are checked in place, inside t.
    for (const Color* c : {&t.background, &t.panel, &t.well, &t.text, &t.text_dim, &t.text_faint, &t.line,
                           &t.shine, &t.shadow, &t.primary, &t.secondary, &t.tertiary, &t.on_primary})
        EXPECT_TRUE(same_bits(*c, kBlack));
}

TEST(BuiltinThemes, FourFixedThemesTheFirstIsTheDefault) {
    const struct {
        const char* name;
        const char* background;
        const char* primary;
        const char* secondary;
        const char* tertiary;
    } expected[kBuiltinThemeCount] = {
        {"Velm Pink", "#0E0F16", "#FF5C8A", "#4CD9F2", "#9A80F2"},
        {"Night City", "#0A0B13", "#FCEE0A", "#00F0FF", "#FF2A6D"},
        {"Ice", "#E8EEF6", "#2563EB", "#0E9384", "#7C3AED"},
        {"Mono", "#101113", "#E6E8EC", "#9AA4B2", "#6C7686"},
    };
    // The table is sized by kBuiltinThemeCount, so a larger count would leave null strings in its
    // last rows. Add a row here whenever a theme is added.
    for (int i = 0; i < kBuiltinThemeCount; ++i) {
        const BuiltinTheme& b = builtin_themes()[i];
        EXPECT_STREQ(b.name, expected[i].name);
        EXPECT_TRUE(same_bits(b.spec.background, hex(expected[i].background))) << b.name;
        EXPECT_TRUE(same_bits(b.spec.primary, hex(expected[i].primary))) << b.name;
        EXPECT_TRUE(same_bits(b.spec.secondary, hex(expected[i].secondary))) << b.name;
        EXPECT_TRUE(same_bits(b.spec.tertiary, hex(expected[i].tertiary))) << b.name;
        EXPECT_FALSE(b.spec.auto_tertiary) << b.name;
    }
    // A default ThemeSpec and the first built-in must stay the same four colours, since they are
    // defined to be interchangeable.
    const ThemeSpec defaults;
    EXPECT_TRUE(same_bits(builtin_themes()[0].spec.background, defaults.background));
    EXPECT_TRUE(same_bits(builtin_themes()[0].spec.primary, defaults.primary));
    EXPECT_TRUE(same_bits(builtin_themes()[0].spec.secondary, defaults.secondary));
    EXPECT_TRUE(same_bits(builtin_themes()[0].spec.tertiary, defaults.tertiary));
    EXPECT_EQ(kScales[0], 100);
    EXPECT_EQ(kScales[1], 125);
    EXPECT_EQ(kScales[2], 150);
}

TEST(DeriveTheme, PalettesOfTheDefaultAndIce) {
    const struct {
        const char* name;
        ThemeSpec spec;
        bool light;
        const char *panel, *well, *text, *text_dim, *text_faint, *primary, *secondary, *tertiary, *on_primary;
    } cases[] = {
        {"default", ThemeSpec{}, false, "#1C1D24", "#08090D", "#EEEEEF", "#9E9FA2", "#707175", "#FF5C8A",
         "#4CD9F2", "#9A80F2", "#1F0B11"},
        {"Ice", builtin("Ice"), true, "#F5F7FB", "#FBFCFD", "#171819", "#6B6D6F", "#9C9EA0", "#2563EB",
         "#0E9384", "#7C3AED", "#FFFFFF"},
    };
    // Derived colours are compared as hex because the tables hold 8-bit values, while the Theme
    // itself keeps doubles.
    for (const auto& c : cases) {
        const Theme t = derive_theme(c.spec);
        EXPECT_EQ(t.light, c.light) << c.name;
        EXPECT_EQ(to_hex(t.background), to_hex(c.spec.background)) << c.name;
        EXPECT_EQ(to_hex(t.panel), c.panel) << c.name;
        EXPECT_EQ(to_hex(t.well), c.well) << c.name;
        EXPECT_EQ(to_hex(t.text), c.text) << c.name;
        EXPECT_EQ(to_hex(t.text_dim), c.text_dim) << c.name;
        EXPECT_EQ(to_hex(t.text_faint), c.text_faint) << c.name;
        EXPECT_EQ(to_hex(t.primary), c.primary) << c.name;
        EXPECT_EQ(to_hex(t.secondary), c.secondary) << c.name;
        EXPECT_EQ(to_hex(t.tertiary), c.tertiary) << c.name;
        EXPECT_EQ(to_hex(t.on_primary), c.on_primary) << c.name;
        EXPECT_TRUE(same_bits(t.shine, kWhite)) << c.name;
        // The line is the text colour at low alpha. This comparison holds because to_hex gives
        // only red, green and blue.
        EXPECT_EQ(to_hex(t.line), c.text) << c.name;
    }
}

TEST(DeriveTheme, LightnessShadowAndLineOfEveryBuiltin) {
    const struct {
        const char* name;
        bool light;
        double shadow_a;
        double line_a;
    } cases[] = {
        {"Velm Pink", false, 0.48, 0.09},
        {"Night City", false, 0.48, 0.09},
        {"Ice", true, 0.16, 0.12},
        {"Mono", false, 0.48, 0.09},
    };
    for (const auto& c : cases) {
        const Theme t = derive_theme(builtin(c.name));
        EXPECT_EQ(t.light, c.light) << c.name;
        // Exact equality is intended: the alphas are expected to be these very constants, not
        // results of a calculation.
        EXPECT_EQ(t.shadow.a, c.shadow_a) << c.name;
        EXPECT_EQ(to_hex(t.shadow), "#000000") << c.name;
        EXPECT_EQ(t.line.a, c.line_a) << c.name;
        EXPECT_EQ(t.line.r, t.text.r) << c.name;
        EXPECT_EQ(t.line.g, t.text.g) << c.name;
        EXPECT_EQ(t.line.b, t.text.b) << c.name;
    }
}

TEST(DeriveTheme, AutomaticTertiaryIgnoresTheGivenOneAndKeepsTheSpec) {
    ThemeSpec a;
    a.auto_tertiary = true;
    // b differs from a in its tertiary alone, so a difference between the two derived tertiaries
    // could only come from the value that should be ignored.
    ThemeSpec b = a;
    b.tertiary = hex("#00FF00");
    const Theme ta = derive_theme(a), tb = derive_theme(b);
    EXPECT_TRUE(same_bits(ta.tertiary, tb.tertiary));
    // The given tertiary is still kept in the spec, so it is there if the automatic choice is
    // switched off again.
    EXPECT_TRUE(same_bits(tb.spec.tertiary, hex("#00FF00")));
    EXPECT_NE(to_hex(ta.tertiary), to_hex(a.tertiary));
    // The turn keeps the secondary's lightness and chroma.
    const Oklab s = to_oklab(a.secondary), t = to_oklab(ta.tertiary);
    EXPECT_NEAR(t.l, s.l, 0.02);
    // The length of (a, b) is the chroma in Oklab, and a turn of the hue leaves it unchanged. The
    // tolerance allows for small changes in the result.
    EXPECT_NEAR(std::hypot(t.a, t.b), std::hypot(s.a, s.b), 0.03);
}

TEST(DeriveTheme, OnPrimaryIsDarkOnBrightAccentsAndWhiteOnDarkOnes) {
    ThemeSpec bright;
    bright.primary = kWhite;
    // The dark label is black with 12% of the primary mixed in. For the default primary #FF5C8A,
    // red gives 255 * 0.12 = 30.6, rounded to 31, which is the 1F of #1F0B11 in the palette table.
    EXPECT_TRUE(same_bits(derive_theme(bright).on_primary, mix(kBlack, kWhite, 0.12)));
    ThemeSpec ice = builtin("Ice");
    ice.primary = hex("#102080");
    EXPECT_TRUE(same_bits(derive_theme(ice).on_primary, kWhite));
}

// The grey whose contrast with black and white is as equal as doubles allow, on the dark side.
Color tied_grey() {
    // Bisection. Greys at lo never favour black, greys at hi do once hi has moved, so the tie
    // stays between them. Long before 200 halvings lo and hi are neighbouring doubles and mid
    // rounds to one of them, which makes the remaining rounds harmless. Returning lo gives the
    // last grey on the dark side.
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        const Color g{mid, mid, mid, 1};
        (contrast(kBlack, g) > contrast(kWhite, g) ? hi : lo) = mid;
    }
    return {lo, lo, lo, 1};
}

TEST(DeriveTheme, MidGreyTieIsDark) {
    const Color grey = tied_grey();
    EXPECT_NEAR(contrast(kBlack, grey), contrast(kWhite, grey), 1e-9);
    ThemeSpec spec;
    spec.background = grey;
    // A background counts as light only when black has clearly the higher contrast, so a tie must
    // come out dark.
    EXPECT_FALSE(derive_theme(spec).light);
}

// `c` meets the minimum against `against`, or no lightness step could, and it is the better of
// white and black.
void expect_contrast(const Color& c, const Color& against, double minimum, const std::string& what) {
    const double got = contrast(c, against);
    // The normal case ends here. What follows is for backgrounds on which the minimum cannot be
    // reached.
    if (got >= minimum) return;
    const double white = contrast(kWhite, against), black = contrast(kBlack, against);
    const Color& best = black > white ? kBlack : kWhite;
    // If white or black would have met the minimum, falling short is a failure. Otherwise the
    // colour must have been pushed all the way to the better of the two, and a tie between them
    // goes to white.
    EXPECT_LT(std::max(white, black), minimum) << what << " reaches only " << got;
    EXPECT_NEAR(c.r, best.r, 1e-9) << what;
    EXPECT_NEAR(c.g, best.g, 1e-9) << what;
    EXPECT_NEAR(c.b, best.b, 1e-9) << what;
}

TEST(DeriveTheme, EveryTextAccentAndBandMeetsItsContrast) {
    // The fixed seed repeats the same specs on each run with a given standard library, so a
    // reported spec number can be looked up again.
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Alpha is random too, which gives the check for opaque accents further down something to
    // prove.
    auto random_color = [&] { return Color{unit(rng), unit(rng), unit(rng), unit(rng)}; };
    std::vector<ThemeSpec> specs;
    for (int i = 0; i < 3000; ++i) {
        ThemeSpec s;
        s.background = random_color();
        s.primary = random_color();
        s.secondary = random_color();
        s.tertiary = random_color();
        // One spec in four takes the automatic tertiary, so that path goes through the same
        // minimums.
        s.auto_tertiary = i % 4 == 0;
        specs.push_back(s);
    }
    for (const ThemeSpec& builtin_spec : {builtin("Velm Pink"), builtin("Ice")}) {
        ThemeSpec s = builtin_spec; // every accent equal to the panel colour
        const Color panel = derive_theme(s).panel;
        // An accent equal to the panel starts with no contrast at all and has to be moved the
        // whole way.
        s.primary = s.secondary = s.tertiary = panel;
        specs.push_back(s);
    }
    // On the tied grey neither black nor white has an advantage, which makes it the hardest
    // background. The appended specs are numbered 3000 Velm Pink, 3001 Ice, 3002 this grey with
    // default accents and 3003 this grey with panel-coloured accents.
    ThemeSpec grey;
    grey.background = tied_grey();
    specs.push_back(grey);
    grey.primary = grey.secondary = grey.tertiary = derive_theme(grey).panel;
    specs.push_back(grey);

    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Theme t = derive_theme(specs[i]);
        const std::string id = "spec " + std::to_string(i) + " background " + to_hex(specs[i].background);
        expect_contrast(t.text, t.panel, 7, id + " text");
        expect_contrast(t.text_dim, t.panel, 4.5, id + " text_dim");
        expect_contrast(t.text_faint, t.panel, 2.4, id + " text_faint");
        expect_contrast(t.primary, t.panel, 3, id + " primary");
        expect_contrast(t.secondary, t.panel, 3, id + " secondary");
        expect_contrast(t.tertiary, t.panel, 3, id + " tertiary");
        // Accents come out opaque even when the spec gave them a random alpha.
        for (const Color* accent : {&t.primary, &t.secondary, &t.tertiary}) EXPECT_EQ(accent->a, 1.0) << id;
        for (int band = 0; band < 18; ++band)
            expect_contrast(t.band(band), t.well, 2.2, id + " band " + std::to_string(band));
        // Slots 0..2 are the accents, so only the blended slot 3 needs its own check against the
        // well.
        expect_contrast(t.env_slot(3), t.well, 3, id + " envelope slot 3");
        // Stops after the first bad spec, whose id is in the message, instead of repeating similar
        // failures thousands of times.
        if (HasFailure()) break;
    }
}

TEST(ThemeBands, RepeatEvery18AndStepTheAccents) {
    const Theme t = derive_theme(ThemeSpec{});
    const Color lighter = ensure_contrast(lighten(t.primary, 0.11), t.well, 2.2);
    // The rows fit accent i % 3 with lightness step i / 3: band 16 is the secondary at step 5,
    // which is +0.06. Indices from 18 up wrap round, but negative ones count as band 0, so -1 is
    // not band 17.
    const struct {
        int index;
        Color expected;
    } cases[] = {
        {18, t.band(0)},
        {36, t.band(0)},
        {3, lighter},
        {21, lighter},
        {6, ensure_contrast(lighten(t.primary, -0.12), t.well, 2.2)},
        {16, ensure_contrast(lighten(t.secondary, 0.06), t.well, 2.2)},
        {-1, t.band(0)},
        {-40, t.band(0)},
    };
    for (const auto& c : cases) EXPECT_TRUE(same_bits(t.band(c.index), c.expected)) << c.index;
    // Bands 0..2 are the accents themselves, up to the lightness round trip.
    EXPECT_EQ(to_hex(t.band(0)), to_hex(t.primary));
    EXPECT_EQ(to_hex(t.band(1)), to_hex(t.secondary));
    EXPECT_EQ(to_hex(t.band(2)), to_hex(t.tertiary));
    EXPECT_GE(contrast(t.band(3), t.well), 2.2);
    EXPECT_NE(to_hex(t.band(3)), to_hex(t.band(0)));
}

TEST(ThemeEnvelopes, SlotsOfEveryIndex) {
    const struct {
        int envelope;
        int slot;
    } cases[] = {{-5, 1}, {-1, 1}, {0, 1}, {1, 2}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 0}};
    for (const auto& c : cases) EXPECT_EQ(env_slot_of(c.envelope), c.slot) << c.envelope;

    const Theme t = derive_theme(ThemeSpec{});
    // Slot 3 has no accent of its own: it is a mix of primary and text, corrected to a contrast of
    // 3 on the well.
    const Color blend = ensure_contrast(mix(t.primary, t.text, 0.55), t.well, 3);
    EXPECT_TRUE(same_bits(t.env(0), t.secondary));
    EXPECT_TRUE(same_bits(t.env(2), t.primary));
    EXPECT_TRUE(same_bits(t.env(6), blend));
    // env_slot takes a slot and wraps it by four, also below zero: -1 is slot 3, -4 is slot 0 and
    // 6 is slot 2. This differs from env, which maps an envelope number to a slot first.
    EXPECT_TRUE(same_bits(t.env_slot(-1), blend));
    EXPECT_TRUE(same_bits(t.env_slot(-4), t.primary));
    EXPECT_TRUE(same_bits(t.env_slot(6), t.tertiary));
}

} // namespace
} // namespace velmorant::ui
