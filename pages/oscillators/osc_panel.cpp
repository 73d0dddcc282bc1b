/*
 * Builds, places and wires the controls of one oscillator slot. The constructor chooses the
 * children by the oscillator's kind; they read the preset through callbacks whenever asked and
 * change it by sending an Edit to the model, so the panel holds no copy of the values.
 * hook_modulation runs after the knobs and slider exist and gives them their link targets and the
 * callbacks for the moving values, which go through live_offset or, for the level, live_level.
 * Layout then takes the full or the compact arrangement, and children that a kind lacks stay null
 * and are skipped.
 */
#include "pages/oscillators/osc_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/mod_amount.h"
#include "user/wavetable_pack.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr int kSources = kModulators; // routes from modulators 0..18 count
constexpr double kLowestCut = 20.0;
constexpr double kHighestCut = 20000.0;
const char* const kOffNote = "this oscillator is off";

// The waveform chooser: a button with a drop-down chevron near its right end.
class DropButton : public Button {
public:
    using Button::Button;
    ~DropButton() override = default;

    void paint(Painter const& painter) override {
        Button::paint(painter);
        double const cy = rect.y + rect.h / 2.0;
        double const right = rect.x + rect.w;
        Point const chevron[3] = {
            {right - 17.0, cy - 2.0}, {right - 13.0, cy + 2.0}, {right - 9.0, cy - 2.0}};
        painter.renderer.polyline(chevron, 3, hovered ? painter.theme.text : painter.theme.text_dim, 1.5);
    }
};

// The veil over a switched-off oscillator. It takes no input, so the controls under it still work.
class DimShade : public Component {
public:
    DimShade(EditorModel& editor, int oscillator) : model(editor), slot(oscillator) {}
    ~DimShade() override = default;

    void paint(Painter const& painter) override {
        if (switched_on()) return;
        Color veil = painter.theme.background;
        // Scales the theme's own alpha instead of replacing it, so a translucent background gives
        // a still lighter veil.
        veil.a *= 0.55;
        painter.renderer.fill(rect, 15.0, veil);
    }
    // The switch decides whether the veil is drawn, so it has to be part of the hash.
    void hash(Hash& h) const override { h.flag(switched_on()); }

    EditorModel& model;
    int slot;

private:
    bool switched_on() const { return model.preset().oscillators[static_cast<std::size_t>(slot)].on != 0; }
};

// Common form of the oscillator edits: the slot goes into index, the member into sub, and the
// value is narrowed to float.
Edit osc_edit(EditKind kind, int slot, int sub, double value) {
    Edit edit;
    edit.kind = kind_of(kind);
    edit.index = slot;
    edit.sub = sub;
    edit.value = static_cast<float>(value);
    return edit;
}

void send_member(EditorModel& model, int slot, OscMember member, double value) {
    model.send(osc_edit(EditKind::OscMember, slot, sub_of(member), value));
}

// The blend amount applies to waves 4 and 5 alone; for the others the slider shows 0 and is
// disabled.
bool blend_wave(Oscillator const& osc) {
    return osc.wave == 4 || osc.wave == 5;
}

// The clamp also keeps cut_position usable: a stored cut of 0 would otherwise reach the logarithm.
double cut_frequency(Oscillator const& osc) {
    return std::clamp(static_cast<double>(osc.high_cut), kLowestCut, kHighestCut);
}

// Logarithmic position on the slider: 20 Hz gives 0, 20000 Hz gives 1 and about 632 Hz gives 0.5.
// The slider's setter in build_slider is the inverse, so a change here needs the matching change
// there.
double cut_position(double freq_hz) {
    return std::log(freq_hz / kLowestCut) / std::log(kHighestCut / kLowestCut);
}

// Tells whether a link exists, not whether it moves anything: a route with no depth or with its
// source switched off counts too. moving_route is the stricter test for the live display.
bool routed(Patch const& patch, int target) {
    int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
        if (r.target == target && r.source >= 0 && r.source < kSources) return true;
    }
    return false;
}

