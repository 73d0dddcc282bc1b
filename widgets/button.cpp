#include "widgets/button.h"

#include <utility>

#include "widgets/text_fit.h"

namespace velmorant::ui {
namespace {

constexpr double kCaptionMargin = 6.0; // pixels of the body kept clear of a caption, both sides
constexpr double kSmallestCaption = 8.0;

} // namespace

Button::Button(std::string caption, std::function<void()> run)
    : label(std::move(caption)), action(std::move(run)) {}

ButtonState Button::state() const {
    const bool toggled = toggle && toggle();
    if (!action) return toggled ? ButtonState::off_on : ButtonState::off;
    if (pressed) return ButtonState::pressed;
    if (toggled) return ButtonState::on;
    return hovered ? ButtonState::hover : ButtonState::normal;
}

void Button::sprite_needs(SpriteNeeds& needs) const {
    needs.buttons.insert({static_cast<int>(rect.w), static_cast<int>(rect.h)});
}

void Button::paint(const Painter& painter) {
    const ButtonState s = state();
    if (s == ButtonState::normal || s == ButtonState::hover) {
        painter.button_body(rect, ButtonState::normal, accent, 1.0);
        // The hover body fades in over the normal one.
        if (hover > 0.002) painter.button_body(rect, ButtonState::hover, accent, hover);
    } else {
        painter.button_body(rect, s, accent, 1.0);
    }
    const double cx = rect.x + rect.w / 2.0;
    if (!icon.empty()) {
        painter.icon(icon, cx, rect.y + rect.h / 2.0, s);
        return;
    }
    TextStyle style;
    style.size = rect.w < 60.0 ? 10.0 : 10.5;
    style.weight = 1;
    style.align = 1;
    style.color = s == ButtonState::on    ? painter.theme.on_primary
                  : s == ButtonState::off ? painter.theme.text_faint
                                          : painter.theme.text;
    const std::string provided = label_fn ? label_fn() : std::string();
    const char* const caption = label_fn ? provided.c_str() : label.c_str();
    // A caption wider than the body steps down in half points (to 8 at least) so it keeps clear of
    // the rim: "POST MID-SIDE" in the EQ slot's 92-wide chooser would otherwise touch both ends.
    fit_text(painter.renderer, caption, style, rect.w - kCaptionMargin, kSmallestCaption);
    painter.renderer.text(cx, rect.y + rect.h / 2.0 + 3.8, caption, style);
}

void Button::hash(Hash& h) const {
    h.byte(static_cast<std::uint8_t>(state()));
    h.flag(hovered);
    if (label_fn)
        h.text(label_fn());
    else
        h.text(label);
    h.at(hover, kHoverResolution);
}

void Button::tick(double now) {
    EaseClock clock{last_tick};
    const double dt = clock.step(now);
    last_tick = clock.previous;
    ease(hover, hovered && action ? 1.0 : 0.0, 14.0, dt, 0.001);
}

bool Button::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || !action) return false;
    pressed = true;
    // Run a copy: the action may replace this button's action, or have the button destroyed, and
    // nothing of the button is touched after it returns.
    const std::function<void()> run = action;
    run();
    return true;
}

void Button::cancel() {
    hovered = false;
    pressed = false;
}

} // namespace velmorant::ui
