#include "rack/master_pitch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace velmorant::rack {
namespace {

constexpr double kNoSemitones = 1e9;
// The stretcher's fixed shape: two channels, 3072-sample frames every 768 samples, work spread over
// each interval.
constexpr int kStretchBlock = 3072;
constexpr int kStretchInterval = 768;
// Its tonality limit never reaches the Nyquist frequency.
constexpr double kMaxTonality = 0.49;

double sane_grain_ms(double grain_ms) {
    return std::isfinite(grain_ms) ? std::clamp(grain_ms, 1.0, 100.0) : 40.0;
}

} // namespace

MasterPitch::MasterPitch() = default;

void MasterPitch::prepare(double rate_hz, bool long_grains) {
    double const rate = std::isfinite(rate_hz) ? std::max(rate_hz, 1000.0) : 48000.0;
    if (prepared_ && rate == rate_hz_ && long_grains == prepared_long_) return;
    prepared_ = false;
    rate_hz_ = rate;
    prepared_long_ = long_grains;

    auto const needed =
        static_cast<long long>(std::ceil((long_grains ? 100.0 : 40.0) * 0.5 * rate / 1000.0 + 2.0));
    long long n = 4096;
    while (n < needed) n *= 2;
    latency = static_cast<int>(n);

    try {
        for (int c = 0; c < 2; ++c) {
            if (!granular_[c].prepare(rate) || !vocoder_[c].prepare(latency)) return;
            granular_align_[c].assign(static_cast<size_t>(latency), 0.0);
        }
        if (!stretch_.configure(2, kStretchBlock, kStretchInterval, true)) return;
        stretch_delay_length_ = std::max(0, latency - (stretch_.inputLatency() + stretch_.outputLatency()));
        for (auto& line : stretch_delay_)
            line.assign(static_cast<size_t>(std::max(1, stretch_delay_length_)), 0.0);
    } catch (std::exception const&) {
        return;
    }
    stretch_.setTransposeSemitones(0.0, 0.0);
    stretch_.setFormantSemitones(formant_semitones, false);
    applied_tonality_hz_ = tonality_hz;
    applied_formant_semitones_ = formant_semitones;
    stretch_index_ = 0;
    align_index_ = 0;
    align_quiet_[0] = align_quiet_[1] = 0;
    stretch_quiet_[0] = stretch_quiet_[1] = 0;
    applied_semitones_ = kNoSemitones;
    // The granular path's own delay, topped up to N: its shallowest tap comes out at N, and no
    // grain brings anything out earlier.
    align_back_ = latency - dsp::GranularPitch::kDepth;
    vocoder_weight_ = algorithm == 1 ? 1.0 : 0.0;
    stretch_weight_ = algorithm == 2 ? 1.0 : 0.0;
    weight_step_ = 0.03 * rate > 1.0 ? 1.0 / (0.03 * rate) : 1.0;
    bypass_ = 1.0;
    steady_ = false;
    gliding_ = false;
    prepared_ = true;
}

void MasterPitch::clear() {
    if (!prepared_) return;
    for (int c = 0; c < 2; ++c) {
        granular_[c].clear();
        vocoder_[c].clear();
        std::fill(granular_align_[c].begin(), granular_align_[c].end(), 0.0);
        std::fill(stretch_delay_[c].begin(), stretch_delay_[c].end(), 0.0);
    }
    stretch_.reset();
    align_index_ = 0;
    stretch_index_ = 0;
    align_quiet_[0] = align_quiet_[1] = 0;
    stretch_quiet_[0] = stretch_quiet_[1] = 0;
    applied_semitones_ = kNoSemitones;
    vocoder_weight_ = algorithm == 1 ? 1.0 : 0.0;
    stretch_weight_ = algorithm == 2 ? 1.0 : 0.0;
    bypass_ = 1.0;
    steady_ = false;
    gliding_ = false;
}

