/*
 * Assembles a sound as a patch, one call at a time, and hands it out once it passes the final
 * checks. Oscillators and modulators get consecutive indices, which later calls use to attach
 * envelopes and routes, while modules are passed back by reference. A call that goes out of bounds
 * does not stop the chain: it records a problem and returns something usable. The problem surfaces
 * in build(), which cleans up a copy of the patch and returns either that copy or the reason for
 * refusing.
 */
#include "tools/presets/preset_builder.h"

#include <algorithm>

#include "model/bake_block.h"
#include "model/default_patch.h"
#include "model/envelope.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "model/routes.h"
#include "model/sanitize.h"
#include "model/targets.h"

namespace velmorant::ui {

PresetBuilder::PresetBuilder(const char* name, int32_t ideal_note, int32_t bpm)
    : patch_(legacy::effects_init_patch()) {
    patch_.name = name;
    patch_.author = "VELMORANT";
    patch_.ideal_note = ideal_note;
    patch_.bpm = bpm;
    // The modulators in use are listed explicitly, so the editor shows exactly what a sound uses.
    patch_.mod_order.count = 0;
    patch_.mod_order.items.fill(0);
}

// Keeps the first problem only, since later ones are often consequences of it. The pointer is
// stored, not the text, so the argument has to outlive the builder; the string literals used here
// do.
void PresetBuilder::refuse(const char* what) {
    if (!problem_) problem_ = what;
}

// The new slot is the current oscillator count, so with two in the order the next gets slot 2.
// When full, it returns 0, a valid index, so calls that use the result still work while build() is
// bound to fail.
int32_t PresetBuilder::add_osc(OscKind kind, int32_t wave, float level) {
    const int32_t slot = patch_.osc_order.count;
    if (slot >= kOscillatorSlots) {
        refuse("more than 8 oscillators");
        return 0;
    }
    Oscillator& o = patch_.oscillators[static_cast<std::size_t>(slot)];
    // Clears whatever the starting patch had in this slot, so only the values set below differ
    // from the defaults.
    o = Oscillator{};
    o.kind = kind;
    o.wave = wave;
    o.on = 1;
    o.level = level;
    // The values a freshly added oscillator gets in the editor.
    o.high_cut = 20000.0f;
    o.attack = 10.0f;
    o.decay = 350.0f;
    o.sustain = 0.7f;
    o.release = 450.0f;
    o.pitch_follow = 1;
    patch_.osc_order.items[static_cast<std::size_t>(slot)] = slot;
    patch_.osc_order.count = slot + 1;
    return slot;
}

Oscillator& PresetBuilder::osc(int32_t slot) {
    return patch_.oscillators[static_cast<std::size_t>(std::clamp(slot, 0, kOscillatorSlots - 1))];
}

// Release is not a parameter here and keeps the value it had, 450 after add_osc. A slot above 2 is
// recorded as a problem, but the values are still written to the clamped slot.
void PresetBuilder::adsr(int32_t slot, float attack_ms, float hold_ms, float decay_ms, float sustain) {
    if (slot > 2) refuse("an oscillator envelope outside slots 0..2");
    Oscillator& o = osc(slot);
    o.adsr_mode = 1;
    o.adsr_on = 1;
    o.attack = attack_ms;
    o.hold = hold_ms;
    o.decay = decay_ms;
    o.sustain = sustain;
}

int32_t PresetBuilder::add_shape(Timing timing, float length_beats, std::initializer_list<Node> nodes) {
    const int32_t index = patch_.mod_order.count;
    if (index >= kModulators) {
        refuse("more than 19 modulators");
        return 0;
    }
    if (nodes.size() > static_cast<std::size_t>(kEnvPoints)) refuse("a shape of more than 16 points");
    EnvShape shape;
    shape.on = 1;
    for (const Node& n : nodes) {
        // Points past the limit are dropped to stay inside the array; the problem recorded above
        // already makes build() fail.
        if (shape.count >= kEnvPoints) break;
        shape.points[static_cast<std::size_t>(shape.count++)] = {n.x, n.y, n.curve,
                                                                 static_cast<int32_t>(n.kind)};
    }
    write_env(patch_, index, shape);
    EnvData& env = patch_.envelopes[static_cast<std::size_t>(index)];
    env.length = length_beats;
    env.loop = timing == Timing::Loop ? 1 : 0;
    patch_.mod_mode[static_cast<std::size_t>(index)] = static_cast<int32_t>(timing);
    patch_.mod_order.items[static_cast<std::size_t>(index)] = index;
    patch_.mod_order.count = index + 1;
    return index;
}

void PresetBuilder::route(int32_t modulator, int32_t target, float depth, float offset, bool bipolar,
                          float curve) {
    if (patch_.routes.count >= kMaxRoutes) {
        refuse("more routes than the table holds");
        return;
    }
    RouteData& r = patch_.routes.items[static_cast<std::size_t>(patch_.routes.count++)];
    // The fields follow the order of RouteData, where the bipolar flag comes before the offset,
    // unlike in this method's parameters.
    r = RouteData{modulator, target, depth, bipolar ? 1 : 0, offset, curve, 0};
    // build() compares this tally with the routes left after sanitizing, so routes must be added
    // through this method to be counted.
    ++routes_added_;
}

void PresetBuilder::amp(int32_t modulator, int32_t slot) {
    route(modulator, osc_target(slot, OscParam::Level), 1.0f);
}

void PresetBuilder::route_osc(int32_t modulator, int32_t slot, OscParam param, float depth, float offset,
                              bool bipolar) {
    route(modulator, osc_target(slot, param), depth, offset, bipolar);
}

void PresetBuilder::route_band(int32_t modulator, const ModuleData& eq, int32_t band, BandParam param,
                               float depth, float offset, bool bipolar) {
    route(modulator, module_target(eq.id, band_param(band, param)), depth, offset, bipolar);
}

void PresetBuilder::route_module(int32_t modulator, const ModuleData& module, int32_t param, float depth,
                                 float offset, bool bipolar) {
    route(modulator, module_target(module.id, param), depth, offset, bipolar);
}

// Values replace parameters by position: three values set parameters 0 to 2, and the rest stay as
// make_module left them. Surplus values are ignored. The result refers to storage inside this
// builder, so later edits through it change the patch.
ModuleData& PresetBuilder::add_module(ModuleType type, std::initializer_list<float> params) {
    ModuleData module = make_module(type, next_module_id_, 0);
    std::size_t i = 0;
    for (float value : params)
        if (i < module.params.size()) module.params[i++] = value;
    const int32_t at = patch_.rack.count;
    if (!insert_module(patch_.rack, module, at)) {
        refuse("a module the rack refused");
        // The caller still gets a module to write to, kept outside the rack. Another refusal
        // overwrites it.
        spare_module_ = module;
        return spare_module_;
    }
    // The id advances only after a successful insert, so a refused module does not use one up.
    // Routes find their module by this id, not by its rack position.
    ++next_module_id_;
    return patch_.rack.modules[static_cast<std::size_t>(at)];
}

// The index is clamped, so -1 lands on band 0 and too large a value on the last band.
BandData& PresetBuilder::band(ModuleData& eq, int32_t index, int32_t kind, float freq_hz, float gain_db,
                              float q) {
    if (eq.type != ModuleType::Eq) refuse("a band on a module that is not an EQ");
    BandData& b = eq.bands[static_cast<std::size_t>(std::clamp(index, 0, kEqBands - 1))];
    b.on = 1;
    b.type = kind;
    b.freq = freq_hz;
    b.gain = gain_db;
    b.q = q;
    return b;
}

// Shares its settings with pitch_shape: both write the same pitch data and set the envelope flag
// in opposite ways, so the later call decides the mode.
void PresetBuilder::pitch_envelope(float amount_st, float attack_ms, float decay_ms, float sustain) {
    PitchData& p = patch_.pitch;
    p.on = 1;
    p.envelope = 1;
    p.amount = amount_st;
    p.attack = attack_ms;
    p.decay = decay_ms;
    p.sustain = sustain;
    p.length = 1.0f;
}

void PresetBuilder::pitch_shape(float amount_st, float length_beats, bool loop,
                                std::initializer_list<Node> nodes) {
    PitchData& p = patch_.pitch;
    if (nodes.size() > static_cast<std::size_t>(kPitchPoints)) refuse("a pitch shape of more than 12 points");
    p.on = 1;
    p.envelope = 0;
    p.loop = loop ? 1 : 0;
    p.amount = amount_st;
    p.length = length_beats;
    // Starting again from zero makes a second call replace the earlier shape instead of extending
    // it.
    p.count = 0;
    for (const Node& n : nodes) {
        if (p.count >= kPitchPoints) break;
        p.points[static_cast<std::size_t>(p.count++)] = {n.x, n.y, n.curve, static_cast<int32_t>(n.kind)};
    }
}

void PresetBuilder::level(float db) {
    patch_.level = db;
}

std::optional<Patch> PresetBuilder::build(std::string* error) const {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::optional<Patch>();
    };
    if (problem_) return fail(problem_);
    // With Key Mapped Pitch on, as a new instance has it, those keys set the master pitch and
    // play nothing: a sound auditioned there would be silent.
    if (patch_.ideal_note >= kFirstPitchKey) return fail("an ideal note on the pitch keys");

