// Additive playback of one wavetable of the process-wide bank: two neighbouring frames mixed by the
// position, each frame the amplitudes of harmonics 1 to 64, the series cut below 0.48 of the rate.
// Pure function, shared with the editor's waveform preview; safe on the audio thread.
#pragma once

namespace velmorant::dsp {

// One sample of `table` (clamped to 0..11) at `position` 0..1 (frame 0 to frame 32) and `phase`
// 0..1, for a phase increment `step`. `bank` holds 12 x 33 x 64 amplitudes, table by table, frame
// by frame. Tables 0..3 play their first 24 harmonics, the others all 64.
double wavetable_wave(float const* bank, int table, double position, double phase, double step);

} // namespace velmorant::dsp
