// Beat detection for the sampler retrigger and the "Retrigger every beat" modulators: the host's
// beat grid while its transport plays, a free-running count while only the voice sounds.
// Pure state stepping; audio thread, no allocation, no lock.
#pragma once

#include <cstdint>

namespace velmorant {

// What the engine knows about the host's beat grid, refreshed once per block.
struct HostSync {
    std::uint8_t valid = 0;
    std::uint8_t locked = 0; // following the grid without a jump
    double position = 0.0;   // host position in beats, advanced per sample
    double last_seen = 0.0;  // position of the last sample stepped while locked
    double beats_per_sample = 0.0;
    double unit = 1.0;             // beats per grid step (4 / time-signature denominator)
    double bar = 0.0;              // bar position the grid is laid from
    double last_boundary = -1e300; // the grid boundary of the last beat
    // The grid step the last positions fell in: positions in [cell_low, cell_high) lie surely
    // inside it (far from its edges, where rounding could move them across), so they need no new
    // division and floor. Refreshed by a position outside; void while cell_valid is 0.
    std::uint8_t cell_valid = 0;
    double cell_low = 0.0;
    double cell_high = 0.0;
    double cell_x = 0.0; // the step's start, as the division and floor give it
};

struct BeatClock {
    HostSync sync;
    double unit = 1.0;                // this block's beat unit
    double free_beats = 0.0;          // beats counted since the last free-running beat
    double samples_since_beat = 1e18; // 1e18: no beat since the voice went quiet
};

// Refreshes the sync record at a block start. `host_plays` means transport running with a valid
// position; `position` is the host's position at the block start, `b` beats per sample.
void sync_block(BeatClock& clock, bool host_plays, double position, double b, double unit, double bar);

// Steps one sample; true when a beat falls on it. `sounding`: the voice is active and held.
bool step_beat_clock(BeatClock& clock, bool host_plays, bool sounding, double b);

// `samples` steps of step_beat_clock with the voice silent, together with the engine's beat count
// `beats`, which grows by `b` after each step and is copied into `beat_start` on a beat, and a second
// count `also` that grows by `b` after each step: the same doubles as the steps one by one. One loop
// steps all of them, so their additions overlap.
void run_silent_beat_clock(BeatClock& clock, bool host_plays, double b, int samples, double& beats,
                           double& beat_start, double& also);

} // namespace velmorant
