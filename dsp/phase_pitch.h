// One channel of the "Phase vocoder" algorithm of the master pitch stage: an FFT phase vocoder that
// shifts pitch by resampling the spectrum, with optional identity phase locking around spectral peaks.
// It analyses a ring of the last N input samples, overlap-adds one shifted frame every N/8 samples and
// delays the signal by exactly N samples. Formants move with the pitch.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/fft.h"

namespace velmorant::dsp {

class PhasePitch {
public:
    // Sizes every buffer for frame size N (a power of two, at least 4) and zeroes it; allocates.
    // False when N is not a power of two of at least 4 or memory runs out (the channel then passes
    // silence).
    bool prepare(int frame_size);
    // Zeroes the signal state without resizing. Audio thread.
    void clear();

    // One sample in, one out: the input delayed by N and shifted by `semitones` (clamped to +-24).
    // Runs `frame` every N/8 samples. Audio thread, allocates nothing.
    double process(double x, double semitones);
    // Analyses the ring and adds one frame shifted by `semitones` into the output. Audio thread.
    void frame(double semitones);

    int frame_size() const { return frame_size_; }

    bool phase_lock = true;

private:
    int frame_size_ = 0;
    int hop_ = 0;
    int position_ = 0;
    int hop_counter_ = 0;
    std::vector<double> ring_;
    std::vector<double> output_;
    std::vector<double> previous_phase_;
    std::vector<double> synthesis_phase_;
    std::vector<double> magnitude_;
    std::vector<double> analysis_phase_;
    std::vector<double> scaled_advance_;
    std::vector<int32_t> peaks_;
    std::vector<std::complex<double>> spectrum_;
    std::vector<std::complex<double>> synthesis_;
    std::vector<double> window_;
    Fft fft_;
};

} // namespace velmorant::dsp
