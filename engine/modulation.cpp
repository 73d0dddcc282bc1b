// The modulators and the modulation routes: a modulator's value at the current sample, the
// per-sample route sums and smoothing of one oscillator, and the control-rate pass that feeds the
// editor's displays, the macro routes and the rack modules. Audio thread; no allocation, no lock.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

bool module_takes(ui::ModuleData const& data, int param) {
    if (param < 0) return false;
    if (data.type == ui::ModuleType::Eq) return param < 3 * std::clamp(data.band_count, 0, ui::kEqBands);
    if (!ui::valid_module_type(data.type)) return false;
    ui::ModuleInfo const& info = ui::module_info(data.type);
    return param < info.param_count && info.params[static_cast<std::size_t>(param)].span != 0.0;
}

// Sixteen bytes at a time: a library fill or comparison of so few bytes costs more than the
// loads and stores.
using ModulationRow = std::array<float, rack::kModulationSlots>;
static_assert(rack::kModulationSlots % 4 == 0);

void clear_row(ModulationRow& row) {
    static constexpr float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < rack::kModulationSlots; i += 4)
        std::memcpy(&row[static_cast<std::size_t>(i)], kZeros, sizeof kZeros);
}

bool same_bits(ModulationRow const& row, float const* modulation) {
    std::uint64_t differ = 0;
    for (int i = 0; i < rack::kModulationSlots; i += 2) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, &row[static_cast<std::size_t>(i)], sizeof a);
        std::memcpy(&b, modulation + i, sizeof b);
        differ |= a ^ b;
    }
    return differ == 0;
}

// The module slots of the paths that take rack modulation, grouped by stable id in path order, so
// that a route reaches its slots without scanning both paths. Lives on the stack for one pass. A
// few slots are scanned in order instead: clearing the table would cost more than the scans.
class SlotsById {
public:
    void add(rack::Chain::Slot& slot) {
        auto const n = static_cast<std::int32_t>(count_++);
        slots_[static_cast<std::size_t>(n)] = &slot;
        slot_ids_[static_cast<std::size_t>(n)] = slot.data.id;
    }
    // After the last add.
    void finish() {
        hashed_ = count_ > kScanned;
        if (!hashed_) return;
        heads_.fill(-1);
        for (std::size_t n = 0; n < count_; ++n) {
            std::int32_t const id = slot_ids_[n];
            std::size_t b = bucket_of(id);
            while (heads_[b] >= 0 && ids_[b] != id) b = (b + 1) & (kBuckets - 1);
            next_[n] = -1;
            if (heads_[b] < 0) {
                ids_[b] = id;
                heads_[b] = static_cast<std::int32_t>(n);
            } else {
                next_[static_cast<std::size_t>(tails_[b])] = static_cast<std::int32_t>(n);
            }
            tails_[b] = static_cast<std::int32_t>(n);
        }
    }

    // The first slot with this id, or -1; then `next` until -1.
    int first(std::int32_t id) const {
        if (!hashed_) return scan(id, 0);
        for (std::size_t b = bucket_of(id);; b = (b + 1) & (kBuckets - 1)) {
            if (heads_[b] < 0) return -1;
            if (ids_[b] == id) return heads_[b];
        }
    }
    int next(int n) const {
        return hashed_ ? next_[static_cast<std::size_t>(n)]
                       : scan(slot_ids_[static_cast<std::size_t>(n)], n + 1);
    }
    rack::Chain::Slot& slot(int n) const { return *slots_[static_cast<std::size_t>(n)]; }

private:
    static constexpr std::size_t kScanned = 16;
    // A power of two, four times the slots of two paths, so probes stay short and a free bucket is
    // always left to end a search.
    static constexpr std::size_t kBuckets = 256;
    static std::size_t bucket_of(std::int32_t id) {
        return (static_cast<std::uint32_t>(id) * 2654435761u) >> 24;
    }
    int scan(std::int32_t id, int from) const {
        for (auto n = static_cast<std::size_t>(from); n < count_; ++n)
            if (slot_ids_[n] == id) return static_cast<int>(n);
        return -1;
    }