void MasterPitch::snap(double semitones_now) {
    bypass_ = std::abs(semitones_now) < 1e-9 ? 1.0 : 0.0;
    if (prepared_)
        for (auto& g : granular_) g.snap(semitones_now);
    applied_semitones_ = kNoSemitones;
    steady_ = false;
    gliding_ = false;
}

void MasterPitch::set_phase_lock(bool on) {
    for (auto& v : vocoder_) v.phase_lock = on;
}

void MasterPitch::set_skip_silence(bool on) {
    skip_silence_ = on;
    for (auto& g : granular_) g.skip_silence = on;
    for (auto& v : vocoder_) v.skip_silence = on;
    stretch_.skip_silence = on;
}

void MasterPitch::apply_stretch_character() {
    applied_tonality_hz_ = tonality_hz;
    applied_formant_semitones_ = formant_semitones;
    stretch_.setFormantSemitones(formant_semitones, false);
    applied_semitones_ = kNoSemitones;
    steady_ = false;
    gliding_ = false;
}

void MasterPitch::follow_settings() {
    // Whether anything but the weights and the bypass moved.
    bool moved = false;
    if (tonality_hz != applied_tonality_hz_ || formant_semitones != applied_formant_semitones_) {
        apply_stretch_character();
        moved = true;
    }

    auto toward = [this](double value, double target) { return value + (target - value) * weight_step_; };
    auto const same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    double const before[3] = {vocoder_weight_, stretch_weight_, bypass_};
    vocoder_weight_ = toward(vocoder_weight_, algorithm == 1 ? 1.0 : 0.0);
    stretch_weight_ = toward(stretch_weight_, algorithm == 2 ? 1.0 : 0.0);
    double const bypass_target = std::abs(semitones) < 1e-9 ? 1.0 : 0.0;
    bypass_ = toward(bypass_, bypass_target);
    if (std::abs(bypass_ - bypass_target) < 1e-9) bypass_ = bypass_target;
    bool const glided =
        !same(before[0], vocoder_weight_) || !same(before[1], stretch_weight_) || !same(before[2], bypass_);

    if (semitones != applied_semitones_) {
        double const limit = tonality_hz > 0.0 ? std::min(tonality_hz / rate_hz_, kMaxTonality) : 0.0;
        stretch_.setTransposeSemitones(semitones, limit);
        applied_semitones_ = semitones;
        moved = true;
    }

    double const grain = sane_grain_ms(grain_ms);
    if (std::memcmp(&grain, &steady_grain_, sizeof grain) != 0) moved = true;
    steady_grain_ = grain;
    steady_ = !moved && !glided;
    gliding_ = !moved && glided;
    steady_algorithm_ = algorithm;
    steady_semitones_ = semitones;
    steady_grain_ms_ = grain_ms;
    steady_tonality_hz_ = tonality_hz;
    steady_formant_semitones_ = formant_semitones;
}

bool MasterPitch::rests() const {
    // Weights still gliding after a switch do not keep the stage from rest: with every path at +0.0
    // the mix is +0.0 whatever they are, and rest() moves them on as process() would.
    if (!prepared_ || !skip_silence_ || !(steady_ || gliding_)) return false;
    auto const same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (algorithm != steady_algorithm_ || !same(semitones, steady_semitones_) ||
        !same(grain_ms, steady_grain_ms_) || !same(tonality_hz, steady_tonality_hz_) ||
        !same(formant_semitones, steady_formant_semitones_))
        return false;
    // With +0.0 from every path, the mix is +0.0 when its weights are not negative.
    if (!(vocoder_weight_ >= 0.0) || !(stretch_weight_ >= 0.0) || !(bypass_ <= 1.0)) return false;
    for (int c = 0; c < 2; ++c) {
        if (align_quiet_[c] < latency || !granular_[c].rests(semitones, steady_grain_) ||
            !vocoder_[c].rests())
            return false;
        if (stretch_delay_length_ > 0 && stretch_quiet_[c] < stretch_delay_length_) return false;
    }
    return stretch_.rests();
}

