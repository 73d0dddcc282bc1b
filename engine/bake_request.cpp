// The engine's side of the pitch baker, once per block: post the bake block in effect when it
// changed, take over the newest finished bake, and report readiness to the editor.
// Audio thread. Nothing here allocates; the baker's mutex is only try-locked in real-time
// processing, and only offline processing locks it and waits for the bake.
#include <cmath>

#include "engine/engine.h"
#include "model/bake_block.h"

namespace velmorant {

namespace {

constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kTempoTolerance = 0.005; // BPM a host's tempo may wander without a re-bake

bool slots_filled(dsp::BakeAudio const& audio, ui::BakeBlock const& block) {
    for (int d = dsp::kBakeRootSlot - block.below; d <= dsp::kBakeRootSlot + block.above; ++d)
        if (!audio.keys[d] || audio.keys[d]->empty()) return false;
    return true;
}

} // namespace

ui::BakeBlock Engine::request_bake(ui::Patch const& patch, bool offline, double rate_hz, double tempo) {
    ui::BakeBlock block = patch.bake;
    ui::BakeBlock const draft = ui::bake_draft_of(live);
    if (draft.key >= 0) block = draft;
    bool const problem = ui::bake_block_problem(patch, block) != nullptr;

    bool post = false;
    if (problem) {
        post = bake_post.posted != 0; // drop the bake once
    } else {
        bool const same = bake_post.posted && !bake_dirty && block == bake_post.block &&
                          rate_hz == bake_post.rate && std::abs(tempo - bake_post.tempo) <= kTempoTolerance;
        post = !same;
    }
    if (post && pitch_baker.post(patch, block, rate_hz, tempo, bake_token, !problem, offline)) {
        bake_post.posted = problem ? 0 : 1;
        bake_dirty = 0;
        bake_post.block = block;
        bake_post.rate = rate_hz;
        bake_post.tempo = tempo;
    }
    if (offline && !problem) pitch_baker.wait_until_made();

    // A bake plays only for the patch application and the sample rate it was made for.
    bake_audio = nullptr;
    if (ui::PitchBaker::Publication const* newest = pitch_baker.take()) {
        if (newest->token == bake_token && newest->audio && newest->audio->rate == rate_hz)
            bake_audio = newest->audio.get();
        if (newest->failed && newest->serial != bake_post.failure_seen) {
            // A failed re-bake: the next block asks again instead of trusting the last post.
            bake_post.failure_seen = newest->serial;
            bake_post.posted = 0;
        }
    }
    bool const ready = !problem && bake_audio && slots_filled(*bake_audio, block);
    live.bake_ready.store(ready ? 1 : 0, kRelease);
    for (int d = 0; d < dsp::kBakeSlots; ++d)
        live.bake_progress[d].store(pitch_baker.progress[d].load(kRelaxed), kRelaxed);

    if (problem) {
        live.bake_busy.store(0, kRelease);
        fade_bake_head();
        return ui::BakeBlock{-1, 5, 5};
    }
    live.bake_busy.store(pitch_baker.busy.load(kAcquire), kRelease);
    return block;
}

} // namespace velmorant
