/*
 * Both widgets ask their function members for the value whenever they draw or hash, so the picture
 * follows the model. For the number field, tick compares the fresh value with the bounds and binds
 * or clears the button actions; a button press then runs step, which hands the clamped value to
 * the setter and raises the flash on a refusal. Later ticks lower the flash, and hash feeds it so
 * that the fading border counts as a change.
 */
#include "widgets/field.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace velmorant::ui {

void Field::sprite_needs(SpriteNeeds& needs) const {
    needs.pills.insert({static_cast<int>(rect.w), static_cast<int>(rect.h)});
}

void Field::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    painter.pill(rect);
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.align = 1;
    style.color = t.text;
    const double cy = rect.y + rect.h / 2.0;
    painter.renderer.text(rect.x + rect.w / 2.0, cy + 4.2, text().c_str(), style);
    if (!action) return;
    const double ex = rect.x + rect.w - 16.0;
    const Point chevron[3] = {{ex - 4.0, cy - 2.0}, {ex, cy + 2.0}, {ex + 4.0, cy - 2.0}};
    painter.renderer.polyline(chevron, 3, hovered ? t.text : t.text_dim, 1.5);
}

void Field::hash(Hash& h) const {
    h.text(text());
    h.flag(hovered);
}

bool Field::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary || !action) return false;
    // A copy: the action may replace or destroy this field.
    const std::function<void()> run = action;
    // Nothing of this object may be used after this call, which is why only a constant is
    // returned.
    run();
    return true;
}

NumberField::NumberField(std::string caption, int lowest, int highest, std::function<int()> getter,
                         std::function<std::string(int)> setter, bool plus_sign)
    : label(std::move(caption)), min(lowest), max(highest), get(std::move(getter)), set(std::move(setter)),
      show_plus(plus_sign) {
    // No action is bound here; that waits for the first tick.
    minus = &add<Button>("-");
    plus = &add<Button>("+");
}

void NumberField::on_layout() {
    // Square buttons with 4 pixels around them: a height of 36 gives 28, and one below 8 gives 0,
    // not a negative size.
    const double s = std::max(0.0, rect.h - 8.0);
    minus->rect = {rect.x + 4.0, rect.y + 4.0, s, s};
    plus->rect = {rect.x + rect.w - s - 4.0, rect.y + 4.0, s, s};
    minus->on_layout();
    plus->on_layout();
}

void NumberField::tick(double now) {
    double decay = 0.0;
    // 0.05 s takes 0.125 off the flash. A gap over 0.1 s takes only 0.25, so one late frame cannot
    // swallow it, and the first tick or a clock running backwards takes nothing.
    if (last_tick >= 0.0 && now >= last_tick) decay = now - last_tick > 0.1 ? 0.25 : (now - last_tick) * 2.5;
    last_tick = now;
    flash = std::max(0.0, flash - decay);

    const int v = get();
    // Captures only `this`, so binding every tick allocates nothing.
    if (v > min)
        minus->action = [this] { step(-1); };
    else
        minus->action = nullptr;
    if (v < max)
        plus->action = [this] { step(1); };
    else
        plus->action = nullptr;
}

void NumberField::step(int direction) {
    // In 64 bits, so a step past the int range cannot overflow before the clamp.
    const std::int64_t wanted = static_cast<std::int64_t>(get()) + direction;
    // A value outside the bounds returns in one step: 15 with a maximum of 10 and direction -1
    // gives 14, then 10.
    const int n = static_cast<int>(std::max<std::int64_t>(min, std::min<std::int64_t>(wanted, max)));
    flash = set(n).empty() ? 0.0 : 1.0;
}

void NumberField::hash(Hash& h) const {
    h.i32(get());
    h.at(flash, kRefusalResolution);
}

void NumberField::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    out.fill(rect, 8.0, t.well);
    const Color border = flash > 0.0 ? Color{1.0, 93.0 / 255.0, 108.0 / 255.0, flash}
                                     : Color{t.text.r, t.text.g, t.text.b, 0.25};
    out.stroke(rect, 8.0, border, 1.0);

    const int v = get();
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, show_plus && v > 0 ? "+%d" : "%d", v);
    TextStyle value_style;
    value_style.size = 14.0;
    value_style.weight = 1;
    value_style.align = 1;
    value_style.color = t.text;
    out.text(rect.x + rect.w / 2.0, rect.y + rect.h / 2.0 + 5.0, digits, value_style);

    TextStyle caption;
    caption.size = 9.0;
    caption.weight = 1;
    caption.color = t.text_dim;
    out.text(rect.x + 2.0, rect.y - 6.0, label.c_str(), caption);
}

} // namespace velmorant::ui
