// Streaming STFT pitch shifter at time ratio 1: the "Signalsmith" algorithm of the master pitch stage.
// Each frame (a Hann window of `block` samples every `interval` samples) is analysed around its centre;
// spectral peaks carry their measured frequency to the transposed place, the bins around a peak keep
// their phase relation to it, the spectral envelope can be moved for a formant shift, and the work of
// one frame is spread over the samples of the following interval so no single call pays a whole frame.
// Channels are transformed in pairs, packed into one complex FFT.
//
// The surface (names included) is what the master pitch stage calls: `configure` and the latency
// queries before processing, then `reset`, the two settings and `process` on the audio thread, where
// none of them allocates, locks or calls the system.
#pragma once

#include <complex>
#include <vector>

#include "dsp/fft.h"

namespace velmorant::dsp {

class SpectralStretch {
public:
    SpectralStretch() = default;

    // Allocates. `block_samples` must be 2^k or 3 x 2^k (at least 16) and a multiple of
    // `interval_samples`, with at least four intervals per block; 1 to 8 channels. With split
    // computation off a frame's work runs in one call at the end of its interval. False for settings
    // outside those bounds; `process` then leaves its outputs untouched.
    bool configure(int channels, int block_samples, int interval_samples, bool split_computation);
    // Silences every buffer; keeps the settings. Audio thread.
    void reset();

    // Fixed by `configure`; their sum is the delay from input to output (block + interval).
    int inputLatency() const;
    int outputLatency() const;

    // Transposition by 2^(semitones / 12). `tonality_limit` is a frequency as a fraction of the sample
    // rate (0 or less: none): content below L = limit / sqrt(factor) is multiplied by the factor,
    // content above it is moved by (factor - 1) x L, which keeps the spacing of noisy high content.
    // Cheap enough for every sample; takes effect with the next frame. Non-finite values are ignored.
    void setTransposeSemitones(double semitones, double tonality_limit = 0.0);
    // Moves the spectral envelope by 2^(semitones / 12) on top of the transposition; with
    // `compensate_pitch` the envelope is measured against the input instead, so a formant shift of 0
    // keeps the formants in place while the pitch moves.
    void setFormantSemitones(double semitones, bool compensate_pitch = false);

    // `samples` frames of every configured channel, inputs[c][i] in, outputs[c][i] out (may alias).
    // Audio thread, allocates nothing.
    void process(double const* const* inputs, double* const* outputs, int samples);
    // Whether samples of +0.0 in every channel give +0.0 out and move only the frame schedule: every
    // ring holds +0.0 only, no output is unread, and every spectrum rests and is left out of the
    // synthesis, as it will be in each frame to come while the settings stay.
    bool rests() const;
    // `samples` samples of +0.0 at once (only after rests() held), exactly as process() would.
    void rest(int samples);

    // Off: frames of silence take the full path (the reference the shortcut is checked against).
    // On, a frame whose window holds only +0.0 in both channels of a pair skips the pair's forward
    // transform, and a pair whose shifted spectra are zero skips its inverse: the output is the same
    // bit for bit.
    bool skip_silence = true;

private:
    struct Channel {
        std::vector<double> input;  // ring, the last `ring_` samples
        std::vector<double> output; // ring, overlap-added frames waiting to be read
        std::vector<std::complex<double>> spectrum;
        std::vector<std::complex<double>> previous;
        std::vector<std::complex<double>> shifted;
        std::vector<std::complex<double>> synthesis_phase; // unit phasors of the last output frame
        std::vector<double> magnitude;
        std::vector<double> shifted_magnitude;
        std::vector<double> envelope;
        std::vector<int> peak_bin;
        std::vector<double> peak_freq;   // measured frequency in bins
        std::vector<double> peak_target; // where the peak lands, in bins
        std::vector<std::complex<double>> peak_phasor;
        int peak_count = 0;
        int quiet = 0;  // samples since the input last took anything but +0.0, up to the ring
        int unread = 0; // output slots not read since a frame last added to them
        // The pair's shifted spectra were zero at the last inverse, which left it out.
        bool left_out = false;
        bool frame_quiet = false; // the frame in progress windows +0.0 only
        // The frame's spectrum is the silent one (its pair windowed +0.0 only). A silent frame
        // after a silent one of the same identity writes nothing that is not already there.
        bool spectrum_quiet = false;
        bool rests = false;
        bool rested = false;
        bool rested_identity = false;
    };
    struct FrameSettings {
        double factor = 1.0;
        double limit_bins = 0.0; // L in bins; 0 = no limit
        double formant = 1.0;    // envelope factor relative to the shifted spectrum
        bool identity = true;
    };

    void run_step(int step);
    // One sample's move of the ring position and the frame clock, running the frame's steps as
    // they fall due.
    void advance();
    void pack_and_forward();
    void analyse(Channel& channel);
    void synthesise(Channel& channel);
    void move_envelope(Channel& channel);
    void inverse_and_add();
    double map_bin(double bin) const;
    double unmap_bin(double bin) const;

    int channels_ = 0;
    int block_ = 0;
    int interval_ = 0;
    int bins_ = 0; // block / 2 + 1
    int ring_ = 0; // power of two holding block + interval
    bool split_ = true;
    std::vector<Channel> channel_;
    std::vector<std::vector<std::complex<double>>> packed_; // one FFT buffer per channel pair
    std::vector<double> window_;
    Fft fft_;

    int position_ = 0;     // ring index of the next sample
    int since_frame_ = 0;  // samples since the last frame boundary
    int step_ = 0;         // next step of the frame in progress
    int frame_input_ = 0;  // ring index of the frame's first input sample
    int frame_output_ = 0; // ring index where the frame's output starts
    bool frame_pending_ = false;

    double factor_ = 1.0;
    double tonality_limit_ = 0.0;
    double formant_factor_ = 1.0;
    bool compensate_pitch_ = false;
    FrameSettings frame_;
};

} // namespace velmorant::dsp