// A route to `target` whose source is switched on, running now, and moves the target at all.
bool moving_route(Patch const& patch, float const (&values)[kModulators], int target) {
    int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
        if (r.target != target || r.source < 0 || r.source >= kSources) continue;
        // A route with zero depth but a nonzero offset still shifts the target, so both must be
        // zero to skip it.
        if (r.depth == 0.0f && r.offset == 0.0f) continue;
        if (patch.envelopes[static_cast<std::size_t>(r.source)].on == 0) continue;
        // modulation_now marks a source that is not running with -1; a value of 0 belongs to a
        // running source and counts.
        if (values[r.source] >= 0.0f) return true;
    }
    return false;
}

std::string number_text(double v, int decimals, const char* unit) {
    return decimal_text(v, decimals) + unit;
}

} // namespace

OscPanel::OscPanel(EditorModel& editor, int slot_index, bool compact_layout)
    : model(editor), slot(std::clamp(slot_index, 0, kOscillatorSlots - 1)) {
    constexpr int kAccents[3] = {1, 2, 0};
    // Slots cycle through three accents: 0, 1, 2 take 1, 2, 0, and slot 3 starts again with 1.
    accent = kAccents[slot % 3];
    // The kind is kept as it was at construction because the set of children depends on it;
    // layout, paint and the type line use this copy.
    kind = static_cast<int>(oscillator().kind);
    OscKind const k = oscillator().kind;
    bool const has_envelope = k == OscKind::Sub || k == OscKind::Blend || k == OscKind::Wavetable;
    // The full layout, with its embedded envelope, is left to SUB, BLEND and WAVETABLE oscillators
    // in slots 0 to 2. Everything else is compact whatever the caller asks.
    compact = compact_layout || slot > 2 || !has_envelope;
    id = "osc" + std::to_string(slot);

    EditorModel* const m = &model;
    int const s = slot;
    on = &add<Button>();
    on->id = id + ".on";
    on->accent = accent;
    on->label_fn = [this] { return oscillator().on != 0 ? std::string("ON") : std::string("OFF"); };
    on->toggle = [this] { return oscillator().on != 0; };
    // Reads the switch at the moment of the click and sends the opposite, so it stays right after
    // the preset has changed.
    on->action = [this, m, s] { send_member(*m, s, OscMember::On, oscillator().on != 0 ? 0.0 : 1.0); };

    remove = &add<Button>();
    remove->id = id + ".remove";
    remove->icon = "close";
    remove->action = [this] { open_delete_menu(); };

    if (k != OscKind::Sampler) {
        settings = &add<Button>();
        settings->id = id + ".settings";
        settings->icon = "gear";
        settings->action = [this] { open_osc_settings_menu(); };

        if (k != OscKind::Wavetable) {
            preview = &add<WaveView>(model, slot, accent, false);
            Button& chooser = add<DropButton>();
            chooser.id = id + ".wave";
            chooser.accent = accent;
            chooser.label_fn = [this] {
                return std::string(
                    kWaveformNames[static_cast<std::size_t>(std::clamp(oscillator().wave, 0, 7))]);
            };
            // Captures the button by reference, so the menu opens at the place the button has when
            // it is pressed.
            chooser.action = [this, &chooser] { open_waveform_menu(chooser); };
            choices.push_back(&chooser);
        } else {
            table_prev = &add<Button>();
            table_prev->id = id + ".table.prev";
            table_prev->icon = "left";
            table_prev->action = [this, m, s] {
                // Stops at the first table instead of wrapping; the next button stops at the last
                // one in the same way. Stored tables count from 0 and the name field from 1.
                send_member(*m, s, OscMember::Wave, std::max(oscillator().wave - 1, 0));
            };
            table_name = &add<Field>();
            table_name->text = [this] {
                return "TABLE " + std::to_string(oscillator().wave + 1) + " / " + std::to_string(kWavetables);
            };
            table_next = &add<Button>();
            table_next->id = id + ".table.next";
            table_next->icon = "right";
            table_next->action = [this, m, s] {
                send_member(*m, s, OscMember::Wave, std::min(oscillator().wave + 1, kWavetables - 1));
            };
            table_view = &add<WaveView>(model, slot, accent, true);
        }
        build_slider();
    } else {
        build_sampler();
    }

    // A knob works in 0..1, so each value callback maps the stored range onto it: an octave of 1
    // in -3..3 becomes (1 + 3) / 6, about 0.67. The setters in add_osc_knob undo the same mapping,
    // and the live callbacks in hook_modulation repeat it; the three must agree.
    add_osc_knob(
        0, "OCTAVE", [this] { return (double(oscillator().octave) + 3.0) / 6.0; },
        [this] { return number_text(double(oscillator().octave), 0, ""); });
    add_osc_knob(
        1, "SEMI", [this] { return (double(oscillator().semitone) + 12.0) / 24.0; },
        [this] { return number_text(double(oscillator().semitone), 0, " st"); });
    add_osc_knob(
        2, "FINE", [this] { return (double(oscillator().fine) + 100.0) / 200.0; },
        [this] { return number_text(double(oscillator().fine), 0, " ct"); });
    // A sampler has no phase knob: knobs[3] stays null, and the code that walks the knobs has to
    // allow for that.
    if (k != OscKind::Sampler)
        add_osc_knob(
            3, "PHASE", [this] { return double(oscillator().phase) / 360.0; },
            [this] { return number_text(double(oscillator().phase), 0, " deg"); });
    add_osc_knob(
        4, "LEVEL", [this] { return static_cast<double>(oscillator().level); },
        [this] { return decimal_text(double(oscillator().level), 3); });
    // Replaces the numbered id that add_osc_knob gave this knob.
    knobs[4]->id = id + ".level";
    // Must come after the slider and the knobs are built: it dereferences knobs 0, 1, 2 and 4
    // without a check and gives up on the slider if that is null.
    hook_modulation();

    if (!compact)
        envelope =
            &add<EnvelopeView>(model, slot, EnvelopeView::Style::embedded, "ENV " + std::to_string(slot + 1));
    shade = &add<DimShade>(model, slot);
}