    // Only what finish() or add() wrote is read.
    std::array<std::int32_t, kBuckets> heads_;
    std::array<std::int32_t, kBuckets> ids_;
    std::array<std::int32_t, kBuckets> tails_;
    std::array<rack::Chain::Slot*, 2 * ui::kRackSlots> slots_;
    std::array<std::int32_t, 2 * ui::kRackSlots> slot_ids_;
    std::array<std::int32_t, 2 * ui::kRackSlots> next_;
    std::size_t count_ = 0;
    bool hashed_ = false;
};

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
        if (mode == kModeLoop)
            p = std::max(0.0, loops - std::floor(loops + kLoopSlack));
        else
            p = std::clamp(loops, 0.0, 1.0);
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

void Engine::refresh_modulator_memo(double sample_rate) {
    bool const frozen = freeze_key >= 0 || freeze_preview;
    std::array<std::uint64_t, 9> const inputs = {
        std::bit_cast<std::uint64_t>(mod_clock),           std::bit_cast<std::uint64_t>(beat_clock),
        std::bit_cast<std::uint64_t>(beat_start),          std::bit_cast<std::uint64_t>(effective_tempo),
        std::bit_cast<std::uint64_t>(sample_rate),         std::uint64_t{frozen},
        std::bit_cast<std::uint64_t>(double{freeze_beat}), std::uint64_t{override_on},
        std::bit_cast<std::uint64_t>(override_beats)};
    // Folded by hand: an array comparison becomes a library call, and this runs per oscillator.
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) changed |= inputs[i] ^ memo_.inputs[i];
    if (changed == 0) return;
    memo_.inputs = inputs;
    ++memo_.epoch;
}

double Engine::modulator_value(ui::Patch const& patch, int j, double sample_rate) {
    auto const m = static_cast<std::size_t>(j);
    EnvData const* const shape = &patch.envelopes[m];
    int const mode = modulator_mode(patch, j);
    if (memo_.stamp[m] == memo_.epoch && memo_.shape[m] == shape && memo_.mode[m] == mode)
        return memo_.value[m];
    double position = 0.0;
    double const v = evaluate_modulator(*shape, mode, position, sample_rate);
    memo_.stamp[m] = memo_.epoch;
    memo_.shape[m] = shape;
    memo_.mode[m] = mode;
    memo_.value[m] = v;
    return v;
}

double Engine::level_link_gain(int slot, ui::Patch const& patch, double sample_rate, double const* own_env) {
    refresh_modulator_memo(sample_rate);
    auto const s = static_cast<std::size_t>(slot);
    double gain = 1.0;
    for (std::uint32_t linked = links_in_use[s]; linked != 0; linked &= linked - 1) {
        int const j = std::countr_zero(linked);
        double const depth = env_link_smoothed[s][j];
        LevelRange const range = env_range_smoothed[s][j];
        if (j == slot && own_env != nullptr) {
            gain *= depth * *own_env + (1.0 - depth);
            continue;
        }
        if (!patch.envelopes[j].on) continue;
        double const v = modulator_value(patch, j, sample_rate);
        std::uint8_t const mode = env_link_mode[s][j];
        double const u = mode == 0 ? v : mode == 1 ? 1.0 - v : 0.5 + v;
        double factor = 1.0 - depth + u * depth;
        if (range.low != 0.0 || range.high != 0.0)
            factor += range.low + (range.high - range.low) * std::clamp(v, 0.0, 1.0);
        gain *= factor;
    }
    return gain;
}

