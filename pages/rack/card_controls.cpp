/*
 * Builds the controls inside a module card and connects them to the model through callbacks.
 * add_card_body picks the set for the module's type; the helpers create each control, give it an
 * id derived from the card's, and bind closures that read the stored parameter when called and
 * write through send_param. Knobs and the slider work in a normalised 0..1 range, while edits and
 * choice menus carry plain parameter values. The closures refer to the card and its controls by
 * reference, so those must stay at their addresses as long as the controls can be called.
 */
#include "pages/rack/card_controls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dsp/chord_table.h"
#include "dsp/note_name.h"
#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/point_editors/mod_amount.h"
#include "pages/point_editors/shaper_editor.h"
#include "pages/rack/chord_plot.h"
#include "pages/rack/distortion_plot.h"
#include "pages/rack/gate_scope.h"
#include "pages/rack/module_card.h"
#include "pages/rack/multi_peak_panel.h"
#include "pages/rack/param_value_text.h"
#include "pages/rack/shade.h"
#include "widgets/button.h"
#include "widgets/decimal_text.h"
#include "widgets/knob.h"
#include "widgets/slider.h"

namespace velmorant::ui {
namespace {

// Shown as the note of a knob's link target while the module is disabled.
constexpr char const* kBypassedNote = "this module is bypassed";

// PITCH SHIFT and CHORD RESONATOR parameters that buttons, not knobs, edit.
constexpr int kPitchGrain = 1;
// These indices are positions in the module's params array and double as the param argument of
// send_param, so they must match the order of the parameter table.
constexpr int kPitchAlgorithm = 3;
constexpr int kPitchPhaseLock = 4;
constexpr int kPitchTonality = 5;
constexpr int kPitchFormants = 6;
constexpr int kDistortionMode = 1;
constexpr int kChord = 0;
constexpr int kFollow = 1;
constexpr int kRoot = 2;
// The parameters from the first to the last of this range get plain knobs; the other indices named
// here belong to buttons.
constexpr int kChordKnobsFirst = 3;
constexpr int kChordKnobsLast = 6;
constexpr int kShape = 7;
constexpr int kWaterfall = 8;

// Nearest integer, halves away from zero. A stored value is finite (edits and loads refuse the
// rest) but unclamped, so keep it far from the integer limits; anything else reads as 0.
long rounded(double v) {
    // The 1e9 limit fits a long even where long has only 32 bits, so lround cannot overflow.
    return std::isfinite(v) ? std::lround(std::clamp(v, -1e9, 1e9)) : 0;
}

// Takes the value in the parameter's own units, not normalised, and narrows it to float. The value
// is not limited here.
void send_param(EditorModel& model, int module_id, int param, double value) {
    Edit edit;
    edit.kind = kind_of(EditKind::ModuleParam);
    edit.index = module_id;
    edit.sub = param;
    edit.value = static_cast<float>(value);
    model.send(edit);
}

// Gives the raw stored number, possibly outside the table's range. The index is not checked, so
// param must be valid for the array.
double stored(ModuleCard const& card, int param) {
    return static_cast<double>(card.data().params[static_cast<std::size_t>(param)]);
}

// A route from a modulator to the target exists: the control draws its modulation mark.
bool linked(Patch const& patch, int target) {
    // Targets count from 1; anything lower means the parameter cannot be modulated.
    if (target < 1) return false;
    int const n = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < n; ++i) {
        RouteData const& route = patch.routes.items[static_cast<std::size_t>(i)];
        // Depth is not looked at: a route with zero depth still shows the mark, although
        // live_param_value does not count it as driving the parameter.
        if (route.source >= 0 && route.source < kModulators && route.target == target) return true;
    }
    return false;
}

// What a knob and the slider share: the readout, the edit, the held key, the modulation mark and,
// for a modulation target, the live value. The row is the table's, fixed when the card is built,
// so a stale card (whose data() is the default module) never reads another kind's range.
template <class Control>
void bind_param(Control& control, ModuleCard& card, ParamInfo const& row, int param) {
    // Here v is the control's 0..1 position. A row from -24 to 24 has range 48, so v = 0.75 sends
    // -24 + 0.75 * 48 = 12.
    double const min = static_cast<double>(row.min);
    double const range = static_cast<double>(row.max) - static_cast<double>(row.min);
    int const target = module_target(card.id, param);
    EditorModel& model = card.model;
    int const module_id = card.id;
    // The qualified name is needed because the card's own id is the module's number, while
    // Component::id is the text id that child ids extend.
    control.id = card.Component::id + ".p" + std::to_string(param);
    control.label = row.name;
    control.text = [&card, &row, param] { return param_value_text(row, stored(card, param)); };
    control.set = [&model, module_id, param, min, range](double v) {
        send_param(model, module_id, param, min + v * range);
    };
    control.key = target;
    control.modulated = [&model, target] { return linked(model.preset(), target); };
    // A zero span marks a parameter without modulation, which gets no live callback at all. The
    // row is captured by reference and must outlive the control.
    if (row.span != 0.0)
        control.live = [&card, &row, param](double& out) { return live_param_value(card, row, param, out); };
}

// Adds a knob for one table row and appends it to card.knobs, so the order of calls is the order
// of that list.
void add_knob(ModuleCard& card, int param) {
    ParamInfo const& row = module_info(card.data().type).params[static_cast<std::size_t>(param)];
    Knob& knob = card.add<Knob>();
    bind_param(knob, card, row, param);
    double const min = static_cast<double>(row.min);
    double const range = static_cast<double>(row.max) - static_cast<double>(row.min);
    // The inverse of the set callback in bind_param: with range -24 to 24, a stored 12 gives (12 +
    // 24) / 48 = 0.75. An unclamped stored value can fall outside 0..1 here.
    knob.value = [&card, param, min, range] { return (stored(card, param) - min) / range; };
    if (row.span != 0.0) {
        int const target = module_target(card.id, param);
        // Offers the knob as a drop place for modulation links. The centre and radius are read at
        // call time, so they follow the current layout.
        knob.targets = [&card, &knob, target](std::vector<LinkTarget>& out) {
            LinkTarget t;
            t.x = knob.centre_x();
            t.y = knob.centre_y();
            t.radius = knob.rect.w / 2.0;
            t.label = destination_name(card.model.preset(), target);
            t.targets = {target};
            t.flags = {true};
            // A bypassed module can still be linked: the target stays active and only carries the
            // note.
            t.note = card.data().enabled ? "" : kBypassedNote;
            t.active = true;
            out.push_back(std::move(t));
        };
    }
    card.knobs.push_back(&knob);
}

// One row of a choice menu: its label and the value choosing it sends.
struct Choice {
    char const* label;
    double value;
};

// A button captioned from the module that opens the menu of its parameter's choices below itself,
// the current one marked. The rows capture the editor and the module id, never the card: a menu
// may outlive the page it was opened from.
Button& add_choice(ModuleCard& card, char const* suffix, std::function<std::string()> caption,
                   char const* title, std::vector<Choice> choices, int param,
                   std::function<bool(double stored_value, double item)> marked) {
    Button& button = card.add<Button>();
    button.id = card.Component::id + suffix;
    button.label_fn = std::move(caption);
    // The menu is built anew on each click, so the marked row reflects the value stored at that
    // moment. The title is captured as a bare pointer and must outlive the button; string literals
    // do.
    button.action = [&card, &button, title, choices = std::move(choices), param, marked = std::move(marked)] {
        EditorModel& model = card.model;
        int const module_id = card.id;
        double const now = stored(card, param);
        std::vector<MenuItem> rows;
        rows.reserve(choices.size());
        for (Choice const& choice : choices) {
            MenuItem row;
            row.label = choice.label;
            // The comparison is left to the caller because each parameter folds its raw value
            // differently: by rounding, clamping, wrapping or a threshold.
            row.current = marked(now, choice.value);
            row.action = [&model, module_id, param, value = choice.value] {
                send_param(model, module_id, param, value);
            };
            rows.push_back(std::move(row));
        }
        // Opens the menu at the button's left edge, 24 units below its top.
        model.open_menu(std::move(rows), title, button.rect.x, button.rect.y + 24.0);
    };
    return button;
}

// The thresholds agree with rounding to the nearest integer, so the caption and the marked menu
// row match: 1.4 reads VOCODER and 1.5 reads SIGNALSMITH.
std::string algorithm_caption(double algorithm) {
    if (algorithm < 0.5) return "GRANULAR";
    if (algorithm < 1.5) return "VOCODER";
    return "SIGNALSMITH";
}

long distortion_mode(double mode) {
    return rounded(std::clamp(mode, 0.0, 2.0));
}

// Limits the result to the chord table, since it is used directly as an index into it.
long chord_index(double chord) {
    return std::clamp(rounded(chord), 0L, static_cast<long>(dsp::kChords.size()) - 1);
}

// Wraps onto the twelve pitch classes. The remainder of a negative number is negative in C++, so
// -1 first yields -1 and then becomes 11.
long root_index(double root) {
    long const r = rounded(root) % 12;
    return r < 0 ? r + 12 : r;
}

void add_pitch_shift(ModuleCard& card) {
    card.choice_button = &add_choice(
        card, ".algorithm", [&card] { return algorithm_caption(stored(card, kPitchAlgorithm)); },
        "PITCH ALGORITHM", {{"Granular", 0}, {"Phase vocoder", 1}, {"Signalsmith", 2}}, kPitchAlgorithm,
        [](double v, double item) { return static_cast<double>(rounded(v)) == item; });
    // The knob set follows the algorithm as it was when the page was built; choosing another one
    // rebuilds the page.
    long const algorithm = rounded(stored(card, kPitchAlgorithm));
    // The button edits the algorithm, so that index never gets a knob. Among the first seven
    // parameters, algorithm 0 leaves knobs for 0, 1 and 2, algorithm 1 for 0, 2 and 4, and
    // algorithm 2 for 0, 2, 5 and 6.
    int const count = module_info(ModuleType::PitchShift).param_count;
    for (int p = 0; p < count; ++p) {
        if (p == kPitchAlgorithm) continue;
        if (p == kPitchGrain && algorithm > 0) continue;
        if (p == kPitchPhaseLock && algorithm != 1) continue;
        if ((p == kPitchTonality || p == kPitchFormants) && algorithm < 2) continue;
        add_knob(card, p);
    }
}

void add_distortion(ModuleCard& card) {
    EditorModel& model = card.model;
    DistortionPlot& plot = card.add<DistortionPlot>(model, card.id);
    plot.id = card.Component::id + ".graph";
    card.distortion_plot = &plot;
    card.choice_button = &add_choice(
        card, ".mode",
        [&card] {
            static constexpr char const* kCaptions[3] = {"SATURATOR", "TUBE", "HARD CLIP"};
            return std::string(kCaptions[distortion_mode(stored(card, kDistortionMode))]);
        },
        "DISTORTION", {{"Saturator", 0}, {"Tube saturator", 1}, {"Hard clip", 2}}, kDistortionMode,
        [](double v, double item) { return static_cast<double>(distortion_mode(v)) == item; });
    // Parameter 0 is the only one given a knob; the mode at index 1 belongs to the button above.
    add_knob(card, 0);
}

void add_chord_resonator(ModuleCard& card) {
    EditorModel& model = card.model;
    ChordPlot& plot = card.add<ChordPlot>(model, card.id);
    plot.id = card.Component::id + ".graph";
    card.chord_plot = &plot;

    // Each menu value is the chord's index in the table, so rows and stored values stay in step
    // when the table changes length.
    std::vector<Choice> chords;
    for (std::size_t i = 0; i < dsp::kChords.size(); ++i)
        chords.push_back({dsp::kChords[i].name, static_cast<double>(i)});
    card.chord_button = &add_choice(
        card, ".chord", [&card] { return std::string(dsp::kChords[chord_index(stored(card, kChord))].name); },
        "CHORD", std::move(chords), kChord,
        [](double v, double item) { return static_cast<double>(chord_index(v)) == item; });

    Button& follow = card.add<Button>("FOLLOW");
    follow.id = card.Component::id + ".follow";
    // The flag is stored as a number: 0.5 and above counts as on. The action uses the same
    // threshold and sends exactly 0 or 1.
    follow.toggle = [&card] { return stored(card, kFollow) >= 0.5; };
    follow.action = [&card] {
        send_param(card.model, card.id, kFollow, stored(card, kFollow) >= 0.5 ? 0.0 : 1.0);
    };
    card.follow_button = &follow;

    card.shape_button = &add_choice(
        card, ".shape", [&card] { return std::string(stored(card, kShape) >= 0.5 ? "COMB" : "PEAKS"); },
        "SHAPE", {{"Peaks (filter)", 0}, {"Comb", 1}}, kShape,
        [](double v, double item) { return (v >= 0.5) == (item == 1.0); });

    // The values are the milliseconds themselves, not row indices.
    std::vector<Choice> waterfall = {{"Off", 0},    {"5 ms", 5},   {"10 ms", 10},
                                     {"20 ms", 20}, {"30 ms", 30}, {"50 ms", 50}};
    // The caption shows whatever is stored, rounded to whole milliseconds, even if the menu has no
    // such row: 15 reads "WF 15 ms" and no row is marked. Anything rounding below 1 reads as off.
    card.waterfall_button = &add_choice(
        card, ".waterfall",
        [&card] {
            long const w = rounded(stored(card, kWaterfall));
            return w < 1 ? std::string("WF OFF") : "WF " + decimal_text(static_cast<double>(w), 0) + " ms";
        },
        "WATERFALL", std::move(waterfall), kWaterfall,
        [](double v, double item) { return static_cast<double>(rounded(v)) == item; });

    // The menu lists pitch classes 0 to 11, and root_index wraps the stored root before comparing,
    // so a stored 14 marks row 2.
    std::vector<Choice> roots;
    for (int i = 0; i < 12; ++i) roots.push_back({dsp::note_name(i), static_cast<double>(i)});
    card.root_button = &add_choice(
        card, ".root",
        [&card] {
            return std::string("ROOT ") + dsp::note_name(static_cast<int>(root_index(stored(card, kRoot))));
        },
        "ROOT", std::move(roots), kRoot,
        [](double v, double item) { return static_cast<double>(root_index(v)) == item; });

    for (int p = kChordKnobsFirst; p <= kChordKnobsLast; ++p) add_knob(card, p);
}

} // namespace

