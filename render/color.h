// Colours in straight-alpha sRGB and the colour maths of the theme and the colour picker: hex text,
// blending, WCAG luminance and contrast, OKLab lightness changes, contrast repair and HSV.
// Pure functions; only to_hex allocates. Safe from any thread.
#pragma once

#include <string>

namespace velmorant::ui {

// sRGB-encoded channels nominally 0..1, alpha straight (not premultiplied). Nothing clamps on
// construction; the conversions clamp where they say so.
struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
};

// Hue as a fraction of a turn (0 red, 1/3 green, 2/3 blue); saturation and value 0..1.
struct Hsv {
    double h = 0.0;
    double s = 0.0;
    double v = 0.0;
};

// Lightness l (0 black, 1 white) and the two opponent axes a and b.
struct Oklab {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

Oklab to_oklab(const Color& c);
// Channels clamped to 0..1; alpha is left at 1 for the caller to set.
Color from_oklab(const Oklab& lab);

// Exactly six hex digits, optionally after one '#'. On false `out` is untouched.
bool parse_hex(const std::string& text, Color* out);
// "#RRGGBB" in upper case; channels clamped to 0..1, alpha never written.
std::string to_hex(const Color& c);

// Every channel, alpha included, moves from x towards y; t is not clamped.
Color mix(const Color& x, const Color& y, double t);
// WCAG 2 relative luminance, alpha ignored.
double luminance(const Color& c);
// WCAG contrast ratio 1..21, symmetric.
double contrast(const Color& x, const Color& y);
// Adds `amount` to the OKLab lightness (clamped to 0..1), keeping hue, chroma and alpha.
Color lighten(const Color& c, double amount);
// `c` itself when it already contrasts enough with `against`; otherwise the first of 50 steps
// towards white or black (whichever contrasts more, white on a tie) that does, fading chroma as it goes.
Color ensure_contrast(const Color& c, const Color& against, double minimum);

Hsv to_hsv(const Color& c);
Color from_hsv(const Hsv& hsv);

} // namespace velmorant::ui
