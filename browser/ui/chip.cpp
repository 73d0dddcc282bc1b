/*
 * Draws a pill button and turns pointer events into calls of its two stored functions. Painting
 * picks one body from a chain of cases in which a missing action outranks the look and the
 * selected state. Ticks ease the hover value that both the body tints and the hash read. A press
 * runs the action at once and, if there is a release action, arms the chip, so that the release or
 * the cancel, whichever comes first, runs it once.
 */
#include "browser/ui/chip.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <utility>

namespace velmorant::ui {

namespace {} // namespace

Chip::Chip(std::string caption, std::function<void()> run, Look body, std::string icon_name, bool selected)
    : label(std::move(caption)), action(std::move(run)), look(body), icon(std::move(icon_name)),
      on(selected) {}

void Chip::paint(const Painter& painter) {
    const Theme& theme = painter.theme;
    Renderer& renderer = painter.renderer;
    const double radius = std::min(rect.h / 2.0, 10.0);
    Color ink = theme.text;
    // The order of the tests is the precedence: a selected primary or accent chip keeps its own
    // body, and the selected tint replaces just the outline and quiet ones.
    if (!action) {
        renderer.fill(rect, radius, with_alpha(theme.text, 0.04));
        ink = theme.text_faint;
    } else if (look == Look::primary) {
        renderer.gradient(rect, radius, lighten(theme.primary, 0.06 * hover),
                          mix(theme.primary, theme.tertiary, 0.45 - 0.2 * hover));
        ink = theme.on_primary;
    } else if (look == Look::accent) {
        renderer.fill(rect, radius, with_alpha(theme.primary, 0.1 + 0.14 * hover));
        renderer.stroke(rect, radius, with_alpha(theme.primary, 0.75), 1.0);
    } else if (on) {
        renderer.fill(rect, radius, with_alpha(theme.primary, 0.24 + 0.08 * hover));
        renderer.stroke(rect, radius, with_alpha(theme.primary, 0.9), 1.0);
    } else if (look == Look::outline) {
        renderer.fill(rect, radius, with_alpha(theme.text, 0.075 + 0.09 * hover));
        renderer.stroke(rect, radius, with_alpha(theme.text, 0.1 + 0.2 * hover), 1.0);
    } else {
        renderer.fill(rect, radius, with_alpha(theme.text, 0.09 * hover));
    }

    TextStyle style;
    style.size = rect.h < 28.0 ? 9.5 : 10.5;
    style.weight = 1;
    style.color = ink;
    const std::string shown =
        label.empty() ? std::string()
                      : fit_text(painter, label, true, rect.w - (icon.empty() ? 10.0 : 28.0), style.size);
    const double text_w = shown.empty() ? 0.0 : renderer.text_width(shown.c_str(), style);
    double x = rect.x + (rect.w - text_w) / 2.0;
    if (!icon.empty()) {
        // The icon and the text are centred as one block. In a chip 100 wide with 40 of text, x0
        // is 21 from the left, the icon's centre 27 and the text runs from 39 to 79, leaving 21 on
        // both sides. Alone, the icon gets 12, which puts its centre in the middle.
        const double gap = shown.empty() ? 12.0 : 18.0;
        const double x0 = rect.x + (rect.w - text_w - gap) / 2.0;
        paint_icon(painter, icon, ink, on, x0 + 6.0, rect.y + rect.h / 2.0, 11.0);
        x = x0 + gap;
    }
    if (!shown.empty()) renderer.text(x, rect.y + rect.h / 2.0 + 0.36 * style.size, shown.c_str(), style);
}

void Chip::hash(Hash& h) const {
    h.text(label);
    h.flag(on);
    h.flag(static_cast<bool>(action));
    // Truncated to whole percents, so a hover of 0.237 hashes as 23 and smaller moves cause no
    // redraw.
    h.i32(static_cast<std::int32_t>(100.0 * hover));
}

void Chip::tick(double now) {
    EaseClock clock{last_tick};
    const double dt = clock.step(now);
    last_tick = clock.previous;
    ease(hover, hovered ? 1.0 : 0.0, 14.0, dt, 0.01);
}

bool Chip::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || !action) return false;
    // Armed before the action runs, since the chip may be gone once it returns.
    held = static_cast<bool>(on_release);
    // Run a copy and touch nothing afterwards: the action may rebuild the page that owns the chip.
    const std::function<void()> run = action;
    run();
    return true;
}

void Chip::release(const MouseEvent&) {
    if (!held) return;
    held = false;
    const std::function<void()> run = on_release;
    if (run) run();
}

void Chip::cancel() {
    hovered = false;
    if (!held) return;
    // Cleared before the call, so a release that follows finds nothing to end.
    held = false;
    const std::function<void()> run = on_release;
    if (run) run();
}

} // namespace velmorant::ui
