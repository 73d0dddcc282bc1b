/*
 * Wires three child controls straight to the editor model, so a press or drag changes the model
 * and the next draw reads the result back. The constructor only creates and connects them;
 * on_layout gives them their places from the bar's own rect, which has to be set before it runs.
 * The length is kept in beats in the model and as a fraction of the travel in the slider.
 */
#include "pages/envelope_override_bar.h"

#include "render/color_alpha.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kBeats = 4.0; // the fader's full travel
constexpr double kBoxSide = 12.0;
constexpr double kBoxGap = 17.0; // from the box's left edge to the caption
constexpr const char* kRestartCaption = "RESTART OSC";

void put(Component& c, Rect const& r) {
    c.rect = r;
    c.on_layout();
}

} // namespace

void OverrideFader::paint(const Painter& painter) {
    Slider::paint(painter);
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    const double x0 = rect.x + inset;
    const double x1 = rect.x + rect.w - inset;
    const double span = x1 - x0;
    const double cy = rect.y + rect.h / 2.0;
    if (value_text) {
        TextStyle style;
        style.size = 9.5;
        style.align = 2;
        style.color = with_alpha(t.text, 0.75);
        out.text(x1, cy - 9.0, value_text().c_str(), style);
    }
    // Three ticks split the travel into beats; the 0.5 centres each 1-wide bar on its mark. With a
    // span of 200 their left edges are x0 + 49.5, 99.5 and 149.5.
    for (int i = 1; i <= 3; ++i)
        out.fill({x0 + i * span / 4.0 - 0.5, cy - 5.0, 1.0, 10.0}, 0.0, with_alpha(t.background, 0.7));
    TextStyle numbers;
    numbers.size = 7.0;
    numbers.weight = 1;
    numbers.color = t.text_dim;
    for (int i = 0; i < 4; ++i) {
        // The first number starts at the track's edge and the rest are centred on their ticks. A
        // number names the beat that begins there, so "1" stands at length 0 and "4" at length 3.
        numbers.align = i == 0 ? 0 : 1;
        const std::string beat = std::to_string(i + 1);
        out.text(x0 + i * span / 4.0, cy + 13.5, beat.c_str(), numbers);
    }
}

void RestartCheckbox::paint(const Painter& painter) {
    const Theme& t = painter.theme;
    Renderer& out = painter.renderer;
    TextStyle caption;
    caption.size = 8.5;
    caption.weight = 1;
    caption.color = t.text;
    const double width = out.text_width(kRestartCaption, caption);
    // Box, gap and caption are centred as one group: in a rect 104 wide, a caption measured at 60
    // gives a left inset of (104 - 17 - 60) / 2 = 13.5.
    const double left = rect.x + (rect.w - kBoxGap - width) / 2.0;
    const double top = rect.y + (rect.h - kBoxSide) / 2.0;
    if (model.envelope_override_restart()) {
        out.fill({left, top, kBoxSide, kBoxSide}, 2.0, t.primary);
        const Point check[] = {{left + 2.5, top + 6.0}, {left + 5.0, top + 9.0}, {left + 10.0, top + 3.0}};
        out.polyline(check, 3, t.on_primary, 1.5);
    } else {
        out.fill({left, top, kBoxSide, kBoxSide}, 2.0, t.text_dim);
    }
    out.text(left + kBoxGap, rect.y + rect.h / 2.0 + 3.0, kRestartCaption, caption);
}

void RestartCheckbox::hash(Hash& h) const {
    h.flag(model.envelope_override_restart());
}

bool RestartCheckbox::press(const MouseEvent& event) {
    if (event.button == MouseButton::secondary) return false;
    model.set_envelope_override_restart(!model.envelope_override_restart());
    return true;
}

EnvelopeOverrideBar::EnvelopeOverrideBar(EditorModel& editor) : model(editor) {
    id = "env.override";
    toggle = &add<Button>();
    toggle->id = "env.override.on";
    toggle->label_fn = [] { return std::string("OVERRIDE"); };
    toggle->toggle = [this] { return model.envelope_override(); };
    toggle->action = [this] { model.set_envelope_override(!model.envelope_override()); };

    fader = &add<OverrideFader>();
    fader->id = "env.override.slider";
    // Getter and setter must scale by the same constant to stay inverse: 3 beats puts the fader at
    // 0.75, and 0.75 writes 3 beats.
    fader->value = [this] { return model.envelope_override_beats() / kBeats; };
    fader->set = [this](double v) { model.set_envelope_override_beats(kBeats * v); };
    fader->value_text = [this] { return decimal_text(model.envelope_override_beats(), 2) + " BT"; };

    restart = &add<RestartCheckbox>(editor);
    restart->id = "env.override.restart";
}

void EnvelopeOverrideBar::on_layout() {
    const Rect& r = rect;
    put(*toggle, {r.x + 8.0, r.y + 6.0, 104.0, 24.0});
    put(*restart, {r.x + 8.0, r.y + 36.0, 104.0, 16.0});
    // The fader takes the width left by the fixed column: 136 is its start at 128 plus a margin of
    // 8 on the right.
    put(*fader, {r.x + 128.0, r.y + 12.0, r.w - 136.0, 34.0});
}

void EnvelopeOverrideBar::paint(const Painter& painter) {
    painter.renderer.fill({rect.x, rect.y, rect.w, 1.0}, 0.0, with_alpha(painter.theme.text, 0.1));
}

} // namespace velmorant::ui