void MasterPitch::rest(int samples) {
    stretch_.rest(samples);
    for (int c = 0; c < 2; ++c) {
        vocoder_[c].rest_samples(samples, semitones);
        granular_[c].rest(samples);
    }
    // follow_settings() per sample, as process() runs it, until nothing moves any more; the weights
    // glide toward 0 and 1 and the bypass toward its target from within 0..1, so they stay there.
    for (int i = 0; i < samples && !steady_; ++i) follow_settings();
    align_index_ = (align_index_ + samples) % latency;
    if (stretch_delay_length_ > 0) stretch_index_ = (stretch_index_ + samples) % stretch_delay_length_;
}

void MasterPitch::process(double& left, double& right) {
    if (!prepared_) {
        left = right = 0.0;
        return;
    }
    // A non-finite sample would stay in the delay lines, grains and spectra for good, and a phase
    // made from it cannot be rounded to an integer: it is heard as silence.
    if (!std::isfinite(left) || !std::isfinite(right)) left = right = 0.0;
    auto const same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Settings as they were at a sample that moved none of what follows from them move nothing
    // again: the weights and the bypass sit where their smoothing leaves them, and the
    // transposition, the stretcher's character and the alignment are applied already.
    bool const steady = steady_ && algorithm == steady_algorithm_ && same(semitones, steady_semitones_) &&
                        same(grain_ms, steady_grain_ms_) && same(tonality_hz, steady_tonality_hz_) &&
                        same(formant_semitones, steady_formant_semitones_);
    if (!steady) follow_settings();
    double const grain = steady_grain_;

    double in[2] = {left, right};
    double stretched[2];
    double const* stretch_in[2] = {&in[0], &in[1]};
    double* stretch_out[2] = {&stretched[0], &stretched[1]};
    stretch_.process(stretch_in, stretch_out, 1);

    int const align_back = align_back_;
    double vocoded[2] = {in[0], in[1]};
    dsp::PhasePitch::process_pair(vocoder_[0], vocoder_[1], vocoded[0], vocoded[1], semitones);
    double out[2];
    for (int c = 0; c < 2; ++c) {
        double const x = in[c];
        double const g = granular_[c].process(x, semitones, grain);
        // A line of +0.0 only, taking another, is neither written nor read: the read gives +0.0.
        double a = 0.0;
        bool const g_quiet = std::bit_cast<std::uint64_t>(g) == 0;
        if (!g_quiet || align_quiet_[c] < latency || !skip_silence_) {
            std::vector<double>& align = granular_align_[c];
            align[static_cast<size_t>(align_index_)] = g;
            int const read = align_index_ - align_back;
            a = align[static_cast<size_t>(read < 0 ? read + latency : read)];
            align_quiet_[c] = g_quiet ? std::min(align_quiet_[c] + 1, latency) : 0;
        }

        double const v = vocoded[c];

        double s = stretched[c];
        if (stretch_delay_length_ > 0) {
            bool const s_quiet = std::bit_cast<std::uint64_t>(s) == 0;
            if (!s_quiet || stretch_quiet_[c] < stretch_delay_length_ || !skip_silence_) {
                double& held = stretch_delay_[c][static_cast<size_t>(stretch_index_)];
                std::swap(s, held);
                stretch_quiet_[c] = s_quiet ? std::min(stretch_quiet_[c] + 1, stretch_delay_length_) : 0;
            }
        }
        out[c] = a + (1.0 - bypass_) * (vocoder_weight_ * (v - a) + stretch_weight_ * (s - a));
    }
    left = out[0];
    right = out[1];
    align_index_ = align_index_ + 1 < latency ? align_index_ + 1 : 0;
    if (stretch_delay_length_ > 0)
        stretch_index_ = stretch_index_ + 1 < stretch_delay_length_ ? stretch_index_ + 1 : 0;
}

} // namespace velmorant::rack