// Adds the modulation to the stored value in parameter units and then normalises. With a row from
// 0 to 20, span 20, stored value 10 and a modulation amount of 0.25, the result is (0.25 * 20 + 10
// - 0) / 20 = 0.75. The result is not clamped, and out is left untouched whenever false is
// returned.
bool live_param_value(ModuleCard const& card, ParamInfo const& row, int param, double& out) {
    ModuleData const& module = card.data();
    LiveState* const live = card.model.live();
    int const target = module_target(card.id, param);
    if (!module.enabled || !live || target < 1) return false;
    Patch const& patch = card.model.preset();
    float sources[kModulators];
    if (!modulation_now(patch, live, sources)) return false;
    bool driven = false;
    int const n = std::clamp(patch.routes.count, 0, kMaxRoutes);
    // Looks for one route that really moves the target and stops at the first; the total over the
    // routes is left to mod_amount. Sources are range-checked before they index the envelope and
    // source arrays.
    for (int i = 0; i < n && !driven; ++i) {
        RouteData const& route = patch.routes.items[static_cast<std::size_t>(i)];
        if (route.target != target || route.source < 0 || route.source >= kModulators) continue;
        auto const s = static_cast<std::size_t>(route.source);
        // A route counts only with a non-zero depth or offset, an envelope that is switched on and
        // a source value that is not negative.
        driven =
            (route.depth != 0.0f || route.offset != 0.0f) && patch.envelopes[s].on != 0 && sources[s] >= 0.0f;
    }
    if (!driven) return false;
    double const range = static_cast<double>(row.max) - static_cast<double>(row.min);
    double const value = static_cast<double>(module.params[static_cast<std::size_t>(param)]);
    out = (static_cast<double>(mod_amount(patch, sources, target)) * row.span + value -
           static_cast<double>(row.min)) /
          range;
    return true;
}

