/*
 * Turns a value into a dial, a label and a readout, and vertical drags back into values for `set`.
 * press stores the pointer height and the value, drag works from that pair, and release or cancel
 * ends the gesture. tick eases `shown` towards the value, and paint draws the dial from `shown`
 * once the first tick has set it. The live value has its own path through live_hash and
 * live_rects, apart from the main hash.
 */
#include "widgets/knob.h"
#include "render/color_alpha.h"
#include "widgets/sprite_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace velmorant::ui {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStart = 0.75 * kPi; // value 0
constexpr double kTop = 1.5 * kPi;    // value 0.5
constexpr double kEnd = 2.25 * kPi;   // value 1

// paint_dial uses these only when all three are set; with one null it draws the whole dial from
// arcs and lines.
struct DialSprites {
    const Image* body = nullptr;
    const Image* arc = nullptr;
    const Image* ptr = nullptr;
};

// One buffer serves all three names, since each snprintf runs as an argument and has filled it
// before find_sprite is entered. Radius 28 with accent index 2 asks for "knob/28/arc2" when
// enabled and "knob/28/arcoff2" when disabled.
DialSprites dial_sprites(const Skin& skin, int r, bool enabled, int accent) {
    char name[48];
    DialSprites s;
    s.body = find_sprite(skin, name,
                         std::snprintf(name, sizeof name, "knob/%d/%s", r, enabled ? "body" : "body_off"),
                         sizeof name);
    s.arc = find_sprite(
        skin, name,
        std::snprintf(name, sizeof name, "knob/%d/%s%d", r, enabled ? "arc" : "arcoff", accent_index(accent)),
        sizeof name);
    s.ptr = find_sprite(skin, name,
                        std::snprintf(name, sizeof name, "knob/%d/%s", r, enabled ? "ptr" : "ptr_off"),
                        sizeof name);
    return s;
}

} // namespace

// Linear and not clamped, so paint limits its values with unit_value first. 0.5 gives 0.75π +
// 0.75π = 1.5π, which is kTop.
double knob_angle(double v) {
    return kStart + v * 1.5 * kPi;
}

Rect Knob::footprint() const {
    // With the default readout width a 40 pixel dial gets max(56, 48) = 56, so the footprint
    // sticks out 8 pixels on either side. Below a square rect, the 34 pixels end exactly where the
    // readout pill does: 17 down to its top and 17 for its height.
    const double w = std::max(readout_width, rect.w + 8.0);
    const double left = rect.x + rect.w / 2.0 - w / 2.0;
    if (label_above) return {left, rect.y - 16.0, w, rect.h + 16.0};
    return {left, rect.y, w, rect.h + 34.0};
}

bool Knob::hit(double x, double y) const {
    const double dx = x - centre_x();
    const double dy = y - centre_y();
    const double reach = radius() + 6.0;
    return dx * dx + dy * dy <= reach * reach;
}

bool Knob::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || !set) return false;
    dragging = true;
    press_y = event.y;
    press_value = value();
    return true;
}

// Measured from the press, not from the previous event, so rounding in the model does not add up.
// From 0.4, 75 pixels up gives 0.9; 120 pixels up gives 1.2, clamped to 1.0, and the pointer must
// come back 30 pixels before the value moves again.
void Knob::drag(const MouseEvent& event) {
    if (!dragging || !set) return;
    set(std::clamp(press_value + (press_y - event.y) / 150.0, 0.0, 1.0));
}

void Knob::link_targets(std::vector<LinkTarget>& out) const {
    if (targets) targets(out);
}

// `set` is not called, so the value the drag has reached stays.
void Knob::cancel() {
    hovered = false;
    dragging = false;
}

void Knob::sprite_needs(SpriteNeeds& needs) const {
    needs.knobs.insert(static_cast<int>(radius()));
    // The same width formula as in footprint and paint; change all three together.
    needs.pills.insert({static_cast<int>(std::max(readout_width, rect.w + 8.0)), 17});
}

