// One channel of the "Granular" algorithm of the master pitch stage: a two-tap delay-line shifter.
// Two taps half a grain apart sweep through a ring buffer at the pitch ratio, each under a Hann
// window, so the windows always sum to 1; at 0 semitones a direct tap takes over. Every tap reads
// at least kDepth samples back and the direct tap exactly that deep: that is the channel's own
// delay, which the owner tops up to its latency, so that nothing comes out earlier than the
// latency. The grain taps reach up to a grain further back.
#pragma once

#include <vector>

namespace velmorant::dsp {

class GranularPitch {
public:
    // The shallowest depth any tap reads at, in samples: the direct tap's.
    static constexpr int kDepth = 2;

    // Sizes the ring for 100 ms at `rate_hz` (a power of two, so indices are masked) and zeroes it;
    // allocates. False when memory runs out (the channel then passes silence).
    bool prepare(double rate_hz);
    // Zeroes the ring and restarts the smoothing from the next sample. Audio thread.
    void clear();
    // Jumps the smoothed ratio and direct amount to a new shift (ratio clamped to 1/16..16). Audio thread.
    void snap(double semitones);

    // One sample: `semitones` clamped to +-48, `grain_ms` to 1..100. While the ring holds only +0.0
    // the taps read nothing: their sum is +0.0, and only the smoothing and the phase move on.
    // Audio thread, allocates nothing.
    double process(double x, double semitones, double grain_ms);

    bool prepared() const { return !ring_.empty(); }
    // Whether +0.0 in with these settings takes the settled shortcut of process(): +0.0 out, only the
    // write position and the tap phase moving.
    bool rests(double semitones, double grain_ms) const;
    // `samples` such samples at once (only after rests() held for them), exactly as process() would.
    void rest(int samples);

    // Off: a silent ring is read all the same (the reference the shortcut is checked against).
    bool skip_silence = true;

private:
    double read(double delay_samples) const;
    // Moves the write position and the tap phase on by one sample.
    void advance();

    std::vector<double> ring_;
    int mask_ = 0;
    int write_ = 0;
    double rate_hz_ = 48000.0;
    double smoothing_ = 0.0; // 20 ms one-pole coefficient
    double phase_ = 0.0;
    double ratio_ = -1.0; // -1: not started
    double grain_samples_ = 0.0;
    double direct_ = -1.0;
    int quiet_ = 0; // samples since the ring last took anything but +0.0, up to its length
    // The ratio of the last shift, made again only when the shift changes.
    double ratio_semitones_ = 0.0;
    double ratio_of_semitones_ = 1.0;
    // The grain in samples the smoothing moves toward, made again only when the grain (or, through
    // prepare, the rate) changes; -1: none yet.
    double target_grain_ms_ = -1.0;
    double target_grain_ = 0.0;
    // The last sample was +0.0 into a silent ring and left the smoothed ratio, grain and direct
    // amount as they were, at these settings.
    bool settled_ = false;
    double settled_semitones_ = 0.0;
    double settled_grain_ms_ = 0.0;
};

} // namespace velmorant::dsp
