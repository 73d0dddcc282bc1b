/*
 * Builds the card's widgets once and binds them to the model through callbacks, so the controls
 * hold no copy of a setting: values, labels and check marks are read from the model when asked
 * for, and input writes straight back to it. Creation and placement are separate steps joined only
 * by the widget ids; layout_pitch_card can therefore run again at any time after add_pitch_card.
 * The knobs work in normalised values, which the text helpers here turn into semitones and
 * milliseconds.
 */
#include "pages/pitch_card.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "widgets/decimal_text.h"
#include "widgets/knob.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kPitchSpanSemitones = 24.0; // the knob spans -24..+24 semitones
constexpr double kGlideSpanMs = 1000.0;
constexpr double kLabelSize = 8.5;
constexpr double kBox = 12.0;
constexpr double kBoxToLabel = 17.0; // the box and the 5-unit gap before the label
constexpr double kMenuWidth = 184.0; // the menu opens with its right part under the button

constexpr char const* kCardId = "master.pitch.card";

struct Placement {
    char const* id;
    Rect at; // relative to the card's corner
};

// The ids must match those given in add_pitch_card: one that is not found is skipped and its
// widget stays unplaced. The card's width of 310 is repeated in layout_pitch_card and is part of
// kKeyboardMarginWithCard in the page builder, so the three change together.
constexpr Placement kPlacements[] = {
    {kCardId, {0.0, 0.0, 310.0, 78.0}},
    {"footer.master_pitch", {16.0, 16.0, 32.0, 32.0}},
    {"footer.key_glide", {72.0, 16.0, 32.0, 32.0}},
    {"master.pitch.mapping", {122.0, 13.0, 100.0, 22.0}},
    {"master.pitch.algorithm", {122.0, 43.0, 100.0, 24.0}},
    {"master.pitch.legato", {236.0, 13.0, 70.0, 22.0}},
    {"master.pitch.settings", {236.0, 43.0, 20.0, 20.0}},
};

// Maps 0..1 linearly to -24..+24 semitones with 0.5 as the centre: 0.75 gives 0.75 * 48 - 24 = 12.
// A value of 0.49 gives -0.48, which the next step turns into a plain zero.
std::string pitch_text(double effective) {
    double semitones = effective * 2.0 * kPitchSpanSemitones - kPitchSpanSemitones;
    // Whatever prints as no transposition reads "+0 st", never "-0 st".
    if (std::fabs(semitones) <= 0.5) semitones = 0.0;
    return signed_decimal_text(semitones, 0) + " st";
}

// A glide of 0.25 reads "250 ms".
std::string glide_text(double glide) {
    return decimal_text(glide * kGlideSpanMs, 0) + " ms";
}

TextStyle label_style(Color const& colour) {
    TextStyle style;
    style.size = kLabelSize;
    style.weight = 1;
    style.color = colour;
    return style;
}

// The box at bx, vertically centred in the rect, and the label beside it.
void paint_checkbox(Painter const& painter, Rect const& rect, double bx, bool on, char const* label) {
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    // In a 22-unit-high rect the 12-unit box starts 5 below the top.
    double const by = rect.y + (rect.h - kBox) / 2.0;
    if (on) {
        out.fill({bx, by, kBox, kBox}, 2.0, theme.primary);
        Point const check[3] = {{bx + 2.5, by + 6.0}, {bx + 5.0, by + 9.0}, {bx + 10.0, by + 3.0}};
        out.polyline(check, 3, theme.on_primary, 1.5);
    } else {
        out.fill({bx, by, kBox, kBox}, 2.0, theme.text_dim);
    }
    out.text(bx + kBoxToLabel, rect.y + rect.h / 2.0 + 3.0, label, label_style(theme.text));
}

Knob& add_knob(Component& card, char const* id, char const* label) {
    Knob& knob = card.add<Knob>();
    knob.id = id;
    knob.label = label;
    knob.readout_on_hover = true;
    knob.readout_width = 56.0;
    knob.key = -1;
    return knob;
}

} // namespace

void add_pitch_card(Component& root, EditorModel& model) {
    PitchCard& card = root.add<PitchCard>();
    card.id = kCardId;

    Knob& pitch = add_knob(card, "footer.master_pitch", "PITCH");
    // value and set both work on the stored master pitch, while the readout below uses the
    // effective pitch. The text can therefore differ from the stored value while a key-mapped note
    // shifts the pitch.
    pitch.value = [&model] { return model.master_pitch(); };
    // Idle, the dial shows the pitch the engine applies now (a key-mapped note moves it).
    pitch.display = [&model] { return model.effective_pitch(); };
    pitch.text = [&model] { return pitch_text(model.effective_pitch()); };
    pitch.set = [&model](double v) { model.set_master_pitch(v); };
    pitch.bipolar = true;

    Knob& glide = add_knob(card, "footer.key_glide", "GLIDE");
    glide.value = [&model] { return model.key_glide(); };
    glide.text = [&model] { return glide_text(model.key_glide()); };
    glide.set = [&model](double v) { model.set_key_glide(v); };

    card.add<KeyPitchCheckbox>(model).id = "master.pitch.mapping";
    card.add<LegatoCheckbox>(model).id = "master.pitch.legato";

    Button& algorithm = card.add<Button>();
    algorithm.id = "master.pitch.algorithm";
    // Any number other than 0 and 1 reads "ADVANCED", which includes the menu's third entry,
    // number 2.
    algorithm.label_fn = [&model] {
        int const n = model.pitch_algorithm();
        return std::string(n == 0 ? "GRANULAR" : n == 1 ? "VOCODER" : "ADVANCED");
    };
    // The button is captured by reference so that its rect is read when the menu opens, after
    // layout, and not here where it is still empty.
    algorithm.action = [&model, &algorithm] { open_pitch_algorithm_menu(model, algorithm); };

    PitchSettingsButton& settings = card.add<PitchSettingsButton>();
    settings.id = "master.pitch.settings";
    settings.action = [&model] { model.open_pitch_settings(); };
}

