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
    // Whether process() would give `x` back as `y` and leave every member as it is (the memories
    // silent, the smoothing settled, DEPTH's coefficient worked out): then every further such sample
    // gives `y` too and moves nothing.
    bool rests(double x, double mix_percent, double depth_percent, double feedback_percent, double& y) const;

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
};

} // namespace velmorant::dsp
