// The modulators and the modulation routes: a modulator's value at the current sample, the
// per-sample route sums and smoothing of one oscillator, and the control-rate pass that feeds the
// editor's displays, the macro routes and the rack modules. Audio thread; no allocation, no lock.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/shape_eval.h"
#include "engine/engine.h"
#include "engine/route_rules.h"

namespace velmorant {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;

// A smoothed level below this counts as silent.
constexpr double kAudibleLevel = 1e-7;
// A range link closer than this to {0, 0} has finished fading out.
constexpr double kRangeSettled = 1e-8;
// Slack for the loop count, so a position that lands on a restart by rounding counts as restarted.
constexpr double kLoopSlack = 1e-8;

double shape_value(EnvData const& shape, double position) {
    return dsp::shape_eval(shape.points.data(), std::min(shape.count, kEnvPoints), position);
}

// Position 0..1 of a modulator held at `beats` (a freeze key or the envelope override).
double held_position(double beats, int mode, double length) {
    double const b = std::isfinite(beats) && beats >= 0.0 ? beats : 0.0;
    if (mode == kModeBeat) return std::min(1.0, fraction(b) / length);
    if (mode == kModeLoop) return fraction(b / length);
    return std::min(1.0, b / length);
}

double route_amount(RouteData const& route, double v) {
    double const shaped = curved(v, double{route.curve});
    return double{route.depth} * (route.bipolar ? shaped - 0.5 : shaped) + double{route.offset};
}

bool is_modulator(int source) { return source >= 0 && source < ui::kModulators; }

bool module_takes(ui::ModuleData const& data, int param) {
    if (param < 0) return false;
    if (data.type == ui::ModuleType::Eq) return param < 3 * std::clamp(data.band_count, 0, ui::kEqBands);
    if (!ui::valid_module_type(data.type)) return false;
    ui::ModuleInfo const& info = ui::module_info(data.type);
    return param < info.param_count && info.params[static_cast<std::size_t>(param)].span != 0.0;
}

} // namespace

double Engine::evaluate_modulator(EnvData const& shape, int mode, double& position, double sample_rate) {
    double const length = shape_length(double{shape.length});
    double const bpm = effective_tempo;
    bool held = false;
    double held_beats = 0.0;
    if (freeze_key >= 0 || freeze_preview) {
        held = true;
        held_beats = double{freeze_beat};
    } else if (override_on) {
        held = true;
        held_beats = override_beats;
    }

    double p = 0.0;
    if (held) {
        p = held_position(held_beats, mode, length);
    } else if (mode == kModeBeat) {
        p = std::clamp((beat_clock - beat_start) / length, 0.0, 1.0);
    } else {
        double const beats_since = mod_clock / sample_rate * bpm / 60.0;
        double const loops = beats_since / length;
        if (mode == kModeLoop) p = std::max(0.0, loops - std::floor(loops + kLoopSlack));
        else p = std::clamp(loops, 0.0, 1.0);
    }
    position = p;
    double value = shape_value(shape, p);

    // A running loop fades to 0 at every restart, so a shape that ends high does not click.
    if (mode == kModeLoop && !held) {
        double const loop_s = 60.0 * length / bpm;
        double const to_edge_s = std::min(p, 1.0 - p) * loop_s;
        double const width_s = std::min(0.003, 0.1 * loop_s);
        if (to_edge_s < width_s) value *= 0.5 - 0.5 * std::cos(std::numbers::pi * to_edge_s / width_s);
    }
    return value;
}

bool Engine::route_modulation(int slot, ui::Patch const& patch, double sample_rate) {
    ui::Oscillator const& osc = patch.oscillators[slot];
    std::array<double, kOscSlots> sum = osc_mod_sum[slot];

    int const count = std::clamp(patch.routes.count, 0, ui::kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        if (osc_slot_of(route.target) != slot) continue;
        int const param = ui::target_param(route.target);
        // LEVEL routes from modulators are level links, applied by the oscillator itself.
        if (param == 0 || !osc_param_modulatable(osc.kind, param)) continue;
        int const source = route.source;
        if (!is_modulator(source) || patch.mod_is_macro[source] || !patch.envelopes[source].on) continue;
        double position = 0.0;
        double const v = evaluate_modulator(patch.envelopes[source], modulator_mode(patch, source), position, sample_rate);
        sum[param] += route_amount(route, v);
    }

    double const k = smoothing;
    for (int p = 1; p < kOscSlots; ++p) osc_mod[slot][p] += (sum[p] - osc_mod[slot][p]) * k;
    double const level_target = osc.on ? std::clamp(double{osc.level} + sum[0], 0.0, 1.0) : 0.0;
    osc_level[slot] += (level_target - osc_level[slot]) * k;

    for (int j = 0; j < ui::kModulators; ++j) {
        double const link = env_link[slot][j];
        double& smoothed_link = env_link_smoothed[slot][j];
        if (smoothed_link != link) smoothed_link += (link - smoothed_link) * k;
        LevelRange const target = env_range[slot][j];
        LevelRange& range = env_range_smoothed[slot][j];
        bool const target_zero = target.low == 0.0 && target.high == 0.0;
        if (target_zero && range.low == 0.0 && range.high == 0.0) continue;
        range.low += (target.low - range.low) * k;
        range.high += (target.high - range.high) * k;
        if (target_zero && std::fabs(range.low) + std::fabs(range.high) < kRangeSettled) range = LevelRange{};
    }
    osc_wt_position[slot] += (double{osc.wt_position} - osc_wt_position[slot]) * k;
    osc_blend[slot] += (double{osc.blend} - osc_blend[slot]) * k;
    return osc.on || osc_level[slot] >= kAudibleLevel;
}

