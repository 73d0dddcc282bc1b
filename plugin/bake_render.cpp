/*
 * Renders one held note into a buffer through a plug-in instance made for this call. The patch is
 * written between set-up and activation, then applied; the latency is read after that, and the
 * note is queued before the first block. Each block's callback checks for cancelling and updates
 * the progress and the musical clock.
 */
#include "plugin/bake_render.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "plugin/velmorant_synth.h"
#include "samples/offline_instance.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr float kVelocity = 0.8f;
constexpr std::int64_t kBlockFrames = ui::OfflineInstance::kBlockFrames;

} // namespace

bool render_bake_key(ui::Patch const& patch, int note, double rate, double tempo, unsigned long frames,
                     std::vector<float>& out, std::atomic<bool> const& cancel, std::atomic<float>& progress) {
    // Counts samples, two per stereo frame.
    std::size_t const wanted = std::size_t{2} * frames;
    try {
        auto* const synth = new VelmorantSynth();
        ui::OfflineInstance instance(synth, false);
        synth->is_offline = 1;
        if (!instance.set_up(rate)) return false;

        *synth->live_patch = patch;
        synth->key_mapped_pitch = 0;
        if (!instance.activate()) return false;
        synth->apply_patch(synth->program.load());
        auto const skip = static_cast<std::int64_t>(synth->latency_samples());
        if (!synth->notes.push(NoteEvent{note, 1, kVelocity})) return false;

        out.reserve(wanted);
        if (out.size() >= wanted) return true;
        // Samples already in the buffer count toward the goal: wanted 2000 with 500 present leaves
        // 750 frames.
        std::size_t const keep = (wanted - out.size() + 1) / 2;
        // Whole blocks, as a host plays them; the frames past the wanted ones are dropped.
        std::int64_t const total =
            (skip + static_cast<std::int64_t>(keep) + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
        auto const prepare = [&](ui::OfflineInstance::Block& block) {
            if (cancel.load()) return false;
            // The early return above guarantees wanted is not zero here; a full buffer reads 0.95.
            progress.store(0.95f * static_cast<float>(double(out.size()) / double(wanted)));
            block.context.tempo = tempo;
            // Position in quarter notes: 48000 frames at 48000 Hz and 120 BPM give 2.
            block.context.projectTimeMusic = double(block.position) * tempo / (60.0 * rate);
            return true;
        };
        if (!instance.render(total, skip, keep, prepare, out)) return false;
        progress.store(0.95f * static_cast<float>(double(out.size()) / double(wanted)));
        return out.size() >= wanted;
    } catch (std::bad_alloc const&) {
        // Running out of memory is reported like any other failed render.
        return false;
    }
}

} // namespace velmorant
