// The master pitch stage: shifts a stereo signal by semitones with one of three algorithms, 0
// "Granular" (two-tap delay line), 1 "Phase vocoder" and 2 "Signalsmith" (the spectral stretcher).
// All three run on every sample and the output crossfades between them (30 ms), so a switch never
// restarts anything; every path is delayed to the same latency N, whatever the algorithm. The
// granular path's grains reach from N up to a grain behind it, so nothing of it comes out early.
// One instance follows the rack; another lives in every PITCH SHIFT module.
//
// Audio thread: `clear`, `snap` and `process` allocate, lock and call the system nowhere. `prepare`
// allocates, and runs wherever the sample rate is set.
#pragma once

#include <vector>

#include "dsp/granular_pitch.h"
#include "dsp/phase_pitch.h"
#include "dsp/spectral_stretch.h"

namespace velmorant::rack {

class MasterPitch {
public:
    MasterPitch();

    // Sizes everything for `rate_hz` (rates below 1000 Hz count as 1000) and grains up to 100 ms
    // (`long_grains`) or 40 ms; returns at once when already prepared for both. Allocates.
    void prepare(double rate_hz, bool long_grains);
    // Silences all state without resizing.
    void clear();
    // One stereo sample in place: the input delayed by `latency` samples and shifted. A non-finite
    // input sample counts as silence.
    void process(double& left, double& right);
    // Whether +0.0 in both channels gives +0.0 out with the settings as they are and moves only
    // counters, phases, write positions and the weights' glide after a switch: the settings steady,
    // every line, path and spectrum silent.
    bool rests() const;
    // `samples` samples of +0.0 at once (only after rests() held, the settings unchanged), exactly as
    // process() would take them.
    void rest(int samples);
    // The immediate shift for a jump without glide: the bypass and the granular ratio go to
    // `semitones_now` at once; the grain length and tap phase stay.
    void snap(double semitones_now);
    // Identity phase locking in both vocoder channels.
    void set_phase_lock(bool on);
    // Off: silence takes the full path in all three algorithms, the reference their shortcuts are
    // checked against (the output is the same bit for bit).
    void set_skip_silence(bool on);

    // Settings, written by the owner before `process`. A change of `tonality_hz` or
    // `formant_semitones` is picked up by the next `process`, which moves the stretcher's formants and
    // re-applies its transposition with the new tonality limit.
    int algorithm = 0; // 0 granular, 1 phase vocoder, 2 spectral stretcher
    double semitones = 0.0;
    double grain_ms = 40.0;         // the owner keeps it within 10 .. (N - 2) x 2000 / rate
    double tonality_hz = 0.0;       // stretcher only; 0 = no limit
    double formant_semitones = 0.0; // stretcher only; the other two move formants with the pitch

    // N, the stage's latency in samples: a power of two of at least 4096. Read by the owner.
    int latency = 4096;

private:
    void apply_stretch_character();
    // The settings' part of a sample: the stretcher's character and transposition, the weights,
    // the bypass and the granular alignment; notes whether it moved any of them.
    void follow_settings();

    dsp::GranularPitch granular_[2];
    dsp::PhasePitch vocoder_[2];
    dsp::SpectralStretch stretch_;
    std::vector<double> stretch_delay_[2];
    int stretch_delay_length_ = 0; // samples the stretcher's output is held back; 0 = none
    int stretch_index_ = 0;
    std::vector<double> granular_align_[2];
    int align_index_ = 0;
    // Samples since each line last took anything but +0.0, up to its length.
    int align_quiet_[2] = {0, 0};
    int stretch_quiet_[2] = {0, 0};
    bool skip_silence_ = true;
    // The last sample's settings moved nothing that follows from them (follow_settings).
    bool steady_ = false;
    // The last sample's settings moved only the weights and the bypass, on their glide.
    bool gliding_ = false;
    int steady_algorithm_ = 0;
    double steady_semitones_ = 0.0;
    double steady_grain_ms_ = 0.0;
    double steady_tonality_hz_ = 0.0;
    double steady_formant_semitones_ = 0.0;
    double steady_grain_ = 40.0; // sane_grain_ms(steady_grain_ms_)

    double applied_semitones_ = 1e9; // 1e9: none, the next sample applies the transposition
    double applied_tonality_hz_ = 0.0;
    double applied_formant_semitones_ = 0.0;
    bool prepared_ = false;
    bool prepared_long_ = false;
    double rate_hz_ = 48000.0;
    double vocoder_weight_ = 0.0; // w1
    double stretch_weight_ = 0.0; // w2; the granular path takes what the two leave
    double weight_step_ = 0.0;    // 30 ms one-pole coefficient
    int align_back_ = 0;          // N less the granular channels' own delay
    double bypass_ = 1.0;         // 1: pure N-sample delay
};

} // namespace velmorant::rack
