/*
 * Turns widget-level drawing requests into renderer calls. The sprite-backed methods build a name
 * from kind, whole-pixel size and state, look it up in the skin, and on a miss issue fills,
 * strokes and polylines instead. Names are formatted into fixed stack buffers and pass through one
 * length check, so a cut-off name counts as a missing sprite. Layers wrap a caller's drawing in
 * the renderer's cache under a key that mixes in the skin and size. The free functions at
 * namespace level keep accent numbers and layer ids inside fixed ranges.
 */
#include "widgets/painter.h"

#include <limits>

#include "render/color_alpha.h"
#include "widgets/hash.h"
#include "widgets/sprite_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace velmorant::ui {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// Sizes in sprite names are whole logical pixels, truncated toward zero; kept in the int range.
int whole(double v) {
    // Converting an out-of-range double to int is undefined, so the limits are tested first. The
    // negated comparison also catches NaN, which fails v == v and becomes 0; minus infinity
    // becomes INT32_MIN. Otherwise 120.9 gives 120 and -0.5 gives 0.
    if (!(v > -2147483648.0)) return v == v ? INT32_MIN : 0;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(v);
}

// The padding is the margin baked around the body: shifting the image up and left by it puts the
// body itself at (x, y). Taking a string_view lets callers pass names from stack buffers without
// building a std::string.
bool draw_sprite(const Painter& p, std::string_view name, double x, double y, double pad, double alpha) {
    const Image* image = find_sprite(p.skin, name);
    if (!image) return false;
    p.renderer.image(*image, x - pad, y - pad, alpha);
    return true;
}

// The name snprintf wrote into a buffer of `capacity` bytes. A name that does not fit cannot be a
// baked sprite's; it reads as absent.
std::string_view written(const char* buffer, int length, std::size_t capacity) {
    // snprintf returns the length it wanted, without the terminator, or a negative number on
    // error. A length equal to the capacity has already lost its last character, hence >=: with 48
    // bytes, 47 characters is the longest name accepted.
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return {};
    return {buffer, static_cast<std::size_t>(length)};
}

// Pills, cards and wells are baked per size ("pill/120x17") and share one lookup; false when the skin
// holds no sprite of that size, so the caller draws its vector fallback.
bool draw_sized_sprite(const Painter& p, const char* kind, const Rect& rect, double pad) {
    char buffer[48];
    const std::string_view name =
        written(buffer, std::snprintf(buffer, sizeof buffer, "%s/%dx%d", kind, whole(rect.w), whole(rect.h)),
                sizeof buffer);
    return !name.empty() && draw_sprite(p, name, rect.x, rect.y, pad, 1.0);
}

void line(Renderer& r, double x0, double y0, double x1, double y1, const Color& c, double width) {
    const Point points[2] = {{x0, y0}, {x1, y1}};
    r.polyline(points, 2, c, width);
}

// The shape holds offsets from the centre (x, y). Its type is a reference to exactly three points,
// so a braced list with more does not compile.
void chevron(Renderer& r, double x, double y, const Point (&shape)[3], const Color& c) {
    const Point points[3] = {
        {x + shape[0].x, y + shape[0].y}, {x + shape[1].x, y + shape[1].y}, {x + shape[2].x, y + shape[2].y}};
    r.polyline(points, 3, c, 1.9);
}

void vector_icon(Renderer& r, std::string_view name, double x, double y, const Color& c) {
    if (name == "gear") {
        r.arc(x, y, 4.225, 0.0, kTurn, c, 2.0);
        r.circle(x, y, 1.3, c);
        // Eight teeth at 45-degree steps, running outward from radius 4.55 to 6.5. For k = 2 the
        // angle is 90 degrees and the tooth goes from (x, y + 4.55) to (x, y + 6.5).
        for (int k = 0; k < 8; ++k) {
            const double a = k * std::numbers::pi / 4.0;
            line(r, x + 4.55 * std::cos(a), y + 4.55 * std::sin(a), x + 6.5 * std::cos(a),
                 y + 6.5 * std::sin(a), c, 2.6);
        }
    } else if (name == "down") {
        // y grows downward: the middle point at +2.5 is the tip, below the two ends at -2.5.
        chevron(r, x, y, {{-5, -2.5}, {0, 2.5}, {5, -2.5}}, c);
    } else if (name == "more") {
        for (const double dx : {-5.0, 0.0, 5.0}) r.circle(x + dx, y, 1.7, c);
    } else if (name == "left") {
        chevron(r, x, y, {{2.5, -5}, {-2.5, 0}, {2.5, 5}}, c);
    } else if (name == "hamburger") {
        for (const double dy : {-4.0, 0.0, 4.0}) line(r, x - 6, y + dy, x + 6, y + dy, c, 1.5);
    } else if (name == "close") {
        line(r, x - 4.5, y - 4.5, x + 4.5, y + 4.5, c, 1.9);
        line(r, x + 4.5, y - 4.5, x - 4.5, y + 4.5, c, 1.9);
    } else if (name == "pin") {
        r.circle(x, y - 3, 3.2, c);
        line(r, x, y - 0.5, x, y + 6, c, 1.6);
    } else {
        chevron(r, x, y, {{-2.5, -5}, {2.5, 0}, {-2.5, 5}}, c);
    }
}

} // namespace

