// The SPACE reverb: a stereo unit that keeps the mid signal as it is and puts a reverb of the
// pre-delayed mid (two pairs of damped all-pass stages) into the side signal only, then high-passes
// the side (SIDE LOW CUT) so the low end stays mono. All arithmetic in float; settings glide to
// their targets over 20 ms.
//
// prepare() sizes the buffers for a rate and may allocate when the rate rises past what they
// hold (they hold up to 192 kHz from construction); process() runs on the audio thread and
// allocates, locks and calls the system nowhere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmorant::dsp {

class SpaceReverb {
public:
    SpaceReverb();

    // Builds the buffers for `rate` (at least 1000 Hz), clears every signal memory and sets the
    // current values to the targets, so nothing glides after a reset.
    void prepare(double rate);
    // One stereo sample in place. Once every line and memory holds +0.0, +0.0 in gives +0.0 out
    // without reading the lines: only the glides and the write positions move on.
    void process(float& left, float& right);
    // Whether `left` and `right` would take that shortcut: +0.0 out, only the glides and the write
    // positions moving.
    bool rests(float left, float right) const;
    // `samples` such samples at once (only after rests() held for them), exactly as process() would.
    void rest(int samples);

    // Off: a silent reverb runs all the same (the reference the shortcut is checked against).
    bool skip_silence = true;

    // Targets, as the module's parameters: size (x), decay (%), damping (%), pre-delay (ms),
    // space (%), side low cut (Hz). Clamped when used.
    struct Targets {
        float size = 1.0f;
        float decay = 0.0f;
        float damping = 0.0f;
        float predelay_ms = 0.0f;
        float space = 0.0f;
        float side_cut_hz = 0.0f;
    };
    Targets targets{};

    struct Stage {
        std::vector<float> line;
        std::int32_t write = 0;
        float gain = 0.0f;
        std::int32_t length = 1; // base length in samples
        float damped = 0.0f;     // damping low-pass memory
    };

    // Read by tests: the glide state and the side high-pass memories.
    double rate() const { return rate_; }
    float current_space() const { return space_; }
    float current_side_cut() const { return side_cut_; }
    std::array<Stage, 4> const& stages() const { return stages_; }
    std::array<float, 4> side_memories() const { return {x1_, y1_, x2_, y2_}; }

private:
    // The glides' step and the damping coefficient that follows them, the head of every sample.
    void glide();
    // The rest of a silent sample: write positions and the side cut's coefficient.
    void rest_step();
    // `samples` rest steps' worth of write positions, with every setting settled.
    void advance_writes(int samples);

    double rate_ = 48000.0;
    float glide_ = 0.0f; // one-pole coefficient, 20 ms
    float size_ = 1.0f;
    float decay_ = 0.0f;
    float damping_ = 0.0f;
    float predelay_ms_ = 0.0f;
    float space_ = 0.0f; // 0..1
    float side_cut_ = 0.0f;
    float damping_cached_ = -1.0f; // damping the coefficient belongs to; -1 = none
    float damping_coef_ = 0.0f;
    float cut_cached_ = -1.0f; // side cut the coefficient belongs to; -1 = none
    float cut_coef_ = 0.0f;
    std::vector<float> predelay_;
    std::int32_t predelay_write_ = 0;
    std::array<Stage, 4> stages_{};
    float x1_ = 0.0f; // side high-pass, first stage input and output, second stage input and output
    float y1_ = 0.0f;
    float x2_ = 0.0f;
    float y2_ = 0.0f;
    // Samples in a row that stored only +0.0 everywhere, up to `rest_span_`, the longest line:
    // at the span every line and memory holds +0.0.
    std::int32_t quiet_ = 0;
    std::int32_t rest_span_ = 0;
};

} // namespace velmorant::dsp
