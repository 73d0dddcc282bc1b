/*
 * Fades the add button and the count beside it with the visibility of the oscillator block. tick
 * moves shown toward the column's value and passes it to the button, while paint draws the count
 * text at the same opacity. live_hash feeds the fade and hash feeds the number of oscillators.
 */
#include "pages/oscillators/osc_add_row.h"

#include <algorithm>
#include <cmath>

#include "pages/oscillators/osc_rack.h"
#include "pages/rack/rack_column.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kFadeRate = 14.0;   // per second
constexpr double kLongestStep = 0.1; // seconds: a long gap between ticks moves the fade one step
constexpr double kGone = 0.001;

} // namespace

OscAddRow::OscAddRow(EditorModel& editor, RackColumn const& rack) : model(editor), column(rack) {
    id = "oscillators.add";
    button = &add<AddOscillatorButton>(editor);
}

OscAddRow::~OscAddRow() = default;

void OscAddRow::on_layout() {
    button->rect = {rect.x, rect.y + 2.0, 140.0, 24.0};
    button->on_layout();
}

void OscAddRow::tick(double now) {
    double const target = column.block_visibility;
    // A negative last_tick marks the first tick, which takes the target at once instead of fading
    // in.
    if (last_tick < 0.0) {
        shown = target;
    } else {
        double const dt = std::min(now - last_tick, kLongestStep);
        if (dt > 0.0) {
            // Exponential easing: the longest step, 0.1 s, covers 1 - exp(-1.4), about 75 % of the
            // remaining way.
            double const value = shown + (1.0 - std::exp(-kFadeRate * dt)) * (target - shown);
            // Easing alone only approaches the target; the snap lets shown reach exactly 1, where
            // paint needs no opacity group.
            shown = std::abs(value - target) <= kGone ? target : value;
        }
    }
    last_tick = now;
    button->opacity = shown;
    button->visible = shown > kGone;
}

void OscAddRow::paint(Painter const& painter) {
    if (shown <= kGone) return;
    bool const group = shown < 1.0;
    if (group) painter.renderer.begin_opacity();
    Rect const& b = button->rect;
    TextStyle count;
    count.size = 10.0;
    count.weight = 1;
    count.color = painter.theme.text_dim;
    painter.renderer.text(b.x + b.w + 10.0, b.y + 16.0, oscillator_count_text(model.preset()).c_str(), count);
    if (group) painter.renderer.end_opacity(shown);
}

void OscAddRow::hash(Hash& h) const {
    h.i32(model.preset().osc_order.count);
}

void OscAddRow::live_hash(Hash& h) const {
    h.i32(static_cast<std::int32_t>(100.0 * shown));
}

} // namespace velmorant::ui
