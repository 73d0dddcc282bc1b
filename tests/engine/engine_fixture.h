// An engine set up the way a synth's start-up leaves it: rate prepared and the default patch applied.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace velmorant::test {

using SynthBlocks = Engine;

inline std::unique_ptr<Engine> make_synth(double rate = 48000.0) {
    auto synth = std::make_unique<Engine>();
    synth->change_rate(rate);
    synth->apply_patch(0);
    return synth;
}

// Replaces the live patch the way a taken-over pending patch would.
inline void play_patch(Engine& synth, ui::Patch const& patch) {
    *synth.live_patch = patch;
    synth.apply_patch(synth.program.load());
}

} // namespace velmorant::test
