/*
 * Does the engine's work around rendering: it sizes buffers for a sample rate, readies comb
 * memory, resets to silence, and takes over patches and queued edits. Whole patches and edits meet
 * under the patch mutex; the public methods try to lock it, and their _held forms rely on the
 * caller holding it. ready_for has to run before a patch or edit reaches the audio thread, and
 * publish_live_patch copies the outcome into the live state.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "model/apply_edit.h"
#include "model/default_patch.h"
#include "model/sanitize.h"
#include "rack/eq.h"

namespace velmorant {

namespace {

constexpr auto kRelease = std::memory_order_release;
constexpr auto kAcquire = std::memory_order_acquire;

} // namespace

std::uint32_t latency_block_for(double rate, double ms) {
    // At 48 kHz and 50 ms about 2402 samples are needed, so the 4096 minimum stands; 96 kHz needs
    // about 4802 and gets 8192.
    double const needed = std::ceil(rate * ms * 0.001 + 2.0);
    std::uint32_t n = 4096;
    while (n < needed && n < (std::uint32_t{1} << 31)) n *= 2; // an absurd rate must not loop forever
    return n;
}

Engine::Engine() {
    chain.gate_displays = live.gate_displays.data();
    chain.scope_taps = live.scope_taps.get();
    // Every EditRing push now runs ready_for on the pushing thread before the edit is published.
    // The ring keeps a raw pointer to this engine, which holds because engines cannot be copied or
    // moved.
    edits.prepare_context = this;
    edits.prepare = [](void* engine, ui::Edit const& edit) { static_cast<Engine*>(engine)->ready_for(edit); };
    ready_for(*live_patch);
    // The patch a program never loaded before gets, on the audio thread.
    ready_for(*std::make_unique<ui::Patch>(legacy::effects_init_patch()));
}

void Engine::ready_for(ui::Patch const& patch) {
    std::uint32_t combs = 0;
    int const count = std::clamp(patch.rack.count, 0, ui::kRackSlots);
    for (int i = 0; i < count; ++i)
        combs |= rack::comb_bands(patch.rack.modules[static_cast<std::size_t>(i)]);
    chain.ready_comb_bands(combs);
}

void Engine::ready_for(ui::Edit const& edit) {
    std::uint32_t combs = 0;
    switch (static_cast<ui::EditKind>(edit.kind)) {
    case ui::EditKind::EqBand:
        if (edit.sub >= 0 && edit.sub < ui::kEqBands) {
            // Sanitized on a copy, since the raw band could differ from what the audio thread will
            // use. A comb on band 3 sets bit 3, a mask of 8.
            BandData band = edit.band;
            ui::sanitize_band(band); // as the audio thread will take it
            if (band.on && band.type == ui::kComb) combs = std::uint32_t{1} << edit.sub;
        }
        break;
    case ui::EditKind::InsertModule: {
        ui::ModuleData module = edit.module;
        if (ui::valid_module_type(module.type)) {
            ui::sanitize_module(module);
            combs = rack::comb_bands(module);
        }
        break;
    }
    case ui::EditKind::ResetRack:
        for (ui::ModuleData const& module : ui::default_rack().modules) combs |= rack::comb_bands(module);
        break;
    default:
        break;
    }
    if (combs != 0) chain.ready_comb_bands(combs);
}

void Engine::publish_live_patch() {
    {
        // The state thread holds this mutex for whole patch copies: rather than wait, the
        // publication is left for a later block.
        std::unique_lock<std::mutex> hold(live.mutex, std::try_to_lock);
        if (!hold.owns_lock()) {
            publish_due = 1;
            return;
        }
        live.engine_patch = *live_patch;
        live.has_editor_patch = editor_patch ? 1 : 0;
        // Without an editor copy the previous contents stay in live.editor_patch, so readers must
        // go by the flag.
        if (editor_patch) live.editor_patch = *editor_patch;
        publish_due = 0;
    }
    // Raised only after a finished copy; the early return leaves the serial as it was.
    live.patch_serial.fetch_add(1, std::memory_order_acq_rel);
}

std::uint32_t Engine::latency_samples() const {
    return base_latency.load(kAcquire) + latency_block.load(kAcquire) * latency_mode.load(kAcquire);
}

bool Engine::change_rate(double new_rate) {
    rate = new_rate;
    chain.set_rate(new_rate);
    // At 48 kHz this is 1 - exp(-1/48), about 0.0206, the member's initial value.
    bend_coefficient = 1.0 - std::exp(-1.0 / (new_rate * 0.001));
    // Read after chain.set_rate, and stored before size_rate_buffers, which loads base_latency for
    // the line length.
    auto const stage_latency = static_cast<std::uint32_t>(chain.master.latency);
    std::uint32_t const block = latency_block_for(new_rate, 50.0);
    std::uint32_t const old_base = base_latency.exchange(stage_latency, std::memory_order_acq_rel);
    std::uint32_t const old_block = latency_block.exchange(block, std::memory_order_acq_rel);
    size_rate_buffers();
    // latency_samples multiplies the block by latency_mode, so a new block size changes the
    // reported figure only when the mode is above 0.
    return old_base != stage_latency || (old_block != block && latency_mode.load(kAcquire) > 0);
}

void Engine::size_rate_buffers() {
    std::uint32_t const b20 = latency_block_for(rate, 20.0);
    std::uint32_t const b50 = latency_block_for(rate, 50.0);
    std::uint32_t const base = base_latency.load(kAcquire);
    // At 48 kHz both blocks are 4096, so with a base of at most 4096 each line holds 4 * 4096 +
    // 4096 + 1 = 20481 samples.
    std::size_t const length = 4 * std::size_t{b50} + (base > b20 ? base : b20) + 1;
    try {
        for (std::vector<double>& line : latency_lines) line.assign(length, 0.0);
    } catch (std::bad_alloc const&) {
        // Without lines the engine plays on with baked keys and the direct bus left out.
        for (std::vector<double>& line : latency_lines) line.clear();
    }
    latency_write = 0;
    bake_lines_quiet = 0;
    direct_lines_quiet = 0;
}

void Engine::reset_to_silence() {
    for (Voice& voice : voices) voice = Voice{};
    voice_ramp = 0.0;
    smooth_ready = 0;
    mod_clock = 0.0;
    beat_clock = 0.0;
    beat_start = 0.0;
    mod_start.fill(0.0);
    preview_clock = 0.0;
    note_synced = 0;
    note_beat = 0.0;
    transport = Transport{};
    beats = BeatClock{};
    control_counter = 0;
    mapped = KeyMappedPitch{};
    freeze_held.fill(0);
    freeze_counter = 0;
    freeze_beat = 0.0f;
    audition = FreezerAudition{};
    reset_freezer();
    for (SamplerSlot& slot : samplers) {
        slot.head.clear();
        slot.fade.clear();
    }
    baked_held.fill(0);
    baked_key = -1;
    bake_head = dsp::BakePlayer::Head{};
    bake_fade = dsp::BakePlayer::Head{};
    bake_fade_gain = 1.0;
    // request_bake counts a set flag as a mismatch, so the bake is posted again even if block,
    // rate and tempo are the same.
    bake_dirty = 1;
    output = OutputState{};
    bend = 0.0;
    for (auto& position : live.sample_positions) position.store(-1.0f, kRelease);
}

bool Engine::take_pending_patch() {
    std::unique_lock<std::mutex> hold(patch_mutex, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    take_pending_patch_held();
    // True says the mutex was free, not that a patch was waiting.
    return true;
}

void Engine::take_pending_patch_held() {
    if (!pending) return;
    // Edits before the mark belong to the patch being replaced and are dropped unapplied; later
    // ones stay queued for the new patch.
    if (edits_marked) edits.drain_to(edits_mark, [](ui::Edit const&) {});
    edits_marked = 0;
    // Swaps pointers only, so nothing is copied or freed here, and the old patch's storage becomes
    // the next pending slot. apply_patch must follow, as the route lists still describe the old
    // patch.
    live_patch.swap(pending_patch);
    program.store(pending_program, kRelease);
    loaded_program = pending_program;
    pending = 0;
    apply_patch(pending_program);
}

void Engine::apply_queued_edits() {
    std::unique_lock<std::mutex> hold(patch_mutex, std::try_to_lock);
    if (hold.owns_lock()) apply_queued_edits_held();
}

void Engine::apply_queued_edits_held() {
    auto const apply = [this](ui::Edit const& edit) { apply_edit(edit); };
    // Edits past the mark were queued after the waiting patch was handed over. Applied now, they
    // would land on the outgoing patch and be lost in the swap.
    if (pending && edits_marked)
        edits.drain_to(edits_mark, apply);
    else
        edits.drain(apply);
}

} // namespace velmorant