bool Engine::route_modulation(int slot, ui::Patch const& patch, double sample_rate) {
    ui::Oscillator const& osc = patch.oscillators[slot];
    std::array<double, kOscSlots> sum = osc_mod_sum[slot];

    refresh_modulator_memo(sample_rate);
    auto const s = static_cast<std::size_t>(slot);
    std::uint16_t const* const aimed = route_lists.osc[s].data();
    int const aimed_count = route_lists.osc_count[s];
    for (int i = 0; i < aimed_count; ++i) {
        RouteData const& route = patch.routes.items[aimed[i]];
        int const param = ui::target_param(route.target);
        // LEVEL routes from modulators are level links, applied by the oscillator itself.
        if (param == 0 || !osc_param_modulatable(osc.kind, param)) continue;
        int const source = route.source;
        if (patch.mod_is_macro[source] || !patch.envelopes[source].on) continue;
        sum[param] += route_amount(route, modulator_value(patch, source, sample_rate));
    }

    double const k = smoothing;
    for (int p = 1; p < kOscSlots; ++p) osc_mod[slot][p] += (sum[p] - osc_mod[slot][p]) * k;
    double const level_target = osc.on ? std::clamp(double{osc.level} + sum[0], 0.0, 1.0) : 0.0;
    osc_level[slot] += (level_target - osc_level[slot]) * k;

    std::uint32_t const slot_bit = 1u << slot;
    if (links_stale & slot_bit) {
        links_stale &= ~slot_bit;
        std::uint32_t moving = 0;
        std::uint32_t resting = 0;
        for (int j = 0; j < ui::kModulators; ++j) {
            LevelRange const target = env_range[slot][j];
            LevelRange const range = env_range_smoothed[slot][j];
            double const smoothed_link = env_link_smoothed[slot][j];
            bool const at_rest = !(smoothed_link != env_link[slot][j]) && target.low == 0.0 &&
                                 target.high == 0.0 && range.low == 0.0 && range.high == 0.0;
            if (!at_rest)
                moving |= 1u << j;
            else if (smoothed_link != 0.0)
                resting |= 1u << j;
        }
        links_moving[s] = moving;
        links_resting[s] = resting;
    }
    // A modulator at rest stays there until its targets are written again: only the others step.
    std::uint32_t linked = links_resting[s];
    for (std::uint32_t moving = links_moving[s]; moving != 0; moving &= moving - 1) {
        int const j = std::countr_zero(moving);
        double const link = env_link[slot][j];
        double& smoothed_link = env_link_smoothed[slot][j];
        if (smoothed_link != link) smoothed_link += (link - smoothed_link) * k;
        LevelRange const target = env_range[slot][j];
        LevelRange& range = env_range_smoothed[slot][j];
        bool const target_zero = target.low == 0.0 && target.high == 0.0;
        if (!(target_zero && range.low == 0.0 && range.high == 0.0)) {
            range.low += (target.low - range.low) * k;
            range.high += (target.high - range.high) * k;
            if (target_zero && std::fabs(range.low) + std::fabs(range.high) < kRangeSettled)
                range = LevelRange{};
        }
        bool const linked_now = smoothed_link != 0.0 || range.low != 0.0 || range.high != 0.0;
        if (!(smoothed_link != link) && target_zero && range.low == 0.0 && range.high == 0.0) {
            links_moving[s] &= ~(1u << j);
            if (linked_now) links_resting[s] |= 1u << j;
        }
        if (linked_now) linked |= 1u << j;
    }
    links_in_use[s] = linked;
    osc_wt_position[slot] += (double{osc.wt_position} - osc_wt_position[slot]) * k;
    osc_blend[slot] += (double{osc.blend} - osc_blend[slot]) * k;
    return osc.on || osc_level[slot] >= kAudibleLevel;
}

void Engine::update_oscillator_controls(ui::Patch const& patch, double sample_rate) {
    sum_controls(patch, sample_rate);
    apply_rack_controls();
}