OscPanel::~OscPanel() = default;

Oscillator const& OscPanel::oscillator() const {
    return model.preset().oscillators[static_cast<std::size_t>(slot)];
}

void OscPanel::build_slider() {
    EditorModel* const m = &model;
    int const s = slot;
    slider = &add<Slider>();
    slider->id = id + ".slider";
    slider->accent = accent;
    // Fixes the slider's meaning once, from the kind at construction. hook_modulation makes the
    // same choice for the modulation target, so a new case here needs one there. The constructor
    // does not call this for a sampler.
    switch (oscillator().kind) {
    case OscKind::Sub:
        slider->label = "SUB HIGH CUT";
        slider->value = [this] { return cut_position(cut_frequency(oscillator())); };
        slider->text = [this] { return number_text(cut_frequency(oscillator()), 0, " Hz"); };
        slider->set = [m, s](double v) {
            // Inverse of cut_position: v = 0.5 gives 20 * 1000^0.5, about 632 Hz.
            send_member(*m, s, OscMember::HighCut, kLowestCut * std::pow(kHighestCut / kLowestCut, v));
        };
        break;
    case OscKind::Blend:
        slider->label = "BLEND";
        slider->value = [this] {
            return blend_wave(oscillator()) ? static_cast<double>(oscillator().blend) : 0.0;
        };
        slider->text = [this] {
            return decimal_text(blend_wave(oscillator()) ? static_cast<double>(oscillator().blend) : 0.0, 3);
        };
        slider->set = [m, s](double v) { send_member(*m, s, OscMember::Blend, v); };
        slider->enabled = [this] { return blend_wave(oscillator()); };
        break;
    default:
        slider->label = "WT POSITION";
        slider->value = [this] { return static_cast<double>(oscillator().wt_position); };
        slider->text = [this] { return decimal_text(double(oscillator().wt_position), 3); };
        slider->set = [m, s](double v) { send_member(*m, s, OscMember::WtPosition, v); };
        break;
    }
}

