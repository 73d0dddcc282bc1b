// One channel of PHASER: six first-order all-pass sections in series with feedback around them,
// the corner frequency exponential in DEPTH (80 Hz to 8 kHz). Wet amount, all-pass coefficient
// and feedback are smoothed over 15 ms. process() runs on the audio thread and allocates, locks
// and calls the system nowhere.
#pragma once

#include <array>
#include <limits>

namespace velmorant::dsp {

struct ColourPhaser {
    // Rate (at least 1000 Hz) and coefficient, then clear().
    void prepare(double rate);
    // Everything but the rate and the coefficient back to 0.
    void clear();
    // One sample at mix_percent (modulated), depth_percent and feedback_percent (as stored).
    double process(double x, double mix_percent, double depth_percent, double feedback_percent);
    // Whether every further sample `x` at these settings would give `y` and move nothing but the
    // smoothing: zero through memories flushed to zero (the smoothing may still glide), or any
    // sample at a fixed point of the whole state.
    bool rests(double x, double mix_percent, double depth_percent, double feedback_percent, double& y) const;
    // `samples` such samples at once (only after rests() held for them), exactly as process() would
    // step the smoothing.
    void rest(int samples, double mix_percent, double feedback_percent);

    double rate = 48000.0;
    double k = 0.0; // one-pole smoothing coefficient, 15 ms
    double wet = 0.0;
    double coefficient = 0.0;
    double feedback = 0.0;
    double feedback_memory = 0.0; // the last output of the all-pass chain
    std::array<double, 6> memories{};
    // DEPTH is read as stored, so its all-pass coefficient is worked out only when it moves.
    double depth_of_target = std::numeric_limits<double>::quiet_NaN();
    double coefficient_target = 0.0;

private:
    // One sample of the 15 ms smoothing towards the targets.
    void smooth(double wet_target, double feedback_target);
};

} // namespace velmorant::dsp