// The % operator keeps the sign of its left operand, so negative remainders are lifted by 3:
// accent 4 gives 1, and -1 gives -1 and then 2.
int accent_index(int accent) {
    const int r = accent % 3;
    return r < 0 ? r + 3 : r;
}

const Color& accent_color(const Theme& theme, int accent) {
    switch (accent_index(accent)) {
    case 1:
        return theme.secondary;
    case 2:
        return theme.tertiary;
    default:
        return theme.primary;
    }
}

// Each component owns a block of 256 ids. Layer 2 with index 3 gives -(515) - 1 = -516; the final
// -1 keeps layer 0, index 0 off zero. Index 256 would run into the next component's block: layer
// 2, index 256 and layer 3, index 0 both give -769.
int extra_layer_id(int component_layer, int index) {
    return -(component_layer * 256 + index) - 1;
}

// Counts up from the smallest int, so adding a slot of 0 to 127 cannot overflow. Components 2 and
// 130 share slot 2, and -1 folds to 127.
int pooled_layer_id(int component_layer) {
    constexpr int kPool = 128;
    const int slot = component_layer % kPool;
    return std::numeric_limits<int>::min() + (slot < 0 ? slot + kPool : slot);
}

bool Painter::sprite(const std::string& name, double x, double y, double pad, double alpha) const {
    return draw_sprite(*this, name, x, y, pad, alpha);
}

void Painter::layer(int id, const Rect& rect, std::uint64_t hash,
                    const std::function<void(Painter&)>& draw) const {
    // Direct drawing bypasses the cache and the hash. The fresh Painter gives the callback a
    // mutable one, which this const method cannot hand out of itself.
    if (direct) {
        Painter same(renderer, skin, theme, true);
        draw(same);
        return;
    }
    // A new skin, or a new size, redraws the layer even when the caller's inputs are the same.
    Hash key{hash};
    // The position is not mixed in, so moving a layer without resizing it leaves the key
    // unchanged. Whatever else alters the picture must already be in the caller's hash.
    key.u64(skin.serial);
    key.exact(rect.w);
    key.exact(rect.h);
    // Two pointers: small enough for std::function to hold without allocating.
    renderer.cached(id, rect, key.value, [this, &draw](Renderer& target) {
        // The inner painter draws into the target the renderer supplies, not into this painter's
        // renderer. Both captures are borrowed, so the callback has to run before this call
        // returns.
        Painter inner(target, skin, theme, direct);
        draw(inner);
    });
}

void Painter::curve(const std::vector<Point>& points, const Color& colour, double width,
                    const double* baseline) const {
    if (points.size() < 2) return;
    // Painted back to front: fill, then glow, then the line itself. Opacities are fractions of the
    // colour's own alpha, so at alpha 0.5 the shaded fill runs between 0.12 and 0.015, while the
    // direct one is a flat 0.06.
    if (baseline) {
        if (direct) {
            const Color flat = with_alpha(colour, colour.a * 0.12);
            renderer.area(points.data(), points.size(), *baseline, flat, flat);
        } else {
            renderer.area(points.data(), points.size(), *baseline, with_alpha(colour, colour.a * 0.24),
                          with_alpha(colour, colour.a * 0.03));
        }
    }
    if (!direct)
        renderer.polyline(points.data(), points.size(),
                          with_alpha(colour, colour.a * (theme.light ? 0.14 : 0.22)), width + 4.0);
    renderer.polyline(points.data(), points.size(), colour, width);
}

void Painter::dot(const std::string& sprite_name, double x, double y, double radius, const Color& colour,
                  double glow) const {
    // Halo and ring go down first so the point covers their middle. With radius 6 and glow 0.5 the
    // halo reaches 6 + 4 + 4 = 14 and the ring sits at 6 + 2.5 + 1.5 = 10.
    if (glow > 0.0) {
        renderer.circle(x, y, radius + 4.0 + 8.0 * glow, with_alpha(colour, 0.18 * glow));
        renderer.arc(x, y, radius + 2.5 + 3.0 * glow, 0.0, kTurn, with_alpha(colour, glow), 1.6);
    }
    if (const Image* image = find_sprite(skin, sprite_name)) {
        if (glow > 0.0) {
            // The sprite has a 10-unit margin around the disc. Radius 6 at glow 1 gives 2 × 16 ×
            // 1.25 = 40, placed from x - 20 so the growth stays centred.
            const double side = 2.0 * (radius + 10.0) * (1.0 + 0.25 * glow);
            renderer.image_scaled(*image, {x - side / 2.0, y - side / 2.0, side, side}, 0.0);
        } else {
            renderer.image(*image, x - radius - 10.0, y - radius - 10.0, 1.0);
        }
        return;
    }
    // Grows by the same factor as the sprite, so a skin without this image animates alike: radius
    // 6 at glow 1 becomes 7.5.
    const double r = radius * (1.0 + 0.25 * glow);
    renderer.circle(x, y, r, colour);
    renderer.arc(x, y, r, 0.0, kTurn, {1.0, 1.0, 1.0, 0.6}, 1.2);
}

