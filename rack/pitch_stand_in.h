// Stands in for the master pitch stage until the real shifter is in the chain: the same settings,
// operations and latency, but the output is the input delayed by `latency` samples, unshifted.
// prepare() allocates (host thread or a rate change); clear(), snap() and process() run on the
// audio thread and allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace velmorant::rack {

class PitchStandIn {
public:
    // Sizes the delay for `rate`; long grains are the PITCH SHIFT module's 100 ms, else 40 ms.
    // Does nothing when already prepared for the same rate and flag.
    void prepare(double rate, bool long_grains);
    void clear();
    void snap(double semitones);
    // One stereo sample in place, `latency` samples late.
    void process(double& left, double& right);

    std::int32_t algorithm = 0;
    double semitones = 0.0;
    double grain_ms = 40.0;
    double tonality_hz = 0.0;
    double formant_semitones = 0.0;
    std::int32_t latency = 4096;

private:
    std::vector<double> left_line_;
    std::vector<double> right_line_;
    std::size_t index_ = 0;
    double prepared_rate_ = 0.0;
    bool prepared_long_ = false;
};

} // namespace velmorant::rack