// The index does three jobs: it names the knob, selects the member its setter writes, and is its
// place in knobs, where hook_modulation pairs it with an OscParam. The order 0..4 is therefore
// fixed as octave, semitone, fine, phase, level.
void OscPanel::add_osc_knob(int index, const char* caption, std::function<double()> value,
                            std::function<std::string()> readout) {
    Knob& knob = add<Knob>();
    knob.label = caption;
    knob.value = std::move(value);
    knob.text = std::move(readout);
    knob.accent = accent;
    knob.readout_width = 56.0;
    knob.id = id + ".knob." + std::to_string(index);
    EditorModel* const m = &model;
    int const s = slot;
    // OCTAVE and SEMI move in whole steps, halves away from zero; FINE and PHASE are continuous.
    switch (index) {
    case 0:
        // For example v = 0.7 gives 6 * 0.7 - 3 = 1.2, sent as octave 1.
        knob.set = [m, s](double v) { send_member(*m, s, OscMember::Octave, std::round(6.0 * v - 3.0)); };
        break;
    case 1:
        knob.set = [m, s](double v) { send_member(*m, s, OscMember::Semitone, std::round(24.0 * v - 12.0)); };
        break;
    case 2:
        knob.set = [m, s](double v) { send_member(*m, s, OscMember::Fine, 200.0 * v - 100.0); };
        break;
    case 3:
        knob.set = [m, s](double v) { send_member(*m, s, OscMember::Phase, 360.0 * v); };
        break;
    default:
        knob.set = [m, s](double v) { send_member(*m, s, OscMember::Level, v); };
        break;
    }
    knobs[static_cast<std::size_t>(index)] = &knob;
}

