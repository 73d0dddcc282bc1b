#include "dsp/granular_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <numbers>

namespace velmorant::dsp {
namespace {

inline double frac(double x) {
    return x - std::floor(x);
}

inline double hann(double p) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * p);
}

inline double ratio_for(double semitones) {
    return std::exp2(std::clamp(semitones, -48.0, 48.0) / 12.0);
}

} // namespace

bool GranularPitch::prepare(double rate_hz) {
    double rate = std::isfinite(rate_hz) && rate_hz > 0.0 ? rate_hz : 48000.0;
    auto needed = static_cast<long long>(std::ceil(0.1 * rate)) + 64;
    long long length = 1;
    while (length < needed) length *= 2;
    try {
        ring_.assign(static_cast<size_t>(length), 0.0);
    } catch (std::exception const&) {
        ring_.clear();
        return false;
    }
    mask_ = static_cast<int>(length - 1);
    quiet_ = static_cast<int>(length);
    rate_hz_ = rate;
    target_grain_ms_ = -1.0;
    smoothing_ = 1.0 - std::exp(-1.0 / (0.02 * rate));
    write_ = 0;
    phase_ = 0.0;
    ratio_ = -1.0;
    direct_ = -1.0;
    settled_ = false;
    return true;
}

void GranularPitch::clear() {
    std::fill(ring_.begin(), ring_.end(), 0.0);
    quiet_ = mask_ + 1;
    write_ = 0;
    phase_ = 0.0;
    ratio_ = -1.0;
    direct_ = -1.0;
    settled_ = false;
}

void GranularPitch::snap(double semitones) {
    if (!prepared()) return;
    ratio_ = ratio_for(semitones);
    direct_ = semitones == 0.0 ? 1.0 : 0.0;
    settled_ = false;
}

double GranularPitch::read(double delay_samples) const {
    double position = static_cast<double>(write_) - delay_samples;
    double base = std::floor(position);
    double f = position - base;
    auto i = static_cast<long long>(base);
    double a = ring_[static_cast<size_t>(i & mask_)];
    double b = ring_[static_cast<size_t>((i + 1) & mask_)];
    return a + (b - a) * f;
}

void GranularPitch::advance() {
    write_ = (write_ + 1) & mask_;
    // At a ratio of exactly 1 the step is +0, which leaves a phase in [+0, 1) as it is.
    std::uint64_t phase_bits;
    std::memcpy(&phase_bits, &phase_, sizeof phase_bits);
    bool const phase_holds = ratio_ == 1.0 && phase_ < 1.0 && (phase_ > 0.0 || phase_bits == 0);
    if (!phase_holds) phase_ = frac(phase_ + (1.0 - ratio_) / grain_samples_);
}

bool GranularPitch::rests(double semitones, double grain_ms) const {
    return prepared() && settled_ && skip_silence &&
           std::memcmp(&semitones, &settled_semitones_, sizeof semitones) == 0 &&
           std::memcmp(&grain_ms, &settled_grain_ms_, sizeof grain_ms) == 0;
}

void GranularPitch::rest(int samples) {
    std::uint64_t phase_bits;
    std::memcpy(&phase_bits, &phase_, sizeof phase_bits);
    if (ratio_ == 1.0 && phase_ < 1.0 && (phase_ > 0.0 || phase_bits == 0)) {
        // The phase holds (advance()), so only the write position moves.
        write_ = (write_ + samples) & mask_;
        return;
    }
    for (int i = 0; i < samples; ++i) advance();
}

double GranularPitch::process(double x, double semitones, double grain_ms) {
    if (!prepared()) return 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (settled_ && skip_silence && bits == 0 &&
        std::memcmp(&semitones, &settled_semitones_, sizeof semitones) == 0 &&
        std::memcmp(&grain_ms, &settled_grain_ms_, sizeof grain_ms) == 0) {
        // +0.0 into a ring of +0.0 with the same settings as the last sample, which moved none of
        // the smoothed values: it moves none again, the taps read nothing and the write changes no
        // slot.
        advance();
        return 0.0;
    }
    double const before_ratio = ratio_;
    double const before_grain = grain_samples_;
    double const before_direct = direct_;
    double const s = std::isfinite(semitones) ? std::clamp(semitones, -48.0, 48.0) : 0.0;
    double const grain = std::isfinite(grain_ms) ? std::clamp(grain_ms, 1.0, 100.0) : 40.0;
    // The division stood on every sample's critical path; the grain changes far more rarely.
    if (std::memcmp(&grain, &target_grain_ms_, sizeof grain) != 0) {
        target_grain_ms_ = grain;
        target_grain_ = grain * rate_hz_ / 1000.0;
    }
    double const target_grain = target_grain_;
    if (std::memcmp(&s, &ratio_semitones_, sizeof s) != 0) {
        ratio_semitones_ = s;
        ratio_of_semitones_ = ratio_for(s);
    }
    double const target_ratio = ratio_of_semitones_;
    double const target_direct = s == 0.0 ? 1.0 : 0.0;
    if (ratio_ < 0.0) {
        grain_samples_ = target_grain;
        direct_ = target_direct;
        ratio_ = target_ratio;
    }
    // A snap before the first sample sets the ratio but leaves no grain length to divide by.
    if (grain_samples_ < 1.0) grain_samples_ = target_grain;
    ratio_ += (target_ratio - ratio_) * smoothing_;
    grain_samples_ += (target_grain - grain_samples_) * smoothing_;
    direct_ += (target_direct - direct_) * smoothing_;
    if (std::abs(direct_ - target_direct) < 1e-9) direct_ = target_direct;

    double out = 0.0;
    // A ring of +0.0 only: every tap reads +0.0 and every weight is at least +0.0, so the sum
    // stays +0.0.
    bool const silent = skip_silence && quiet_ > mask_;
    if (!silent && direct_ > 0.0) out += ring_[static_cast<size_t>((write_ - kDepth) & mask_)] * direct_;
    if (!silent && direct_ < 1.0) {
        double p1 = phase_;
        double p2 = frac(phase_ + 0.5);
        // Half a period apart, the second Hann value is 1 minus the first: one cosine serves both.
        double w1 = hann(p1);
        double taps =
            read(kDepth + p1 * grain_samples_) * w1 + read(kDepth + p2 * grain_samples_) * (1.0 - w1);
        out += taps * (1.0 - direct_);
    }
    ring_[static_cast<size_t>(write_)] = x;
    quiet_ = bits == 0 ? std::min(quiet_ + 1, mask_ + 1) : 0;
    auto const same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    settled_ = silent && bits == 0 && quiet_ > mask_ && same(ratio_, before_ratio) &&
               same(grain_samples_, before_grain) && same(direct_, before_direct);
    settled_semitones_ = semitones;
    settled_grain_ms_ = grain_ms;
    advance();
    return out;
}

} // namespace velmorant::dsp
