/*
 * Converts colours between encoded sRGB, linear light, OKLab, HSV and hex text, and builds the
 * contrast repair on those conversions. Channels are decoded to linear light before any luminance
 * or OKLab arithmetic and encoded again on the way back, where out-of-range results are clamped.
 * The OKLab and HSV forms carry no alpha, so a caller that needs it must copy it over after
 * converting back.
 */
#include "render/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmorant::ui {
namespace {

double srgb_decode(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Clamping comes first because OKLab edits can leave the sRGB gamut, and a negative base would
// make the power NaN.
double srgb_encode(double x) {
    if (x < 0.0) return 0.0;
    if (x > 1.0) return 1.0;
    if (x <= 0.0031308) return 12.92 * x;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hex_byte(double c) {
    if (c < 0.0) return 0;
    if (c > 1.0) return 255;
    return static_cast<int>(std::lround(c * 255.0));
}

} // namespace

Oklab to_oklab(const Color& c) {
    const double r = srgb_decode(c.r), g = srgb_decode(c.g), b = srgb_decode(c.b);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Cubing undoes the cube roots taken in to_oklab. Each channel is clamped on its own, so a colour
// outside the gamut can come back with a shifted hue.
Color from_oklab(const Oklab& lab) {
    const double l_root = lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m_root = lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s_root = lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    const double l = l_root * l_root * l_root, m = m_root * m_root * m_root, s = s_root * s_root * s_root;
    return {srgb_encode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            srgb_encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            srgb_encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), 1.0};
}

bool parse_hex(const std::string& text, Color* out) {
    std::size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    if (text.size() - start != 6) return false;
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(text[start + 2 * i]);
        const int low = hex_digit(text[start + 2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = high * 16 + low;
    }
    // Written only once all six digits have parsed; a null `out` just validates the text.
    if (out) *out = {bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, 1.0};
    return true;
}

std::string to_hex(const Color& c) {
    // Exactly '#', six digits and the terminator; hex_byte's 0..255 range keeps each channel to
    // two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", hex_byte(c.r), hex_byte(c.g), hex_byte(c.b));
    return text;
}

Color mix(const Color& x, const Color& y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

double luminance(const Color& c) {
    return 0.2126 * srgb_decode(c.r) + 0.7152 * srgb_decode(c.g) + 0.0722 * srgb_decode(c.b);
}

double contrast(const Color& x, const Color& y) {
    const double lx = luminance(x), ly = luminance(y);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(lx, ly) + 0.05) / (std::min(lx, ly) + 0.05);
}

Color lighten(const Color& c, double amount) {
    Oklab lab = to_oklab(c);
    lab.l = std::clamp(lab.l + amount, 0.0, 1.0);
    Color out = from_oklab(lab);
    out.a = c.a;
    return out;
}

Color ensure_contrast(const Color& c, const Color& against, double minimum) {
    if (contrast(c, against) >= minimum) return c;
    const Color black{0.0, 0.0, 0.0, 1.0}, white{1.0, 1.0, 1.0, 1.0};
    // For a luminance of 0.18, black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the
    // target is black.
    const double target = contrast(black, against) <= contrast(white, against) ? 1.0 : 0.0;
    const Oklab lab = to_oklab(c);
    constexpr int kSteps = 50;
    Color candidate = c;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        // Chroma fades with the cube of the step, so early steps keep most of the hue.
        const double k = 1.0 - t * t * t;
        // At step 25 lightness is halfway to the target while 0.875 of the chroma remains.
        candidate = from_oklab({lab.l + (target - lab.l) * t, lab.a * k, lab.b * k});
        candidate.a = c.a;
        if (contrast(candidate, against) >= minimum) return candidate;
    }
    // The last step is plain white or black, so a minimum that neither can reach is still missed
    // here.
    return candidate;
}

Hsv to_hsv(const Color& c) {
    const double high = std::max({c.r, c.g, c.b});
    const double low = std::min({c.r, c.g, c.b});
    Hsv out{0.0, high > 0.0 ? (high - low) / high : 0.0, high};
    // Greys leave with hue 0 before the division by a zero spread.
    if (high == low) return out;
    const double d = high - low;
    // Adding 6 keeps the hue from going negative: (1, 0, 0.5) gives -0.5, then 5.5, so 0.917.
    if (c.r == high)
        out.h = std::fmod((c.g - c.b) / d + 6.0, 6.0) / 6.0;
    else if (c.g == high)
        out.h = ((c.b - c.r) / d + 2.0) / 6.0;
    else
        out.h = ((c.r - c.g) / d + 4.0) / 6.0;
    return out;
}

Color from_hsv(const Hsv& hsv) {
    // A hue outside 0..1, or NaN, becomes red rather than wrapping; exactly 1 also folds to 0.
    const double h = hsv.h >= 0.0 && hsv.h <= 1.0 ? std::fmod(hsv.h, 1.0) : 0.0;
    const double s = std::clamp(hsv.s, 0.0, 1.0);
    const double v = std::clamp(hsv.v, 0.0, 1.0);
    // The offsets 5, 3 and 1 shift one trapezoid around the wheel for red, green and blue. At full
    // saturation and value, hue 1/6 gives k = 0, 4 and 2, hence 1, 1, 0: yellow.
    auto channel = [&](double n) {
        const double k = std::fmod(n + 6.0 * h, 6.0);
        return v - v * s * std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
    };
    return {channel(5.0), channel(3.0), channel(1.0), 1.0};
}

} // namespace velmorant::ui