void OscPanel::hook_modulation() {
    // The target parameter of each knob, in knob order (kOscTargetInfo rows).
    constexpr OscParam kKnobParams[5] = {OscParam::Octave, OscParam::Semitone, OscParam::Fine,
                                         OscParam::Phase, OscParam::Level};
    // Returns the callback that describes one control as a link target. Position, label and note
    // are worked out when the callback runs, so they follow later layouts and renames. The control
    // is held by reference and must live as long as the callback.
    auto target_for = [this](Component const& control, int param, bool by_width) {
        return [this, &control, param, by_width](std::vector<LinkTarget>& out) {
            Patch const& patch = model.preset();
            int const target = osc_target(slot, param);
            LinkTarget t;
            t.x = control.rect.x + control.rect.w / 2.0;
            t.y = control.rect.y + control.rect.h / 2.0;
            // The slider is 16 high and far wider, so the smaller side gives it a radius of 8.
            // Knobs laid out by layout_knobs are 28 by 28 and get 14 either way.
            t.radius = (by_width ? control.rect.w : std::min(control.rect.w, control.rect.h)) / 2.0;
            t.label = destination_name(patch, target);
            t.targets = {target};
            t.flags = {true};
            t.active = true;
            // A switched-off oscillator can still be linked; the note just tells the user why
            // nothing is heard.
            if (oscillator().on == 0) t.note = kOffNote;
            out.push_back(std::move(t));
        };
    };
    for (int i = 0; i < 5; ++i) {
        Knob* const knob = knobs[static_cast<std::size_t>(i)];
        if (!knob) continue;
        int const param = static_cast<int>(kKnobParams[i]);
        knob->targets = target_for(*knob, param, i == 4);
        knob->modulated = [this, param] { return routed(model.preset(), osc_target(slot, param)); };
    }
    // Live callbacks return false, with v left alone, when there is nothing moving to show.
    // Otherwise the offset is added in the parameter's own unit before the mapping to 0..1: octave
    // 1 with an offset of 0.5 gives (1.5 + 3) / 6 = 0.75. The clamp stops the dial at its ends.
    knobs[0]->live = [this](double& v) {
        double m = 0.0;
        if (!live_offset(static_cast<int>(OscParam::Octave), m)) return false;
        v = std::clamp((double(oscillator().octave) + m + 3.0) / 6.0, 0.0, 1.0);
        return true;
    };
    knobs[1]->live = [this](double& v) {
        double m = 0.0;
        if (!live_offset(static_cast<int>(OscParam::Semitone), m)) return false;
        v = std::clamp((double(oscillator().semitone) + m + 12.0) / 24.0, 0.0, 1.0);
        return true;
    };
    knobs[2]->live = [this](double& v) {
        double m = 0.0;
        if (!live_offset(static_cast<int>(OscParam::Fine), m)) return false;
        v = std::clamp((double(oscillator().fine) + m + 100.0) / 200.0, 0.0, 1.0);
        return true;
    };
    if (knobs[3])
        // A modulated phase wraps around the dial instead of stopping at its ends.
        knobs[3]->live = [this](double& v) {
            double m = 0.0;
            if (!live_offset(static_cast<int>(OscParam::Phase), m)) return false;
            // Taking the fraction wraps in both directions: 350 + 30 degrees gives 1.056 and shows
            // 0.056, while -90 degrees gives -0.25 and shows 0.75.
            double const x = (double(oscillator().phase) + m) / 360.0;
            v = x - std::floor(x);
            return true;
        };
    knobs[4]->live = [this](double& v) { return live_level(v); };

    if (!slider) return;
    OscKind const k = oscillator().kind;
    // Has to name the parameter that build_slider's setter writes for the same kind; otherwise
    // links made on the slider would act on another value.
    int const param = static_cast<int>(k == OscKind::Sub     ? OscParam::HighCut
                                       : k == OscKind::Blend ? OscParam::Blend
                                                             : OscParam::WtPosition);
    slider->targets = target_for(*slider, param, false);
    slider->modulated = [this, param] { return routed(model.preset(), osc_target(slot, param)); };
    slider->live = [this, k, param](double& v) {
        double m = 0.0;
        if (!live_offset(param, m)) return false;
        Oscillator const& osc = oscillator();
        // The cut's offset is in octaves, so it multiplies the frequency: 1000 Hz with m = 1
        // becomes 2000 Hz, at position 0.67. The other two sliders add their offset directly.
        if (k == OscKind::Sub)
            v = cut_position(std::clamp(cut_frequency(osc) * std::exp2(m), kLowestCut, kHighestCut));
        else if (k == OscKind::Blend)
            v = std::clamp(double(osc.blend) + m, 0.0, 1.0);
        else
            v = std::clamp(double(osc.wt_position) + m, 0.0, 1.0);
        return true;
    };
}

// Gives the summed modulation of one parameter in its own unit. It fails, leaving m unwritten,
// when the oscillator is off, no source is live, or no running route moves this target.
// modulation_now has to succeed first, since it leaves the values at their initial zeros when it
// returns false and moving_route would read those as running.
bool OscPanel::live_offset(int param, double& m) const {
    Patch const& patch = model.preset();
    if (oscillator().on == 0) return false;
    LiveState const* live = model.live();
    float values[kModulators] = {};
    if (!modulation_now(patch, live, values)) return false;
    int const target = osc_target(slot, param);
    if (!moving_route(patch, values, target)) return false;
    // mod_amount is relative; the parameter's span turns it into octaves, semitones, cents or
    // degrees.
    m = double(mod_amount(patch, values, target)) * kOscTargetInfo[static_cast<std::size_t>(param)].span;
    return true;
}

