/*
 * Turns four chosen colours into the palette that widgets paint with. derive_theme first decides
 * whether the background counts as light or dark, builds the surfaces from that, then adjusts text
 * and accents against the panel, so the order of its assignments matters. The band and envelope
 * lookups start from the finished accents and check the colours they lighten or blend against the
 * well instead.
 */
#include "render/theme.h"
#include "render/color_alpha.h"

#include <cmath>

namespace velmorant::ui {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};

// 75 degrees: far enough round the hue circle to read as a third colour beside the second.
constexpr double kAutoTertiaryTurn = 1.3089969389957472;

// One step per group of three bands; negative steps darken. The first is 0, so bands 0 to 2 start
// from the plain accents.
constexpr double kBandSteps[6] = {0.0, 0.11, -0.12, 0.19, -0.06, 0.06};

constexpr Color byte_color(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}

constexpr ThemeSpec spec_of(Color background, Color primary, Color secondary, Color tertiary) {
    ThemeSpec spec;
    spec.background = background;
    spec.primary = primary;
    spec.secondary = secondary;
    spec.tertiary = tertiary;
    spec.auto_tertiary = false;
    return spec;
}

const BuiltinTheme kBuiltins[kBuiltinThemeCount] = {
    {"Velm Pink", spec_of(byte_color(0x0E, 0x0F, 0x16), byte_color(0xFF, 0x5C, 0x8A),
                          byte_color(0x4C, 0xD9, 0xF2), byte_color(0x9A, 0x80, 0xF2))},
    {"Night City", spec_of(byte_color(0x0A, 0x0B, 0x13), byte_color(0xFC, 0xEE, 0x0A),
                           byte_color(0x00, 0xF0, 0xFF), byte_color(0xFF, 0x2A, 0x6D))},
    {"Ice", spec_of(byte_color(0xE8, 0xEE, 0xF6), byte_color(0x25, 0x63, 0xEB), byte_color(0x0E, 0x93, 0x84),
                    byte_color(0x7C, 0x3A, 0xED))},
    {"Mono", spec_of(byte_color(0x10, 0x11, 0x13), byte_color(0xE6, 0xE8, 0xEC), byte_color(0x9A, 0xA4, 0xB2),
                     byte_color(0x6C, 0x76, 0x86))},
};

Color opaque(Color c) {
    c.a = 1.0;
    return c;
}

// Rotates the hue as an angle in Oklab's a/b plane, keeping lightness and chroma. A colour without
// chroma stays the same grey whatever the turn.
Color turned_hue(const Color& c, double radians) {
    const Oklab lab = to_oklab(c);
    const double chroma = std::hypot(lab.a, lab.b);
    const double hue = std::atan2(lab.b, lab.a) + radians;
    return from_oklab({lab.l, chroma * std::cos(hue), chroma * std::sin(hue)});
}

} // namespace

Theme derive_theme(const ThemeSpec& spec) {
    Theme t;
    t.spec = spec;
    t.background = opaque(spec.background);
    t.shine = kWhite;
    // Light means that black contrasts more with the background than white does; a tie counts as
    // dark.
    t.light = contrast(kBlack, t.background) > contrast(kWhite, t.background);
    t.panel = mix(t.background, kWhite, t.light ? 0.55 : 0.06);
    t.well = t.light ? mix(t.background, kWhite, 0.82) : mix(t.background, kBlack, 0.42);
    t.shadow = with_alpha(kBlack, t.light ? 0.16 : 0.48);
    t.text = t.light ? ensure_contrast(mix(kBlack, t.background, 0.1), t.panel, 7)
                     : ensure_contrast(mix(kWhite, t.background, 0.07), t.panel, 7);
    // Both weaker grades start from the already corrected text colour, so text has to be set
    // first.
    t.text_dim = ensure_contrast(mix(t.text, t.panel, 0.38), t.panel, 4.5);
    t.text_faint = ensure_contrast(mix(t.text, t.panel, 0.6), t.panel, 2.4);
    t.line = with_alpha(t.text, t.light ? 0.12 : 0.09);
    // The automatic accent turns the secondary as the user chose it, before its contrast
    // correction.
    const Color third = spec.auto_tertiary ? turned_hue(spec.secondary, kAutoTertiaryTurn) : spec.tertiary;
    t.primary = ensure_contrast(opaque(spec.primary), t.panel, 3);
    t.secondary = ensure_contrast(opaque(spec.secondary), t.panel, 3);
    t.tertiary = ensure_contrast(opaque(third), t.panel, 3);
    const Color dark = mix(kBlack, t.primary, 0.12);
    t.on_primary = contrast(dark, t.primary) >= contrast(kWhite, t.primary) ? dark : kWhite;
    return t;
}

Color Theme::band(int index) const {
    if (index < 0) index = 0;
    const Color* accents[3] = {&primary, &secondary, &tertiary};
    const Color& base = *accents[index % 3];
    // Band 7 takes accent 7 % 3 = 1, the secondary, with step 7 / 3 = 2, which is -0.12.
    return ensure_contrast(lighten(base, kBandSteps[(index / 3) % 6]), well, 2.2);
}

Color Theme::env_slot(int slot) const {
    // A C++ remainder keeps the sign, so -1 % 4 is -1; adding 4 and reducing again gives slot 3.
    switch (((slot % 4) + 4) % 4) {
    case 0:
        return primary;
    case 1:
        return secondary;
    case 2:
        return tertiary;
    default:
        return ensure_contrast(mix(primary, text, 0.55), well, 3);
    }
}

Color Theme::env(int envelope) const {
    return env_slot(env_slot_of(envelope));
}

int env_slot_of(int envelope) {
    if (envelope < 3) {
        constexpr int kFirst[3] = {1, 2, 0};
        return kFirst[envelope < 0 ? 0 : envelope];
    }
    // The envelope is at least 3 here, so the mask equals modulo 4: 3 gives 0, 6 gives 3, 7 gives
    // 0.
    return (envelope - 3) & 3;
}

const BuiltinTheme* builtin_themes() {
    return kBuiltins;
}

} // namespace velmorant::ui
