// An engine with the blocks a synth shares with it, set up the way a synth's start-up leaves it:
// rate prepared and the default patch applied.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace velmorant::test {

struct SynthBlocks {
    EditRing edits;
    NoteRing notes;
    ui::LiveState live;
    PatchSlots slots;
    ui::SampleBank samples;
    Engine engine{edits, notes, live, slots, samples};
};

inline std::unique_ptr<SynthBlocks> make_synth(double rate = 48000.0) {
    auto synth = std::make_unique<SynthBlocks>();
    synth->engine.change_rate(rate);
    synth->engine.apply_patch(0);
    return synth;
}

// Replaces the live patch the way a taken-over pending patch would.
inline void play_patch(SynthBlocks& synth, ui::Patch const& patch) {
    *synth.slots.live_patch = patch;
    synth.engine.apply_patch(synth.slots.program.load());
}

} // namespace velmorant::test