void Painter::button_body(const Rect& rect, ButtonState state, int accent, double alpha) const {
    char buffer[64];
    const int w = whole(rect.w);
    const int h = whole(rect.h);
    const auto index = static_cast<std::size_t>(state);
    // A 120 by 24 button under the pointer asks for "btn/120x24/h"; the accented look with accent
    // 4 asks for "btn/120x24/offon1". The index test keeps a value cast from outside the
    // enumeration from reading past the name table.
    const int length =
        state == ButtonState::off_on
            ? std::snprintf(buffer, sizeof buffer, "btn/%dx%d/offon%d", w, h, accent_index(accent))
            : std::snprintf(buffer, sizeof buffer, "btn/%dx%d/%s", w, h,
                            index < 6 ? kButtonStateNames[index] : "n");
    const std::string_view name = written(buffer, length, sizeof buffer);
    if (!name.empty() && draw_sprite(*this, name, rect.x, rect.y, 10.0, alpha)) return;

    // These defaults are the normal look, and a state that matches no case keeps them, in line
    // with the "n" suffix chosen for it above.
    Color fill_colour = with_alpha(theme.text, 0.1);
    Color stroke_colour = with_alpha(theme.text, 0.16);
    switch (state) {
    case ButtonState::normal:
        break;
    case ButtonState::hover:
        fill_colour = with_alpha(theme.text, 0.17);
        stroke_colour = with_alpha(theme.primary, 0.8);
        break;
    case ButtonState::pressed:
        fill_colour = with_alpha(theme.text, 0.06);
        stroke_colour = with_alpha(theme.primary, 0.8);
        break;
    case ButtonState::on:
        fill_colour = theme.primary;
        stroke_colour = theme.primary;
        break;
    case ButtonState::off:
        fill_colour = with_alpha(theme.text, 0.035);
        stroke_colour = with_alpha(theme.text, 0.08);
        break;
    case ButtonState::off_on: {
        const Color& a = accent_color(theme, accent);
        fill_colour = with_alpha(a, 0.28);
        stroke_colour = with_alpha(a, 0.7);
        break;
    }
    }
    // Half the height caps the corner radius, so low buttons get round ends: height 12 gives 6,
    // height 40 gives 8.
    const double radius = std::min(rect.h / 2.0, 8.0);
    renderer.fill(rect, radius, fill_colour);
    renderer.stroke(rect, radius, stroke_colour, 1.0);
}

void Painter::pill(const Rect& rect) const {
    if (draw_sized_sprite(*this, "pill", rect, 0.0)) return;
    renderer.fill(rect, std::min(rect.h / 2.0, 8.0), with_alpha(theme.well, 0.8));
}

void Painter::card(const Rect& rect) const {
    // The direct test comes first, so no name is formatted or looked up in that mode.
    if (!direct && draw_sized_sprite(*this, "card", rect, 24.0)) return;
    renderer.fill(rect, 16.0, mix(theme.panel, theme.text, 0.16));
    // The second fill is inset by 1 on each side with a radius smaller by 1, which leaves the
    // first fill showing as an even rim.
    renderer.fill({rect.x + 1.0, rect.y + 1.0, rect.w - 2.0, rect.h - 2.0}, 15.0, theme.panel);
}

void Painter::well(const Rect& rect) const {
    if (!direct && draw_sized_sprite(*this, "well", rect, 0.0)) return;
    renderer.fill(rect, 10.0, theme.well);
}

// Hover, pressed and normal share the "n" sprite, so the pointer changes only the button body. The
// precision in the format caps how much of the name is read; a name that long overflows the buffer
// anyway and falls through to the vector drawing. The 14 is half the sprite's side, which centres
// it.
void Painter::icon(const std::string& name, double x, double y, ButtonState state) const {
    const bool off = state == ButtonState::off || state == ButtonState::off_on;
    const bool on = state == ButtonState::on;
    char buffer[64];
    const char* suffix = off ? "off" : on ? "on" : "n";
    const int length = std::snprintf(buffer, sizeof buffer, "icon/%.*s/%s",
                                     static_cast<int>(std::min<std::size_t>(name.size(), sizeof buffer)),
                                     name.data(), suffix);
    const std::string_view sprite_name = written(buffer, length, sizeof buffer);
    if (!sprite_name.empty() && draw_sprite(*this, sprite_name, x - 14.0, y - 14.0, 0.0, 1.0)) return;
    // An "on" body is filled with the primary colour, so its icon switches to the matching
    // contrast colour.
    const Color& colour = off ? theme.text_faint : on ? theme.on_primary : theme.text;
    vector_icon(renderer, name, x, y, colour);
}

} // namespace velmorant::ui
