/*
 * Sends each sample both through the pitch stage and into a dry line as long as the stage's
 * latency, then crossfades the two aligned results. prepare() must succeed first: dry_length_
 * stays 0 until both lines exist, and process() gives silence while it is 0. The settings are
 * handed to the stage on every sample, and rest_output() checks that doing so again would change
 * nothing.
 */
#include "rack/pitch_shift_module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>

#include "model/records.h"

namespace velmorant::rack {
namespace {

enum Param {
    kSemitones = 0,
    kGrain = 1,
    kMix = 2,
    kAlgorithm = 3,
    kPhaseLock = 4,
    kTonality = 5,
    kFormants = 6
};

// Compares bits because == would also accept -0.0.
bool plus_zero(double v) {
    return std::bit_cast<std::uint64_t>(v) == 0;
}

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

PitchShiftModule::Settings PitchShiftModule::settings(ui::ModuleData const& data) const {
    auto const& p = data.params;
    // The grain stays within what the stage was sized for at this rate.
    double const rate = std::max(rate_, 1000.0);
    // Half a grain plus two samples must fit in the latency. With a latency of 4096 at 48 kHz this
    // allows 4094 × 2000 / 48000, about 171 ms, so the 100 ms cap decides.
    double const longest_ms = (stage_.latency - 2) * 2000.0 / rate;
    return {std::clamp(modulated(data, kSemitones), -24.0, 24.0),
            std::min({std::max(static_cast<double>(p[kGrain]), 10.0), 100.0, longest_ms}),
            static_cast<int>(std::clamp(std::round(static_cast<double>(p[kAlgorithm])), 0.0, 2.0)),
            p[kPhaseLock] >= 0.5f,
            static_cast<double>(p[kTonality]),
            static_cast<double>(p[kFormants])};
}

// A disabled module aims for 0, which turns switching off into a fade. A non-finite mix also gives
// 0, since clamp would let a NaN through into wet_.
double PitchShiftModule::wet_target(ui::ModuleData const& data) const {
    if (data.enabled == 0) return 0.0;
    double const wet = modulated(data, kMix) / 100.0;
    return std::isfinite(wet) ? std::clamp(wet, 0.0, 1.0) : 0.0;
}

void PitchShiftModule::prepare(ui::ModuleData const& data, double rate) {
    // Preparing again at the same rate keeps the audio in flight; a length of 0 makes a failed
    // allocation be tried again.
    if (rate != rate_ || dry_length_ == 0) {
        stage_.prepare(rate, true);
        try {
            dry_left_.assign(static_cast<size_t>(stage_.latency), 0.0);
            dry_right_.assign(static_cast<size_t>(stage_.latency), 0.0);
            dry_length_ = stage_.latency;
        } catch (std::exception const&) {
            dry_left_.clear();
            dry_right_.clear();
            dry_length_ = 0;
        }
        dry_index_ = 0;
        dry_quiet_ = dry_length_; // assigned +0.0
        rate_ = rate;
    }
    // At 48 kHz the fade takes 144 samples, so the step is 1/144. Rates too low for a fade longer
    // than one sample jump in one step.
    wet_step_ = 0.003 * rate > 1.0 ? 1.0 / (0.003 * rate) : 1.0;
    wet_ = wet_target(data);
}

void PitchShiftModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    stage_.clear();
    std::fill(dry_left_.begin(), dry_left_.end(), 0.0);
    std::fill(dry_right_.begin(), dry_right_.end(), 0.0);
    dry_index_ = 0;
    dry_quiet_ = dry_length_;
}

void PitchShiftModule::process(ui::ModuleData const& data, Frame& frame) {
    if (dry_length_ == 0) {
        frame.left = frame.right = 0.0;
        return;
    }
    Settings const now = settings(data);
    stage_.semitones = now.semitones;
    stage_.grain_ms = now.grain_ms;
    stage_.algorithm = now.algorithm;
    stage_.set_phase_lock(now.phase_lock);
    phase_lock_ = now.phase_lock ? 1 : 0;
    stage_.tonality_hz = now.tonality_hz;
    stage_.formant_semitones = now.formant_semitones;

    double const target = wet_target(data);
    // The min and max stop exactly on the target, which the bitwise test in rest_output() relies
    // on.
    wet_ = target > wet_ ? std::min(target, wet_ + wet_step_) : std::max(target, wet_ - wet_step_);

    double const in_left = frame.left;
    // Mono input feeds both sides, so the right line and the stage are already current when a
    // stereo frame follows.
    double const in_right = frame.stereo ? frame.right : frame.left;
    double wet_left = in_left, wet_right = in_right;
    stage_.process(wet_left, wet_right);

    // The slot is read before it is overwritten, which makes the delay exactly dry_length_
    // samples.
    auto const i = static_cast<size_t>(dry_index_);
    double const dry_left = dry_left_[i], dry_right = dry_right_[i];
    dry_left_[i] = in_left;
    dry_right_[i] = in_right;
    dry_quiet_ = plus_zero(in_left) && plus_zero(in_right) ? std::min(dry_quiet_ + 1, dry_length_) : 0;
    dry_index_ = dry_index_ + 1 < dry_length_ ? dry_index_ + 1 : 0;
    frame.left = dry_left + (wet_left - dry_left) * wet_;
    frame.right = dry_right + (wet_right - dry_right) * wet_;
}

bool PitchShiftModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    if (dry_length_ == 0) {
        frame.left = frame.right = 0.0;
        return true;
    }
    if (!plus_zero(frame.left) || (frame.stereo && !plus_zero(frame.right))) return false;
    if (dry_quiet_ < dry_length_ || !same(wet_, wet_target(data)) || !(wet_ >= 0.0)) return false;
    // A differing setting would reach the stage in the next process(), so rest must wait for that
    // call. phase_lock_ starts at -1, which rules out rest before the first one.
    Settings const now = settings(data);
    if (!same(now.semitones, stage_.semitones) || !same(now.grain_ms, stage_.grain_ms) ||
        now.algorithm != stage_.algorithm || (now.phase_lock ? 1 : 0) != phase_lock_ ||
        !same(now.tonality_hz, stage_.tonality_hz) ||
        !same(now.formant_semitones, stage_.formant_semitones) || !stage_.rests())
        return false;
    // +0.0 dry and +0.0 wet mix to +0.0 at any mix from 0 to 1.
    frame.left = frame.right = 0.0;
    return true;
}

void PitchShiftModule::rest(ui::ModuleData const& /*data*/, Frame const& /*in*/, int samples) {
    if (dry_length_ == 0) return;
    stage_.rest(samples);
    // The lines hold only zeros, so just the position moves: index 4090 plus 10 samples in a line
    // of 4096 gives 4.
    dry_index_ = static_cast<int>((static_cast<long>(dry_index_) + samples) % dry_length_);
}

} // namespace velmorant::rack
