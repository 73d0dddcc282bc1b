// The pitch baker's render function: one key of a bake, rendered by a private offline instance of
// the plug-in driven like a host would drive it. Runs on the baker's render threads.
#pragma once

#include <atomic>
#include <vector>

#include "model/patch.h"

namespace velmorant {

// Plays `note` on `patch` (held, velocity 0.8) at `tempo` BPM and `rate` Hz, and appends `frames`
// interleaved stereo frames after the instance's latency to `out`; true when `out` holds them.
// False when `cancel` is set, the instance cannot start, or a block fails. The instance writes no
// log, starts no thread and is gone when this returns.
bool render_bake_key(ui::Patch const& patch, int note, double rate, double tempo, unsigned long frames,
                     std::vector<float>& out, std::atomic<bool> const& cancel, std::atomic<float>& progress);

} // namespace velmorant