// Creates the children in a fixed order per type and stores pointers to them in the card. Types
// that leave the switch by break get a Shade as their last child; the Eq and Waveshaper cases
// return first and have none.
void add_card_body(ModuleCard& card) {
    EditorModel& model = card.model;
    ModuleType const type = card.data().type;
    std::string const& base = card.Component::id;
    switch (type) {
    case ModuleType::Eq: {
        EqEditor& eq = card.add<EqEditor>(model, card.id);
        eq.id = base + ".graph";
        card.eq_editor = &eq;
        // The panel takes a reference to the EQ editor, so the editor has to be created first.
        MultiPeakPanel& panel = card.add<MultiPeakPanel>(model, eq, card.id);
        panel.id = base + ".multi_peak";
        card.multi_peak = &panel;
        return;
    }
    case ModuleType::Waveshaper: {
        ShaperEditor& shaper = card.add<ShaperEditor>(model, card.id);
        shaper.id = base + ".graph";
        card.shaper_editor = &shaper;
        Slider& mix = card.add<Slider>();
        // bind_param supplies the label, text, key and modulation mark; its set callback is then
        // replaced below, so this call must come first.
        bind_param(mix, card, module_info(type).params[0], 0);
        mix.value = [&card] { return stored(card, 0); }; // already 0..1
        // Sends the slider position unchanged, matching the value callback, which reads the stored
        // number without normalising it.
        mix.set = [&model, module_id = card.id](double v) { send_param(model, module_id, 0, v); };
        card.mix_slider = &mix;
        return;
    }
    case ModuleType::TailGate: {
        GateScope& scope = card.add<GateScope>(model, card.id);
        scope.id = base + ".scope";
        card.scope = &scope;
        // Every parameter of this type gets a knob, in table order, below the scope in the child
        // list.
        for (int p = 0; p < module_info(type).param_count; ++p) add_knob(card, p);
        break;
    }
    case ModuleType::PitchShift:
        add_pitch_shift(card);
        break;
    case ModuleType::Distortion:
        add_distortion(card);
        break;
    case ModuleType::ChordResonator:
        add_chord_resonator(card);
        break;
    default:
        // A type outside the known range has no parameter table to read, so the card stays without
        // controls and without a shade.
        if (!valid_module_type(type)) return;
        for (int p = 0; p < module_info(type).param_count; ++p) add_knob(card, p);
        break;
    }
    card.shade = &card.add<Shade>(model, card.id);
}

} // namespace velmorant::ui