void Engine::update_oscillator_controls(ui::Patch const& patch, double sample_rate) {
    Voice const& voice = voices[0];
    bool const key_held = voice.active && voice.gate;
    live.key_held.store(key_held ? 1 : 0, kRelease);
    std::int32_t const previewed = live.preview_modulator.load(kAcquire);
    if (previewed != preview_seen) {
        preview_clock = 0.0;
        preview_seen = previewed;
    }

    // Each modulator's value and position as the editor shows them; -1 marks a shape that is off.
    std::array<double, ui::kModulators> value{};
    for (int j = 0; j < ui::kModulators; ++j) {
        EnvData const& shape = patch.envelopes[j];
        double const length = shape_length(double{shape.length});
        double v = 0.0;
        double p = 0.0;
        if (patch.mod_is_macro[j]) {
            ui::MacroData const& macro = patch.macros[j];
            int const mode = patch.mod_mode[j];
            if (shape.on && macro.manual) {
                p = std::clamp(double{macro.value}, 0.0, 1.0);
                v = shape_value(shape, p);
            } else if (shape.on) {
                double time = 0.0;
                if (j == previewed && !key_held) time = mode == kModeBeat ? fraction(preview_clock) : preview_clock;
                else time = mode == kModeBeat ? beat_clock - beat_start : beat_clock;
                time = std::max(time, 0.0);
                p = time / length;
                p = mode == kModeLoop ? fraction(p) : std::min(p, 1.0);
                // Freeze keys hold the envelopes only; the override holds macros too.
                if (override_on) p = held_position(override_beats, mode, length);
                v = shape_value(shape, p);
            }
            value[j] = shape.on ? v : -1.0;
        } else {
            if (!shape.on) {
                value[j] = -1.0;
                continue;
            }
            int const mode = modulator_mode(patch, j);
            if (mode == kModeOnce) {
                p = std::clamp((beat_clock - mod_start[j]) / length, 0.0, 1.0);
            } else if (mode == kModeBeat) {
                p = std::clamp((beat_clock - beat_start) / length, 0.0, 1.0);
            } else {
                double const loops = beat_clock / length;
                p = loops - std::floor(loops + kLoopSlack);
                if (p < 0.0) p += 1.0;
            }
            if (freeze_key >= 0 || freeze_preview) p = held_position(double{freeze_beat}, mode, length);
            else if (override_on) p = held_position(override_beats, mode, length);
            v = shape_value(shape, p);
            // A modulator that only drives levels shows what the oscillators hear.
            if (level_only[j]) v = evaluate_modulator(shape, mode, p, sample_rate);
            value[j] = v;
        }
        live.modulator_values[j].store(static_cast<float>(v), kRelaxed);
        live.modulator_positions[j].store(static_cast<float>(p), kRelaxed);
    }

    for (auto& slot_sums : osc_mod_sum) slot_sums.fill(0.0);
    int const count = std::clamp(patch.routes.count, 0, ui::kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        int const slot = osc_slot_of(route.target);
        if (slot < 0 || !is_modulator(route.source) || !patch.mod_is_macro[route.source]) continue;
        int const param = ui::target_param(route.target);
        if (!osc_param_modulatable(patch.oscillators[slot].kind, param)) continue;
        double const v = value[route.source];
        if (v < 0.0) continue;
        osc_mod_sum[slot][param] += route_amount(route, v) * double{patch.macros[route.source].depth};
    }

    // Rack modules: the active path, and the pending one while a switch waits. A module object
    // present in both takes each route once.
    rack::Chain::Path* paths[2] = {&chain.paths[chain.active], chain.switching ? &chain.paths[1 - chain.active] : nullptr};
    for (rack::Chain::Path* path : paths) {
        if (path == nullptr) continue;
        for (int s = 0; s < path->count; ++s)
            if (rack::Module* module = path->slots[s].module) std::fill(std::begin(module->modulation), std::end(module->modulation), 0.0f);
    }
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        if (route.target <= 0 || !is_modulator(route.source)) continue;
        double const v = value[route.source];
        if (v < 0.0) continue;
        double amount = route_amount(route, v);
        if (patch.mod_is_macro[route.source]) amount *= double{patch.macros[route.source].depth};
        std::int32_t const id = ui::target_slot_id(route.target);
        int const param = ui::target_param(route.target);
        std::array<rack::Module const*, 2 * ui::kRackSlots> fed{};
        int fed_count = 0;
        for (rack::Chain::Path* path : paths) {
            if (path == nullptr) continue;
            for (int s = 0; s < path->count; ++s) {
                rack::Chain::Slot& slot = path->slots[s];
                if (slot.module == nullptr || slot.data.id != id || !module_takes(slot.data, param)) continue;
                if (std::find(fed.begin(), fed.begin() + fed_count, slot.module) != fed.begin() + fed_count) continue;
                fed[static_cast<std::size_t>(fed_count++)] = slot.module;
                slot.module->modulation[param] += static_cast<float>(amount);
            }
        }
    }

    rack::Chain::Path& active = chain.paths[chain.active];
    for (int s = 0; s < active.count; ++s)
        if (active.slots[s].module != nullptr) active.slots[s].module->control(active.slots[s].data, chain.rate);
}

} // namespace velmorant
