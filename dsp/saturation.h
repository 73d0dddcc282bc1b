// One channel of the rack's saturators: four-times oversampled soft saturation ("saturator"
// curve, mode 0) or arctangent tube curve (mode 1), with a pre-shaping high-pass, a two-stage
// anti-alias low-pass and a DC blocker. The drive also acts as the wet/dry mix.
//
// process() runs on the audio thread; nothing here allocates, locks or calls the system.
#pragma once

#include <cstdint>

namespace velmorant::dsp {

struct Saturator {
    // Sets the mode and derives the coefficients for `rate` (rates at or below 1000 Hz count as
    // 1000 Hz), then clears the signal state.
    void prepare(std::int32_t curve_mode, double rate);
    // Clears the signal state and the smoothed drive; keeps mode and coefficients.
    void clear();
    // One sample through the saturator at `drive_percent` (0..100, clamped). Once a sample of
    // +0.0 has left the state as it was, further +0.0 samples at the same drive return that
    // sample's output without running: the same bits, for nothing. Filter memories below -600 dBFS
    // are flushed, so a tail comes to rest in well under a second.
    double process(double x, double drive_percent);

    std::int32_t mode = 0;
    double drive_coef = 0.0;    // 4 ms one-pole smoothing of the drive
    double highpass_coef = 0.0; // 120 Hz at the oversampled rate
    double lowpass_coef = 0.0;  // min(0.2 R, 6500) Hz at the oversampled rate
    double dc_coef = 0.0;       // 18 Hz DC blocker at the base rate
    double bias_tanh = 0.0;     // the saturator curve at rest: tanh of its bias
    double drive = 0.0;         // smoothed drive 0..1
    double cached_drive = -1.0; // drive the gain below belongs to; -1 = none
    double cached_gain = 1.0;
    double previous_input = 0.0; // last clamped input, start of the next interpolation
    double highpass_out = 0.0;
    double highpass_in = 0.0;
    double lowpass1 = 0.0;
    double lowpass2 = 0.0;
    double dc_out = 0.0;
    double dc_in = 0.0;
    // The state is a fixed point for +0.0 in at `rest_drive`, which gives `rest_output`.
    bool resting = false;
    double rest_drive = 0.0;
    double rest_output = 0.0;

private:
    double step(double x, double drive_percent);
    bool same_state(Saturator const& other) const;
};

} // namespace velmorant::dsp
