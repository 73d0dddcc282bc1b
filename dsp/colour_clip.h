// One channel of the rack's hard clip: a drive-scaled clamp to +-1 whose drive also mixes the
// clipped signal in. process() runs on the audio thread and allocates nothing.
#pragma once

namespace velmorant::dsp {

struct ColourClip {
    // Derives the smoothing coefficient for `rate` (at least 1000 Hz) and clears the state.
    void prepare(double rate);
    // Clears the smoothed drive and the cached gain's drive; keeps the coefficient.
    void clear();
    // One sample through the clip at `drive_percent` (0..100, clamped).
    double process(double x, double drive_percent);
    // Whether process() would give `x` back as `y` and leave every member as it is (the drive's
    // smoothing settled and its gain worked out): then every further such sample gives `y` too.
    bool rests(double x, double drive_percent, double& y) const;

    double drive_coef = 0.0;    // 4 ms one-pole smoothing of the drive
    double drive = 0.0;         // smoothed drive 0..1
    double cached_drive = -1.0; // drive the gain below belongs to; -1 = none
    double cached_gain = 1.0;
};

} // namespace velmorant::dsp