void Knob::live_rects(std::vector<Rect>& out) const {
    if (!live) return;
    const Rect f = footprint();
    // The margin covers the live dot, which reaches 3.5 + 3 = 6.5 pixels beyond the dial's radius.
    out.push_back({f.x - 10.0, f.y - 10.0, f.w + 20.0, f.h + 20.0});
}

void Knob::tick(double now) {
    EaseClock clock{last_tick};
    const double dt = clock.step(now);
    last_tick = clock.previous;
    // During a drag the target is `value`, not `display`, so the dial answers the pointer
    // directly.
    const double target = unit_value(display && !dragging ? display() : value());
    follow_value(shown, target, dragging, dt);
    ease(hover, hovered && set ? 1.0 : 0.0, 14.0, dt, 0.001);
}

void Knob::hash(Hash& h) const {
    // `display` is not fed itself; it reaches the hash through `shown`.
    h.exact(value());
    h.text(text());
    h.flag(hovered);
    h.flag(dragging);
    h.at(shown, kDrawnResolution);
    h.at(hover, kHoverResolution);
    h.flag(modulated && modulated());
}

void Knob::live_hash(Hash& h) const {
    hash_live_value(h, live);
}

void Knob::paint_dial(const Painter& painter, double v, bool enabled, const Color& accent_colour) const {
    const double r = radius();
    const double cx = centre_x();
    const double cy = centre_y();
    const double a = knob_angle(v);
    const DialSprites s = dial_sprites(painter.skin, static_cast<int>(r), enabled, accent);
    if (s.body && s.arc && s.ptr) {
        // The value goes in exactly, not at a display resolution, so even a tiny move of the
        // pointer gives a new key.
        Hash dial_key;
        dial_key.exact(v);
        dial_key.flag(enabled);
        dial_key.i32(accent);
        dial_key.flag(bipolar);
        dial_key.exact(cx);
        dial_key.exact(cy);
        // Everything the drawing needs, captured by one reference so the function does not allocate.
        const struct {
            const DialSprites& sprites;
            const Rect& rect;
            double r, cx, cy, v, a;
            bool bipolar;
        } d{s, rect, r, cx, cy, v, a, bipolar};
        // The lambda refers to locals of this call, so it must run before paint_dial returns.
        painter.layer(layer, {rect.x - 10.0, rect.y - 10.0, rect.w + 20.0, rect.h + 20.0}, dial_key.value,
                      [&d](Painter& p) {
                          Renderer& out = p.renderer;
                          const double x = d.rect.x - 10.0;
                          const double y = d.rect.y - 10.0;
                          out.image(*d.sprites.body, x, y, 1.0);
                          // The wedge opens a little past each end, so the arc's round caps show.
                          if (!d.bipolar) {
                              // The sprite holds the arc and the wedge uncovers the part up to the
                              // value; at 0.5 it ends at 1.5π + 0.02. Near 0 nothing is drawn, as
                              // the widened start would show a cap.
                              if (d.v > 0.001)
                                  out.image_wedge(*d.sprites.arc, x, y, d.cx, d.cy, d.r + 10.0, kStart - 0.22,
                                                  d.v > 0.999 ? kEnd + 0.22 : d.a + 0.02);
                          } else if (std::abs(d.v - 0.5) > 0.001) {
                              // The smaller angle goes first on both sides of the top: 0.25 lies
                              // at 1.125π, so the wedge runs from there up to kTop.
                              if (d.a > kTop)
                                  out.image_wedge(*d.sprites.arc, x, y, d.cx, d.cy, d.r + 10.0, kTop - 0.02,
                                                  d.a + 0.02);
                              else
                                  out.image_wedge(*d.sprites.arc, x, y, d.cx, d.cy, d.r + 10.0, d.a - 0.02,
                                                  kTop + 0.02);
                          }
                          out.image_rotated(*d.sprites.ptr, d.cx, d.cy, d.a);
                      });
        return;
    }

    Renderer& out = painter.renderer;
    const Theme& t = painter.theme;
    out.arc(cx, cy, r - 2.0, kStart, kEnd, with_alpha(t.text, 0.14), 3.8);
    if (!bipolar) {
        if (v > 0.001) out.arc(cx, cy, r - 2.0, kStart, a, accent_colour, 3.8);
    } else if (std::abs(v - 0.5) > 0.001) {
        // min and max keep the smaller angle first, also for values below the middle.
        out.arc(cx, cy, r - 2.0, std::min(kTop, a), std::max(kTop, a), accent_colour, 3.8);
    }
    const double cap = 0.68 * r;
    out.circle(cx, cy, cap, mix(t.panel, t.text, 0.14));
    out.arc(cx, cy, cap, 0.0, 2.0 * kPi, with_alpha(t.text, 0.28), 1.2);
    const Point pointer[2] = {{cx + 0.34 * cap * std::cos(a), cy + 0.34 * cap * std::sin(a)},
                              {cx + 0.88 * cap * std::cos(a), cy + 0.88 * cap * std::sin(a)}};
    out.polyline(pointer, 2, enabled ? t.text : t.text_dim, 2.6);
}