bool Engine::sum_controls(ui::Patch const& patch, double sample_rate) {
    Voice const& voice = voices[0];
    bool const key_held = voice.active && voice.gate;
    live.key_held.store(key_held ? 1 : 0, kRelease);
    std::int32_t const previewed = live.preview_modulator.load(kAcquire);
    if (previewed != preview_seen) {
        preview_clock = 0.0;
        preview_seen = previewed;
    }

    // Each modulator's value and position as the editor shows them; -1 marks a shape that is off.
    // Every entry is written below.
    std::array<double, ui::kModulators> value;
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
                if (j == previewed && !key_held)
                    time = mode == kModeBeat ? fraction(preview_clock) : preview_clock;
                else
                    time = mode == kModeBeat ? beat_clock - beat_start : beat_clock;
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
            if (freeze_key >= 0 || freeze_preview)
                p = held_position(double{freeze_beat}, mode, length);
            else if (override_on)
                p = held_position(override_beats, mode, length);
            // A modulator that only drives levels shows what the oscillators hear, its position
            // included.
            v = level_only[j] ? evaluate_modulator(shape, mode, p, sample_rate) : shape_value(shape, p);
            value[j] = v;
        }
        live.modulator_values[j].store(static_cast<float>(v), kRelaxed);
        live.modulator_positions[j].store(static_cast<float>(p), kRelaxed);
    }

    for (int slot = 0; slot < kOscSlots; ++slot) {
        auto const s = static_cast<std::size_t>(slot);
        osc_mod_sum[s].fill(0.0);
        for (int i = 0; i < route_lists.osc_count[s]; ++i) {
            RouteData const& route = patch.routes.items[route_lists.osc[s][static_cast<std::size_t>(i)]];
            if (!patch.mod_is_macro[route.source]) continue;
            int const param = ui::target_param(route.target);
            if (!osc_param_modulatable(patch.oscillators[s].kind, param)) continue;
            double const v = value[route.source];
            if (v < 0.0) continue;
            osc_mod_sum[s][param] += route_amount(route, v) * double{patch.macros[route.source].depth};
        }
    }

    // Rack modules: the active path, and the pending one while a switch waits. A module object
    // present in both takes each route once. Summed aside, from zero in route order as the modules
    // would sum them, so that a pass which gives every module what it holds leaves the rack alone.
    RackControls& rack_sums = rack_controls_;
    rack_sums.count = 0;
    rack::Chain::Path* paths[2] = {&chain.paths[chain.active],
                                   chain.switching ? &chain.paths[1 - chain.active] : nullptr};
    SlotsById slots_by_id;
    // Each slot's row in rack_sums; only the first entries, one per slot added, are read.
    std::array<std::uint8_t, 2 * ui::kRackSlots> row_of;
    int added = 0;
    for (int p = 0; p < 2; ++p) {
        rack::Chain::Path* const path = paths[p];
        if (path == nullptr) continue;
        int const first_path_rows = rack_sums.count;
        for (int s = 0; s < std::min(path->count, ui::kRackSlots); ++s) {
            rack::Chain::Slot& slot = path->slots[s];
            if (slot.module == nullptr) continue;
            // Only a switch shares module objects, between the two paths.
            int row = 0;
            while (row < first_path_rows && rack_sums.modules[static_cast<std::size_t>(row)] != slot.module)
                ++row;
            if (p == 0 || row == first_path_rows) {
                row = rack_sums.count++;
                rack_sums.modules[static_cast<std::size_t>(row)] = slot.module;
            }
            row_of[static_cast<std::size_t>(added++)] = static_cast<std::uint8_t>(row);
            slots_by_id.add(slot);
        }
    }
    slots_by_id.finish();
    for (int row = 0; row < rack_sums.count; ++row)
        clear_row(rack_sums.modulation[static_cast<std::size_t>(row)]);
    // Only the first fed_count entries are ever read.
    std::array<rack::Module const*, 2 * ui::kRackSlots> fed;
    for (int i = 0; i < route_lists.rack_count; ++i) {
        RouteData const& route = patch.routes.items[route_lists.rack[static_cast<std::size_t>(i)]];
        int n = slots_by_id.first(ui::target_slot_id(route.target));
        if (n < 0) continue;
        double const v = value[route.source];
        if (v < 0.0) continue;
        double amount = route_amount(route, v);
        if (patch.mod_is_macro[route.source]) amount *= double{patch.macros[route.source].depth};
        int const param = ui::target_param(route.target);
        int fed_count = 0;
        for (; n >= 0; n = slots_by_id.next(n)) {
            rack::Chain::Slot& slot = slots_by_id.slot(n);
            if (!module_takes(slot.data, param)) continue;
            if (std::find(fed.begin(), fed.begin() + fed_count, slot.module) != fed.begin() + fed_count)
                continue;
            fed[static_cast<std::size_t>(fed_count++)] = slot.module;
            rack_sums.modulation[row_of[static_cast<std::size_t>(n)]][static_cast<std::size_t>(param)] +=
                static_cast<float>(amount);
        }
    }

    bool moves = false;
    for (int row = 0; row < rack_sums.count && !moves; ++row)
        moves = !same_bits(rack_sums.modulation[static_cast<std::size_t>(row)],
                           rack_sums.modules[static_cast<std::size_t>(row)]->modulation);
    rack::Chain::Path const& active = chain.paths[chain.active];
    for (int s = 0; s < active.count && !moves; ++s)
        if (active.slots[s].module != nullptr) moves = active.slots[s].module->control_moves();
    return moves;
}

void Engine::apply_rack_controls() {
    RackControls const& rack_sums = rack_controls_;
    for (int row = 0; row < rack_sums.count; ++row)
        std::memcpy(rack_sums.modules[static_cast<std::size_t>(row)]->modulation,
                    rack_sums.modulation[static_cast<std::size_t>(row)].data(),
                    sizeof rack_sums.modulation[0]);
    rack::Chain::Path& active = chain.paths[chain.active];
    for (int s = 0; s < active.count; ++s)
        if (active.slots[s].module != nullptr)
            active.slots[s].module->control(active.slots[s].data, chain.rate);
}

} // namespace velmorant
