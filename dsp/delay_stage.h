// One channel of FLANGER and DELAY: a short interpolated delay line with feedback, its wet
// amount, time and feedback smoothed over 15 ms. process() runs on the audio thread and
// allocates, locks and calls the system nowhere; the line is held inline.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::dsp {

inline constexpr int kDelayLine = 4096;

struct DelayStage {
    // Coefficient and line length for `rate` (at least 1000 Hz), then clear().
    void prepare(double rate);
    // The smoothed values back to 0 (the wet path fades in, the time glides up from 0 ms), the
    // line silent.
    void clear();
    // One sample toward the targets: wet 0..1, time in ms, feedback gain (the caller clamps).
    double process(double x, double wet_target, double time_ms_target, double feedback_target);
    // At rest for these targets: +0.0 in through a line of +0.0 only, with the smoothed values where
    // their smoothing leaves them, gives +0.0 out and stores +0.0 again; only the write position moves.
    bool rests(double x, double wet_target, double time_ms_target, double feedback_target) const;
    // `samples` samples at rest (only after rests() held).
    void rest(int samples) { write = static_cast<std::int32_t>((write + samples) % length); }

    double rate = 48000.0;
    double k = 0.0; // one-pole smoothing coefficient, 15 ms
    double wet = 0.0;
    double time_ms = 0.0;
    double feedback = 0.0;
    std::int32_t length = 16; // samples of the line in use, 16..4096
    std::int32_t write = 0;
    // Samples in a row that stored +0.0, up to `length`: at `length` the line holds +0.0 only.
    std::int32_t quiet = 0;
    std::array<double, kDelayLine> line{};
};

} // namespace velmorant::dsp
