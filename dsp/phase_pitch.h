// One channel of the "Phase vocoder" algorithm of the master pitch stage: an FFT phase vocoder that
// shifts pitch by resampling the spectrum, with optional identity phase locking around spectral peaks.
// It analyses a ring of the last N input samples, overlap-adds one shifted frame every N/8 samples and
// delays the signal by exactly N samples. Formants move with the pitch.
//
// A frame whose ring holds only +0.0 transforms nothing: its spectrum is +0 in every bin, so only the
// phase bookkeeping runs, with the same arithmetic, and the output is what the full frame would give,
// bit for bit. Two channels in step (a stereo pair) can share one complex FFT per direction.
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

    // One sample of each channel of a pair, in place. Channels prepared to the same size and cleared
    // together stay in step; their frames then pack both real signals into one complex FFT each way,
    // which equals two `process` calls up to rounding. Channels out of step run one at a time.
    // Audio thread, allocates nothing.
    static void process_pair(PhasePitch& left, PhasePitch& right, double& x_left, double& x_right,
                             double semitones);

    int frame_size() const { return frame_size_; }

    // Whether +0.0 in gives +0.0 out and moves only counters: the ring holds +0.0 only and the output
    // nothing unread.
    bool rests() const { return frame_size_ > 0 && skip_silence && silent() && unread_ == 0; }
    // `samples` samples of +0.0 at once (only after rests() held), exactly as process() or
    // process_pair() would take them: the counters move and each frame due does its bookkeeping.
    void rest_samples(int samples, double semitones);

    bool phase_lock = true;
    // Off: silent frames take the full path (the reference the shortcut is checked against).
    bool skip_silence = true;

private:
    // Writes x into the ring and reads the output slot; true when a frame is due.
    bool step(double x, double& out);
    bool silent() const { return quiet_ >= frame_size_; }
    // The windowed ring, oldest sample first.
    double windowed(int m) const;
    // Phases, magnitudes and the shifted half spectrum (bins 0..N/2) from `spectrum_` bins 0..N/2.
    // False when every shifted bin is zero, so the frame adds nothing.
    bool shift(double q);
    // The bookkeeping of a frame whose spectrum is +0 in every bin.
    void rest(double q);
    // Adds the real part of an inverse transform, windowed, into the output.
    void add_output(std::complex<double> const* frame);

    int frame_size_ = 0;
    int hop_ = 0;
    int position_ = 0;
    int hop_counter_ = 0;
    int quiet_ = 0; // samples since the ring last took anything but +0.0, up to N
    // Output slots not yet read since the last frame added to them: none left means the output
    // holds +0.0 only.
    int unread_ = 0;
    // The last frame was silent, so every previous phase is +0; with `steady_` the frame before it
    // was silent too, and `scaled_advance_` holds the advances of a silent frame after a silent one
    // at ratio `rest_q_`.
    bool resting_ = false;
    bool steady_ = false;
    // With `steady_`: the last silent frame moved no synthesis phase, so the next ones move none.
    bool rest_fixed_ = false;
    double rest_q_ = 1.0;
    std::vector<double> ring_;
    std::vector<double> output_;
    std::vector<double> previous_phase_;
    std::vector<double> synthesis_phase_;
    std::vector<double> scaled_advance_;
    std::vector<int32_t> peaks_;
    std::vector<std::complex<double>> spectrum_;
    std::vector<std::complex<double>> synthesis_;
    std::vector<double> window_;
    Fft fft_;
};

} // namespace velmorant::dsp