    // The cleanup works on a copy, so the builder keeps the values as entered and build() can be
    // called again after more edits.
    Patch p = patch_;
    // Covers every slot, including those not in the oscillator order, so a sampler in an unused
    // slot is refused too.
    for (int32_t slot = 0; slot < kOscillatorSlots; ++slot) {
        Oscillator& o = p.oscillators[static_cast<std::size_t>(slot)];
        if (o.kind == OscKind::Sampler)
            return fail("a sampler oscillator: factory sounds must not need user samples");
        sanitize_oscillator(o, slot);
    }
    for (int32_t i = 0; i < p.mod_order.count; ++i) {
        EnvShape shape = read_env(p, i);
        sanitize_env(shape, kEnvPoints);
        write_env(p, i, shape);
        EnvData& env = p.envelopes[static_cast<std::size_t>(i)];
        // Both ends are allowed: 1 and 4 beats pass, 0.5 does not.
        if (env.length < 1.0f || env.length > 4.0f) return fail("a modulator outside 1..4 beats");
    }
    for (int32_t i = 0; i < p.rack.count; ++i) sanitize_module(p.rack.modules[static_cast<std::size_t>(i)]);
    sanitize_routes(p);
    // A lower count means sanitizing removed a route, which would otherwise leave the sound
    // without a modulation its author asked for and no message.
    if (p.routes.count != routes_added_) return fail("a route the model dropped (bad target or modulator)");
    return p;
}

} // namespace velmorant::ui