// The level has its own path because it can also follow the sounding oscillator. With a moving
// route it shows the level shifted by macros, scaled by the engine's current level while a key is
// held. Without one it shows the current level if a key is held and the oscillator's own envelope
// is in use. In any other case it returns false and leaves v alone.
bool OscPanel::live_level(double& v) const {
    Patch const& patch = model.preset();
    LiveState const* live = model.live();
    Oscillator const& osc = oscillator();
    if (live == nullptr || osc.on == 0) return false;
    bool const all_modulators = live->key_held.load(std::memory_order_acquire) != 0;
    double const current =
        live->sample_levels[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
    int const target = osc_target(slot, OscParam::Level);
    float values[kModulators] = {};
    if (modulation_now(patch, live, values) && moving_route(patch, values, target)) {
        // Only macro routes move the shown level; other routes make it appear.
        double level = double(osc.level);
        int const count = std::clamp(patch.routes.count, 0, kMaxRoutes);
        for (int i = 0; i < count; ++i) {
            RouteData const& r = patch.routes.items[static_cast<std::size_t>(i)];
            if (r.target != target || r.source < 0 || r.source >= kSources) continue;
            auto const source = static_cast<std::size_t>(r.source);
            // An envelope route has been enough to get here through moving_route, but its share is
            // left out of the sum.
            if (patch.mod_is_macro[source] == 0 || patch.envelopes[source].on == 0) continue;
            double x = values[source];
            if (x < 0.0) continue;
            // The curve bends x by the exponent 2^(2 * curve): a curve of 0.5 gives exponent 2, so
            // 0.5 becomes 0.25, and -0.5 gives exponent 0.5, so 0.25 becomes 0.5. Zero leaves x
            // straight and skips the power.
            if (r.curve != 0.0f) x = std::pow(std::min(x, 1.0), std::exp2(2.0 * double(r.curve)));
            // Centres the 0..1 shape on zero, after the curve has been applied, so the route
            // swings to both sides of its offset.
            if (r.bipolar != 0) x -= 0.5;
            // With level 0.5, offset 0, route depth 0.4, x = 0.5 and macro depth 1 the level
            // becomes 0.7. Several routes add up, and the clamp comes after the sum, so opposite
            // routes can cancel beyond the ends.
            level += (double(r.offset) + double(r.depth) * x) * double(patch.macros[source].depth);
        }
        // With no key held there is no sounding level to follow, so the macro result is shown
        // unscaled.
        v = std::clamp(level, 0.0, 1.0) * (all_modulators ? current : 1.0);
        return true;
    }
    if (all_modulators && osc.adsr_on != 0 && osc.adsr_mode != 0) {
        v = current * std::clamp(static_cast<double>(osc.level), 0.0, 1.0);
        return true;
    }
    return false;
}

void OscPanel::on_layout() {
    double const X = rect.x, Y = rect.y, W = rect.w, H = rect.h;
    // Accepts null because several children exist for some kinds only. The rect is set before
    // on_layout, which lets the child place its own parts from it.
    auto place = [](Component* c, Rect r) {
        if (!c) return;
        c->rect = r;
        c->on_layout();
    };
    place(settings, {X + W - 120.0, Y + 14.0, 28.0, 24.0});
    place(on, {X + W - 88.0, Y + 14.0, 40.0, 24.0});
    place(remove, {X + W - 42.0, Y + 14.0, 28.0, 24.0});
    if (compact) {
        layout_compact();
        return;
    }
    // Of the height beyond 530, 40 % goes to the preview and the rest to the envelope.
    extra = H > 530.0 ? std::floor(0.4 * (H - 530.0)) : 0.0;
    // At H = 630, extra is 40: the preview is 120 high and the envelope 630 - 314 - 40 = 276,
    // against 80 and 216 at H = 530. Everything below the preview moves down by extra.
    place(preview, {X + 16.0, Y + 56.0, W - 32.0, 80.0 + extra});
    double const T = Y + extra + 146.0;
    // The table row takes the same place as the chooser; a panel has one or the other.
    for (Button* chooser : choices) place(chooser, {X + 16.0, T, W - 32.0, 24.0});
    if (table_name) {
        place(table_prev, {X + 16.0, T, 28.0, 24.0});
        place(table_name, {X + 52.0, T, W - 104.0, 24.0});
        place(table_next, {X + W - 44.0, T, 28.0, 24.0});
        place(table_view, {X + 16.0, Y + 56.0, W - 32.0, 80.0 + extra});
    }
    place(slider, {X + 16.0, Y + extra + 198.0, W - 32.0, 16.0});
    layout_knobs(Y + extra + 248.0, 5);
    // Starting at extra + 306 with a height of H - 314 - extra, it always ends 8 above the panel's
    // bottom, so a change to one number needs the other changed too.
    place(envelope, {X + 12.0, Y + extra + 306.0, W - 24.0, H - 314.0 - extra});
    // Begins below the header row, which ends at 38, so the on, settings and remove buttons stay
    // undimmed.
    place(shade, {X + 1.0, Y + 54.0, W - 2.0, H - 55.0});
}

void OscPanel::layout_compact() {
    double const X = rect.x, Y = rect.y, W = rect.w, H = rect.h;
    auto place = [](Component* c, Rect r) {
        if (!c) return;
        c->rect = r;
        c->on_layout();
    };
    extra = 0.0;
    if (kind == static_cast<int>(OscKind::Sampler)) {
        layout_sampler();
    } else {
        place(preview, {X + 16.0, Y + 56.0, W - 32.0, 84.0});
        for (Button* chooser : choices) place(chooser, {X + 16.0, Y + 152.0, W - 32.0, 26.0});
        if (table_name) {
            place(table_prev, {X + 16.0, Y + 152.0, 28.0, 26.0});
            place(table_name, {X + 52.0, Y + 152.0, W - 104.0, 26.0});
            place(table_next, {X + W - 44.0, Y + 152.0, 28.0, 26.0});
            place(table_view, {X + 16.0, Y + 56.0, W - 32.0, 84.0});
        }
        place(slider, {X + 16.0, Y + 206.0, W - 32.0, 16.0});
        layout_knobs(Y + 260.0, 5);
    }
    // Ends 28 above the panel's bottom, where the full layout's veil reaches to 1 above it.
    place(shade, {X + 1.0, Y + 54.0, W - 2.0, H - 82.0});
}

void OscPanel::layout_knobs(double centre_y, int columns) {
    double const step = std::floor((rect.w - 32.0) / columns);
    int column = 0;
    for (Knob* knob : knobs) {
        if (!knob) continue;
        // For a width of 332 and five columns, step is 300 / 5 = 60 and the centres lie 46, 106,
        // 166, 226 and 286 from the left edge.
        double const cx = rect.x + 16.0 + (column + 0.5) * step;
        knob->rect = {cx - 14.0, centre_y - 14.0, 28.0, 28.0};
        knob->readout_width = step - 2.0;
        knob->on_layout();
        // Counts just the knobs that exist, so a missing phase knob leaves no gap. There is no
        // wrap: knobs beyond the column count would run on to the right.
        ++column;
    }
}

void OscPanel::decorate(Painter const& painter) const {
    Patch const& patch = model.preset();
    painter.renderer.fill({rect.x + 16.0, rect.y + 15.0, 4.0, 17.0}, 2.0,
                          accent_color(painter.theme, accent));
    TextStyle heading;
    heading.size = 15.0;
    heading.weight = 1;
    heading.color = painter.theme.text;
    painter.renderer.text(rect.x + 28.0, rect.y + 29.0, osc_name(patch, slot).c_str(), heading);
    TextStyle type;
    type.size = 9.0;
    type.weight = 1;
    type.color = painter.theme.text_dim;
    std::string const line =
        std::string("TYPE: ") + kOscKindNames[static_cast<std::size_t>(std::clamp(kind, 0, 4))];
    painter.renderer.text(rect.x + 16.0, rect.y + 46.0, line.c_str(), type);
}

// SUB, BLEND and WAVETABLE panels draw everything through their children and the static pass; a
// sampler adds its status line and the captions over its buttons.
void OscPanel::paint(Painter const& painter) {
    if (kind == static_cast<int>(OscKind::Sampler)) paint_sampler(painter);
}

// The kind is not fed: a change of kind rebuilds the page. The children hash their own values. A
// sampler's status follows the sample as it loads, goes missing or comes back.
void OscPanel::hash(Hash& h) const {
    // The name carries an ordinal, so removing or reordering another oscillator of the same kind
    // can change this heading although this slot did not change.
    h.text(osc_name(model.preset(), slot));
    if (kind != static_cast<int>(OscKind::Sampler)) return;
    h.text(sample_status());
    h.i32(oscillator().sample_pitch);
}

void OscPanel::open_delete_menu() {
    EditorModel* const m = &model;
    int const s = slot;
    MenuItem remove_item;
    remove_item.label = "Delete " + osc_name(model.preset(), slot);
    remove_item.destructive = true;
    // Captures the model and the slot by value and not the panel, so the entry does not depend on
    // the panel that opened the menu.
    remove_item.action = [m, s] { m->send(osc_edit(EditKind::RemoveOscillator, s, 0, 0.0)); };
    MenuItem keep;
    keep.label = "Keep it";
    model.open_menu({remove_item, keep}, "DELETE OSCILLATOR", remove->rect.x,
                    remove->rect.y + remove->rect.h + 4.0);
}

void OscPanel::open_waveform_menu(Button& chooser) {
    // The position of a name in kWaveformNames is the wave number sent, so reordering the names
    // would change what a choice selects.
    open_choices(chooser, "WAVEFORM", {kWaveformNames.begin(), kWaveformNames.end()}, sub_of(OscMember::Wave),
                 oscillator().wave);
}

void OscPanel::open_choices(Button& anchor, const char* menu_title, std::vector<std::string> const& names,
                            int sub, int current) {
    EditorModel* const m = &model;
    int const s = slot;
    std::vector<MenuItem> items;
    for (std::size_t i = 0; i < names.size(); ++i) {
        MenuItem item;
        item.label = names[i];
        item.current = static_cast<int>(i) == current;
        // The list index itself is the value sent for sub. It is copied into the action, since i
        // is gone by the time the user picks an entry.
        double const value = static_cast<double>(i);
        item.action = [m, s, sub, value] { m->send(osc_edit(EditKind::OscMember, s, sub, value)); };
        items.push_back(std::move(item));
    }
    model.open_menu(std::move(items), menu_title, anchor.rect.x, anchor.rect.y + anchor.rect.h);
}

void OscPanel::open_osc_settings_menu() {
    struct Row {
        const char* label;
        TimingMember member;
        int value;
    };
    // The table joins two settings in one menu; each row carries the member and value it sends, so
    // the order of rows is free apart from the separator.
    constexpr Row kRows[5] = {{"Phase: Free", TimingMember::PhaseSync, 0},
                              {"Phase: Sync", TimingMember::PhaseSync, 1},
                              {"Retrigger: Note", TimingMember::Retrigger, 0},
                              {"Retrigger: 1", TimingMember::Retrigger, 1},
                              {"Retrigger: Beat", TimingMember::Retrigger, 2}};
    Oscillator const& osc = oscillator();
    EditorModel* const m = &model;
    int const s = slot;
    std::vector<MenuItem> items;
    for (Row const& row : kRows) {
        MenuItem item;
        item.label = row.label;
        // Any nonzero phase_sync counts as Sync, while retrigger is compared as it is: a value
        // outside 0..2 marks no retrigger row.
        int const now = row.member == TimingMember::PhaseSync ? (osc.phase_sync != 0 ? 1 : 0) : osc.retrigger;
        item.current = now == row.value;
        // Sets the flag on the first retrigger row, where the second group begins.
        item.separator = row.member == TimingMember::Retrigger && row.value == 0;
        int const sub = sub_of(row.member);
        double const value = row.value;
        // These rows go out as OscTiming because sub holds a TimingMember; sent as OscMember, the
        // same number would be read against the other enumeration.
        item.action = [m, s, sub, value] { m->send(osc_edit(EditKind::OscTiming, s, sub, value)); };
        items.push_back(std::move(item));
    }
    model.open_menu(std::move(items), "OSCILLATOR SETTINGS", settings->rect.x,
                    settings->rect.y + settings->rect.h);
}

} // namespace velmorant::ui