// Works in window coordinates: a content rect of {12, 60, 1176, 632} puts the card's corner at
// (878, 701) and the algorithm button at (1000, 744). The result depends on the content rect
// alone, so dragging the column split leaves the card where it is.
void layout_pitch_card(Component& root, Rect content) {
    double const x = content.x + content.w - 310.0;
    double const y = content.y + content.h + 9.0;
    for (Placement const& p : kPlacements) {
        Component* const widget = root.find(p.id);
        if (!widget) continue;
        widget->rect = {x + p.at.x, y + p.at.y, p.at.w, p.at.h};
        widget->on_layout();
    }
}

void open_pitch_algorithm_menu(EditorModel& model, Button const& button) {
    // The position in this list is the number handed to set_pitch_algorithm, so reordering the
    // labels would change what each entry selects.
    static constexpr char const* kLabels[3] = {"Granular", "Phase vocoder", "Signalsmith"};
    std::vector<MenuItem> items;
    for (int i = 0; i < 3; ++i) {
        MenuItem item;
        item.label = kLabels[i];
        // The index is captured by value because the action runs after the loop has ended.
        item.action = [&model, i] { model.set_pitch_algorithm(i); };
        items.push_back(std::move(item));
    }
    // Lines up the right edges of menu and button: for a button at x 1000 and 100 wide, the menu
    // starts at 1000 + 100 - 184 = 916.
    model.open_menu(std::move(items), "PITCH ALGORITHM", button.rect.x + button.rect.w - kMenuWidth,
                    button.rect.y);
}

void PitchCard::paint(Painter const& painter) {
    Theme const& theme = painter.theme;
    painter.renderer.fill(rect, 16.0, mix(theme.panel, theme.text, 0.16));
    // Painted second and inset by 1 on each side, so only the rim of the first fill stays visible.
    // The radius is 1 smaller as well, which keeps the rim even around the corners.
    painter.renderer.fill({rect.x + 1.0, rect.y + 1.0, rect.w - 2.0, rect.h - 2.0}, 15.0, theme.panel);
}

void KeyPitchCheckbox::paint(Painter const& painter) {
    static constexpr char const* kLabel = "KEY TRACKING";
    // Measured in the same style paint_checkbox draws with, since box, gap and label are centred
    // as one group. A 63-unit label in a 100-unit rect puts the box (100 - 17 - 63) / 2 = 10 from
    // the left.
    double const label_w = painter.renderer.text_width(kLabel, label_style(painter.theme.text));
    paint_checkbox(painter, rect, rect.x + (rect.w - kBoxToLabel - label_w) / 2.0, model.key_mapped_pitch(),
                   kLabel);
}

// paint reads the setting from the model, so the hash has to include it for a change made
// elsewhere to show up in the hash.
void KeyPitchCheckbox::hash(Hash& h) const {
    h.flag(model.key_mapped_pitch());
}

bool KeyPitchCheckbox::press(MouseEvent const& event) {
    // Other mouse buttons return false and leave the setting alone.
    if (event.button != MouseButton::primary) return false;
    model.set_key_mapped_pitch(!model.key_mapped_pitch());
    return true;
}

void LegatoCheckbox::paint(Painter const& painter) {
    paint_checkbox(painter, rect, rect.x + 4.0, model.key_legato(), "LEGATO");
}

void LegatoCheckbox::hash(Hash& h) const {
    h.flag(model.key_legato());
}

bool LegatoCheckbox::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
    model.set_key_legato(!model.key_legato());
    return true;
}

void PitchSettingsButton::paint(Painter const& painter) {
    painter.button_body(rect, state(), accent, 1.0);
    Renderer& out = painter.renderer;
    Color const& colour = hovered ? painter.theme.primary : painter.theme.text;
    double const cx = rect.x + rect.w / 2.0;
    double const cy = rect.y + rect.h / 2.0;
    out.arc(cx, cy, 4.2, 0.0, 2.0 * std::numbers::pi, colour, 1.4);
    out.circle(cx, cy, 1.1, colour);
    // Eight teeth, 45 degrees apart, from radius 4.5 to 6. They start close enough to the 1.4-wide
    // ring at radius 4.2 to join its stroke without a gap.
    for (int k = 0; k < 8; ++k) {
        double const a = k * std::numbers::pi / 4.0;
        Point const spoke[2] = {{cx + 4.5 * std::cos(a), cy + 4.5 * std::sin(a)},
                                {cx + 6.0 * std::cos(a), cy + 6.0 * std::sin(a)}};
        out.polyline(spoke, 2, colour, 1.5);
    }
}

} // namespace velmorant::ui
