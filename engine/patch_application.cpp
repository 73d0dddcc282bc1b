// Keeping the engine's state in step with its copy of the patch: a whole patch applied, or one
// queued edit applied the way the editor applied it, followed by only the engine state that the
// edit's kind can affect. Audio thread (or a host thread before processing starts); no lock, and
// no allocation beyond a module's own preparation.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/host_binding.h"
#include "model/rack_edit.h"

namespace velmorant {

namespace {

constexpr auto kAcqRel = std::memory_order_acq_rel;

using ui::EditKind;

// From InsertModule on, every kind reaches the host echo.
constexpr std::uint8_t kEditFirstRack = ui::kind_of(EditKind::InsertModule);

// The kinds that may rewrite the route table: modulator links, one route, and every rack,
// oscillator or modulator structure edit (kinds from InsertModule on, unknown ones included, cost
// one scan and change nothing). Parameter edits, the ones that arrive in floods, leave the table
// alone.
bool changes_routes(std::uint8_t kind) {
    return kind == ui::kind_of(EditKind::EnvelopeLinks) || kind == ui::kind_of(EditKind::Route) ||
           kind >= kEditFirstRack;
}

bool holds_oscillator(ui::Patch const& patch, int slot) {
    return slot >= 0 && slot < kOscSlots && patch.oscillators[slot].kind != ui::OscKind::Empty;
}

// The reported latency grows by one latency block per PITCH SHIFT module; the editor learns of a
// change through the serial and asks the host to re-read the latency from its own thread.
void count_pitch_shifts(Engine& engine) {
    ui::Rack const& rack = engine.live_patch->rack;
    int const count = std::clamp(rack.count, 0, ui::kRackSlots);
    std::uint32_t shifts = 0;
    for (int i = 0; i < count; ++i) shifts += rack.modules[i].type == ui::ModuleType::PitchShift ? 1u : 0u;
    if (engine.latency_mode.exchange(shifts, kAcqRel) != shifts)
        engine.live.latency_serial.fetch_add(1, kAcqRel);
}

// What the three host-bound parameters point at: the first module of each row's type.
void mirror_host_binding(Engine& engine) {
    ui::Rack const& rack = engine.live_patch->rack;
    int const count = std::clamp(rack.count, 0, ui::kRackSlots);
    for (std::size_t row = 0; row < ui::kHostBinding.size(); ++row) {
        ui::HostBinding const& binding = ui::kHostBinding[row];
        float value = 0.0f;
        std::int32_t id = 0;
        for (int i = 0; i < count; ++i) {
            ui::ModuleData const& module = rack.modules[i];
            if (module.type != binding.module_type) continue;
            value = module.params[static_cast<std::size_t>(binding.param_index)];
            id = module.id;
            break;
        }
        engine.live.bound_values[row].exchange(value, kAcqRel);
        engine.live.bound_ids[row].exchange(id, kAcqRel);
    }
}

// An oscillator slot that was emptied or filled starts from rest: its phase from the record, its
// level smoothing from 0, no links, and its samples silent at once.
void reset_slot(Engine& engine, int n) {
    ui::Oscillator const& osc = engine.live_patch->oscillators[n];
    Voice& voice = engine.voices[0];
    double const turns = double{osc.phase} / 360.0;
    voice.phase[n] = turns - std::floor(turns);
    voice.loop_index[n] = -1.0;
    voice.cut_state[n] = 0.0;
    voice.osc_env[n] = AdsrState{};
    if (voice.gate) voice.osc_env[n].stage = 1;
    engine.osc_level[n] = 0.0;
    engine.osc_wt_position[n] = double{osc.wt_position};
    engine.osc_blend[n] = double{osc.blend};
    engine.env_link[n].fill(0.0);
    engine.env_link_smoothed[n].fill(0.0);
    engine.env_range_smoothed[n].fill(LevelRange{});
    engine.links_stale |= 1u << n;
    engine.osc_mod[n].fill(0.0);
    engine.phase_link[n] = -1;
    engine.env_display[n] = 1.0f;
    engine.samplers[n].head.clear();
    engine.samplers[n].fade.clear();
}

} // namespace

void Engine::apply_patch(int index) {
    program.store(index, std::memory_order_release);
    // Only a program index never loaded replaces the live patch; every take-over sets
    // loaded_program first.
    if (index != loaded_program) {
        *live_patch = legacy::effects_init_patch();
        loaded_program = index;
    }
    build_route_lists(live_patch->routes, route_lists);
    forget_modulator_values();
    count_pitch_shifts(*this);
    live.program.store(index, std::memory_order_release);
    mirror_host_binding(*this);
    // A pending plan from an earlier rack edit is dropped: the new rack is active at once.
    chain.commit(*live_patch);

    for (SamplerSlot& slot : samplers) {
        slot.head.clear();
        slot.fade.clear();
    }
    bake_head = dsp::BakePlayer::Head{};
    bake_fade = dsp::BakePlayer::Head{};
    bake_fade_gain = 1.0;
    bake_dirty = 1;
    ++bake_token; // bakes of the previous patch are no longer playable
    control_counter = 0;
    chain.eq_routing_changed = true;
}

void Engine::apply_edit(ui::Edit const& edit) {
    ui::Patch& patch = *live_patch;
    std::uint8_t const kind = edit.kind;
    bool const had_oscillator = holds_oscillator(patch, edit.index);
    ui::apply_edit(patch, edit);
    bake_dirty = 1;
    if ((kind == ui::kind_of(EditKind::AddOscillator) || kind == ui::kind_of(EditKind::RemoveOscillator)) &&
        edit.index >= 0 && edit.index < kOscSlots && had_oscillator != holds_oscillator(patch, edit.index))
        reset_slot(*this, edit.index);
    chain.set_routes(patch.routes);
    if (changes_routes(kind)) build_route_lists(patch.routes, route_lists);
    forget_modulator_values();

    if (kind <= ui::kind_of(EditKind::ShaperCurve)) {
        int const found = ui::find_module(patch.rack, edit.index);
        if (found >= 0) chain.edit_module(patch.rack.modules[static_cast<std::size_t>(found)]);
        if (kind == ui::kind_of(EditKind::EqBand)) {
            chain.route_eqs(false);
            chain.eq_routing_changed = true;
        }
    } else if (kind == ui::kind_of(EditKind::EnvelopeLinks) || kind == ui::kind_of(EditKind::Route)) {
        chain.route_eqs(true);
        chain.eq_routing_changed = true;
    } else if (kind >= kEditFirstRack) {
        // InsertModule to RemoveOscillator reshape the rack (or its routes): re-plan, faded when
        // instances are free.
        if (kind <= ui::kind_of(EditKind::RemoveOscillator)) chain.edit_rack(patch);
        if (kind == ui::kind_of(EditKind::RemoveModulator) || kind == ui::kind_of(EditKind::MacroRoutes))
            chain.route_eqs(true);
        count_pitch_shifts(*this);
        chain.eq_routing_changed = true;
    }
    mirror_host_binding(*this);
    // What the three host-bound parameters point at may have changed: the next block tells the host.
    if (kind >= kEditFirstRack) host_echo = 1;
}

} // namespace velmorant
