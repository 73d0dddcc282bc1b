/*
 * Maps the pointer to a value in 0..1 and draws the track, fill, thumb, live mark and texts for
 * it. A press starts a drag and at once sends the value under the pointer through `set`; the
 * slider stores no value of its own and reads it back through `value`. tick() eases `shown`
 * towards that value, and paint() draws from `shown`. Sprites are used where the skin has them,
 * with plain shapes in their place otherwise.
 */
#include "widgets/slider.h"
#include "render/color_alpha.h"
#include "widgets/sprite_lookup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace velmorant::ui {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

} // namespace

bool Slider::usable() const {
    // A missing gate counts as open; the null test must come first, since calling an empty
    // std::function throws.
    return set && (!enabled || enabled());
}

bool Slider::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || !usable()) return false;
    // Set before drag(), which does nothing unless a drag is under way.
    dragging = true;
    drag(event);
    return true;
}

void Slider::drag(const MouseEvent& event) {
    const double span = travel();
    // With rect.x 20, width 120 and inset 10 the span is 100, so a pointer at 80 sets (80 - 30) /
    // 100 = 0.5; a pointer past either end sets 0 or 1.
    if (!dragging || !set || !(span > 0.0)) return;
    set(std::clamp((event.x - (rect.x + inset)) / span, 0.0, 1.0));
}

void Slider::link_targets(std::vector<LinkTarget>& out) const {
    if (targets) targets(out);
}

void Slider::cancel() {
    hovered = false;
    dragging = false;
}

void Slider::sprite_needs(SpriteNeeds& needs) const {
    // Truncated the same way as the length in paint(), so the size reported here matches the size
    // in the sprite names asked for there.
    needs.bars.insert(static_cast<int>(rect.w));
}

void Slider::live_rects(std::vector<Rect>& out) const {
    if (!live) return;
    // Without an inset the label and value text sit above the track.
    if (inset > 0.0)
        out.push_back({rect.x - 8.0, rect.y - 8.0, rect.w + 16.0, rect.h + 16.0});
    else
        out.push_back({rect.x - 8.0, rect.y - 16.0, rect.w + 16.0, rect.h + 24.0});
}

void Slider::tick(double now) {
    // The clock lives only for this call; last_tick carries its state from one tick to the next.
    EaseClock clock{last_tick};
    const double dt = clock.step(now);
    last_tick = clock.previous;
    const double target = unit_value(value());
    follow_value(shown, target, dragging, dt);
}

void Slider::hash(Hash& h) const {
    h.exact(value());
    h.flag(hovered);
    h.flag(dragging);
    h.at(shown, kDrawnResolution);
    h.flag(set && (!enabled || enabled()));
    h.flag(modulated && modulated());
    if (text) h.text(text());
}

void Slider::live_hash(Hash& h) const {
    hash_live_value(h, live);
}

void Slider::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    const bool can_use = usable();
    const Color& accent_colour = accent_color(t, accent);
    const double span = travel();
    // A negative `shown`, as it is before the first tick, means there is no eased value yet, so
    // the real one is drawn.
    const double v = shown < 0.0 ? unit_value(value()) : std::min(shown, 1.0);
    const double cy = rect.y + rect.h / 2.0;
    const double tx = rect.x + inset + span * v;
    const double ty = cy - 3.0;

    // One buffer serves both lookups, because each is finished before the next name is printed. A
    // width of 120.6 asks for "bar/120/track".
    char name[48];
    const int length = static_cast<int>(rect.w);
    const Image* track = find_sprite(painter.skin, name,
                                     std::snprintf(name, sizeof name, "bar/%d/track", length), sizeof name);
    const Image* fill = find_sprite(painter.skin, name,
                                    std::snprintf(name, sizeof name, "bar/%d/%s%d", length,
                                                  can_use ? "fill" : "off", accent_index(accent)),
                                    sizeof name);
    // Both images are needed: a missing fill also drops the track sprite, so that sprite and plain
    // shape are never mixed.
    if (track && fill) {
        // The images reach 8 pixels beyond the 6-pixel track on each side, hence the shift by 8
        // and the clip height of 8 + 6 + 8 = 22. The clip's right edge falls at tx.
        out.image(*track, rect.x - 8.0, ty - 8.0, 1.0);
        // The fill shows up to the thumb.
        if (v > 0.001)
            out.image_clipped(*fill, rect.x - 8.0, ty - 8.0,
                              {rect.x - 8.0, ty - 8.0, tx - rect.x + 8.0, 22.0});
    } else {
        out.fill({rect.x, ty, rect.w, 6.0}, 3.0, t.well);
        out.fill({rect.x, ty, tx - rect.x, 6.0}, 3.0, accent_colour);
    }
    if (modulated && modulated()) out.fill({rect.x, ty, rect.w, 6.0}, 3.0, with_alpha(accent_colour, 0.16));

    const double thumb_radius = can_use ? 7.0 : 5.0;
    const bool thumb_drawn =
        can_use ? painter.sprite("thumb/n", tx - thumb_radius, cy - thumb_radius, 10.0, 1.0)
                : painter.sprite(std::string("thumb/off") + std::to_string(accent_index(accent)),
                                 tx - thumb_radius, cy - thumb_radius, 10.0, 1.0);
    // Drawn as shapes when the painter reports that it drew no thumb sprite.
    if (!thumb_drawn) {
        out.circle(tx, cy, thumb_radius, t.light ? Color{1.0, 1.0, 1.0, 1.0} : t.text);
        out.arc(tx, cy, thumb_radius, 0.0, kTurn, accent_colour, 1.2);
    }
    if (can_use && (hovered || dragging)) out.arc(tx, cy, 9.5, 0.0, kTurn, with_alpha(t.primary, 0.8), 1.4);

    double m = 0.0;
    // `live` fills m and returns whether there is a value to show; on false no mark is drawn.
    if (live && live(m)) {
        const double mx = rect.x + inset + span * unit_value(m);
        const Color ink = t.light ? Color{t.text.r, t.text.g, t.text.b, 1.0} : Color{1.0, 1.0, 1.0, 1.0};
        // The minimum and the absolute difference let the bar run either way, as the live value
        // may lie below or above the thumb.
        out.fill({std::min(mx, tx), cy - 1.0, std::abs(mx - tx), 2.0}, 1.0, with_alpha(ink, 0.75));
        out.circle(mx, cy, 3.5, with_alpha(ink, 0.95));
        out.arc(mx, cy, 3.5, 0.0, kTurn, with_alpha(t.background, 0.8), 1.0);
    }

    std::string value_text;
    if (text) value_text = text();
    TextStyle style;
    style.weight = 1;
    style.align = 2;
    // With an inset the value text goes beside the track, and the return leaves out the label.
    if (inset > 0.0) {
        style.size = 10.0;
        style.color = t.text_dim;
        if (!value_text.empty()) out.text(rect.x - 12.0, cy + 3.5, value_text.c_str(), style);
        return;
    }
    if (!label.empty()) {
        // A copy, so the label's alignment does not carry over to the value text below.
        TextStyle caption = style;
        caption.size = 9.0;
        caption.align = 0;
        caption.color = t.text_dim;
        out.text(rect.x, rect.y - 3.0, label.c_str(), caption);
    }
    if (!value_text.empty()) {
        style.size = 10.5;
        style.weight = 0;
        style.color = t.text;
        out.text(rect.x + rect.w, rect.y - 3.0, value_text.c_str(), style);
    }
}

} // namespace velmorant::ui
