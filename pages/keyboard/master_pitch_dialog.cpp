/*
 * Builds and paints the settings card of one pitch algorithm. The constructor picks the controls
 * once, from the algorithm it reads at that moment, and gives each control callbacks that read and
 * write the setting through the model. Painting therefore needs no copy of the values, but the
 * model must outlive the dialog, whose buttons and knobs hold references to it.
 */
#include "pages/keyboard/master_pitch_dialog.h"

#include <cmath>
#include <string>

#include "model/host_parameters.h"
#include "pages/keyboard/dialog_card.h"
#include "pages/keyboard/tool_dialogs.h"
#include "render/theme.h"
#include "widgets/button.h"
#include "widgets/decimal_text.h"
#include "widgets/knob.h"
#include "widgets/painter.h"
#include "widgets/text_fit.h"

namespace velmorant::ui {

namespace {

// The switch is stored as a float like the other settings: 0.5 and up reads as on, and the button
// writes exactly 0 or 1.
constexpr float kPhaseLockOn = 0.5f;
constexpr double kTextInset = 22.0;  // the title's and the name's left inset on the card
constexpr double kTitleClear = 14.0; // card kept clear of the title on the right, past the corner
constexpr double kSmallestTitle = 10.0;

TextStyle style(double size, Color const& colour) {
    TextStyle s;
    s.size = size;
    s.color = colour;
    s.weight = 1;
    return s;
}

// One knob for one setting, centred at x on the card; its 0..1 value is the host parameter's.
void add_setting_knob(MasterPitchDialog& dialog, int setting, char const* label, float min, float max,
                      char const* unit, double x) {
    // dialog.panel must be set before this runs, because the knob is placed relative to the card.
    EditorModel& model = dialog.model;
    Knob& knob = dialog.add<Knob>();
    knob.id = kMasterPitchSettingId + std::to_string(setting);
    knob.label = label;
    // Maps the setting's range onto the knob's 0..1, and set below is the inverse. A 25 ms grain
    // in 10..40 reads as 15 / 30 = 0.5, and 0.5 writes 25 back. min and max must differ.
    knob.value = [&model, setting, min, max] {
        return static_cast<double>((model.master_pitch_setting(setting) - min) / (max - min));
    };
    knob.set = [&model, setting, min, max](double v) {
        model.set_master_pitch_setting(setting,
                                       static_cast<float>(double{min} + v * (double{max} - double{min})));
    };
    // The unit is captured as a bare pointer, so it must be a string that lives as long as the
    // knob, such as a literal.
    knob.text = [&model, setting, unit] {
        double const value = model.master_pitch_setting(setting);
        if (setting != kFormantSemitones) return decimal_text(value, 0) + " " + unit;
        std::string const number = decimal_text(value, 1);
        return (number.front() == '-' ? number : "+" + number) + " " + unit; // always signed
    };
    // Formants run from -12 to 12, so their zero sits at the middle of the knob's travel.
    knob.bipolar = setting == kFormantSemitones;
    knob.rect = {x - 22, dialog.panel.y + 73, 44, 44};
    knob.on_layout();
}

bool phase_locked(EditorModel const& model) {
    return model.master_pitch_setting(kPhaseLock) >= kPhaseLockOn;
}

} // namespace

char const* pitch_algorithm_name(int algorithm) {
    if (algorithm == 0) return "GRANULAR";
    if (algorithm == 1) return "PHASE VOCODER";
    return "SIGNALSMITH";
}

MasterPitchDialog::MasterPitchDialog(EditorModel& editor, Size window)
    : model(editor), algorithm(editor.pitch_algorithm()) {
    id = kPitchSettingsDialogId;
    double const w = window.width;
    double const h = window.height;
    rect = {0, 0, w, h};
    // Algorithm 2 has two knobs: on 250 units they are centred at 75 and 175, which leaves 56
    // between them.
    double const width = algorithm == 2 ? 250 : 210;
    // Rounded down so that the card starts on whole coordinates, whatever the window's size.
    panel = {std::floor((w - width) / 2), std::floor((h - 220) / 2), width, 220};
    Rect const& p = panel;

    Button& done = add<Button>("DONE", [&editor] { editor.close_pitch_settings(); });
    done.id = "master.pitch.dialog.close";
    done.rect = {p.x + p.w - 100, p.y + p.h - 42, 80, 26};
    done.on_layout();

    if (algorithm == 0) {
        add_setting_knob(*this, kGrainMs, "GRAIN", 10, 40, "ms", p.x + 0.5 * p.w);
    } else if (algorithm == 1) {
        // The fixed label stays empty because label_fn supplies the text from the current state.
        Button& lock = add<Button>(std::string(), [&editor] {
            editor.set_master_pitch_setting(kPhaseLock, phase_locked(editor) ? 0.0f : 1.0f);
        });
        lock.id = "master.pitch.dialog.phase_lock";
        lock.label_fn = [&editor] {
            return std::string(phase_locked(editor) ? "PHASE LOCK: ON" : "PHASE LOCK: OFF");
        };
        lock.toggle = [&editor] { return phase_locked(editor); };
        lock.rect = {p.x + (p.w - 155) / 2, p.y + 82, 155, 30};
        lock.on_layout();
    } else {
        add_setting_knob(*this, kTonalityHz, "TONALITY", 0, 20000, "Hz", p.x + 0.3 * p.w);
        add_setting_knob(*this, kFormantSemitones, "FORMANTS", -12, 12, "st", p.x + 0.7 * p.w);
    }
}

MasterPitchDialog::~MasterPitchDialog() = default;

void MasterPitchDialog::paint(Painter const& painter) {
    Theme const& t = painter.theme;
    Renderer& r = painter.renderer;
    // The dimming covers the whole window and has to come before the card, or it would darken the
    // card too.
    r.fill(rect, 0, {0, 0, 0, 0.58});
    paint_dialog_card(painter, panel, CardShadow::none);
    // At 13 points the title is wider than the 210-wide card leaves it and runs onto the outline:
    // it steps down in half points until it keeps clear of the right edge.
    char const* const title = "MASTER PITCH SETTINGS";
    TextStyle title_style = style(13, t.text);
    fit_text(r, title, title_style, panel.w - kTextInset - kTitleClear, kSmallestTitle);
    r.text(panel.x + kTextInset, panel.y + 30, title, title_style);
    // Names the algorithm stored at construction, not the model's current one, so the name matches
    // the controls that were built.
    r.text(panel.x + kTextInset, panel.y + 51, pitch_algorithm_name(algorithm), style(10, t.primary));
}

} // namespace velmorant::ui