void Knob::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    const double r = radius();
    const double cx = centre_x();
    const double cy = centre_y();
    // `shown` is negative until the first tick, so an earlier paint takes the target value
    // directly.
    const double v = unit_value(shown >= 0.0 ? shown : display ? display() : value());
    const bool enabled = static_cast<bool>(set);
    const Color accent_colour =
        enabled ? accent_color(t, accent) : mix(accent_color(t, accent), t.panel, 0.42);

    paint_dial(painter, v, enabled, accent_colour);

    const bool glowing = enabled && modulated && modulated();
    if (glowing) {
        out.circle(cx, cy, 0.9 * r, with_alpha(accent_colour, 0.2));
        out.arc(cx, cy, r + 2.0, 0.0, 2.0 * kPi, with_alpha(accent_colour, 0.72), 1.6);
    }

    double m = 0.0;
    if (live && live(m)) {
        const double reach = r + 3.5;
        const Color ink = t.light ? Color{t.text.r, t.text.g, t.text.b, 1.0} : Color{1.0, 1.0, 1.0, 1.0};
        const double b = knob_angle(unit_value(m));
        // A live value of 0 leaves only the dot. This arc starts at kStart on bipolar knobs too.
        if (b > kStart + 0.01) out.arc(cx, cy, reach, kStart, b, with_alpha(ink, 0.75), 1.8);
        out.circle(cx + reach * std::cos(b), cy + reach * std::sin(b), 3.0, with_alpha(ink, 0.95));
    }

    if (enabled && (hover > 0.002 || dragging))
        out.arc(cx, cy, 0.68 * r + 1.5, 0.0, 2.0 * kPi, with_alpha(t.primary, dragging ? 0.9 : 0.55 * hover),
                1.4);

    TextStyle label_style;
    label_style.size = 9.0;
    label_style.weight = 1;
    label_style.align = 1;
    TextStyle readout_style;
    readout_style.size = 10.5;
    readout_style.align = 1;
    if (!enabled) {
        label_style.color = t.text_dim;
        readout_style.color = t.text_dim;
    } else if (glowing) {
        label_style.color = mix(t.text_dim, accent_colour, 0.5);
        readout_style.color = mix(t.text, accent_colour, 0.3);
    } else {
        label_style.color = t.text_dim;
        readout_style.color = t.text;
    }

    if (!label.empty()) out.text(cx, label_above ? cy - r - 5.0 : cy + r + 12.0, label.c_str(), label_style);

    const double w = std::max(readout_width, rect.w + 8.0);
    bool over_dial = false;
    bool shown_now = true;
    // Hover mode is tested first, so it wins when both flags are set.
    if (readout_on_hover) {
        over_dial = true;
        shown_now = dragging || hovered;
    } else if (readout_on_drag) {
        over_dial = true;
        shown_now = dragging;
    }
    // The label is already drawn here, so a hidden readout does not hide it.
    if (!shown_now || !text) return;
    const Rect pill{cx - w / 2.0, over_dial ? cy - 8.5 : cy + r + 17.0, w, 17.0};
    painter.pill(pill);
    out.text(cx, pill.y + 12.3, text().c_str(), readout_style);
}

} // namespace velmorant::ui
