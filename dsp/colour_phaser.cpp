#include "dsp/colour_phaser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace velmorant::dsp {

namespace {
// About -3000 dB: memories below it are set to zero, so a long silence never runs on denormals.
double flushed(double v) {
    return std::abs(v) < 1e-150 ? 0.0 : v;
}

double wet_target_of(double mix_percent) {
    return std::clamp(mix_percent / 100.0, 0.0, 1.0);
}

double feedback_target_of(double feedback_percent) {
    return std::clamp(feedback_percent * 0.0095, 0.0, 0.95);
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
} // namespace

void ColourPhaser::prepare(double new_rate) {
    rate = std::max(new_rate, 1000.0);
    k = 1.0 - std::exp(-1.0 / (0.015 * rate));
    depth_of_target = std::numeric_limits<double>::quiet_NaN();
    clear();
}

void ColourPhaser::clear() {
    wet = 0.0;
    coefficient = 0.0;
    feedback = 0.0;
    feedback_memory = 0.0;
    memories.fill(0.0);
}

void ColourPhaser::smooth(double wet_target, double feedback_target) {
    wet += (wet_target - wet) * k;
    coefficient += (coefficient_target - coefficient) * k;
    feedback += (feedback_target - feedback) * k;
}

double ColourPhaser::process(double x, double mix_percent, double depth_percent, double feedback_percent) {
    double const wet_target = wet_target_of(mix_percent);
    if (depth_percent != depth_of_target) {
        depth_of_target = depth_percent;
        double const corner_hz =
            std::min(80.0 * std::pow(100.0, std::clamp(depth_percent / 100.0, 0.0, 1.0)), 0.4 * rate);
        double const t = std::tan(std::numbers::pi * corner_hz / rate);
        coefficient_target = (1.0 - t) / (1.0 + t);
    }
    smooth(wet_target, feedback_target_of(feedback_percent));
    double u = (1.0 - feedback) * x + feedback * feedback_memory;
    for (double& s : memories) {
        double const v = s - coefficient * u;
        s = flushed(u + coefficient * v);
        u = v;
    }
    feedback_memory = flushed(u);
    return x + 0.5 * wet * (u - x);
}

bool ColourPhaser::rests(double x, double mix_percent, double depth_percent, double feedback_percent,
                         double& y) const {
    // Silence through silent memories: u is +0.0 at every stage whatever the coefficient, so the
    // output is +0.0 and only the smoothing moves, which rest() steps. This holds while the
    // smoothed values and their targets stay finite, the wet part and the feedback not negative.
    bool silent = x == 0.0 && same_bits(feedback_memory, 0.0) && same_bits(depth_percent, depth_of_target) &&
                  std::isfinite(coefficient_target) && std::isfinite(coefficient) && wet >= 0.0 &&
                  wet <= 1.0 && feedback >= 0.0 && feedback <= 0.95 && !std::signbit(wet) &&
                  !std::signbit(feedback);
    for (double s : memories) silent = silent && same_bits(s, 0.0);
    double const wet_target = wet_target_of(mix_percent);
    double const feedback_target = feedback_target_of(feedback_percent);
    if (silent && wet_target >= 0.0 && feedback_target >= 0.0) {
        y = 0.0;
        return true;
    }
    // Otherwise a step on a copy, compared as bits: a state that one sample leaves exactly as it was
    // is a fixed point of the same sample, whatever the sample.
    ColourPhaser next = *this;
    y = next.process(x, mix_percent, depth_percent, feedback_percent);
    return std::memcmp(&next, this, sizeof next) == 0;
}

void ColourPhaser::rest(int samples, double mix_percent, double feedback_percent) {
    double const wet_target = wet_target_of(mix_percent);
    double const feedback_target = feedback_target_of(feedback_percent);
    // One step per sample until the smoothing stops moving; from there on it stands still.
    for (int n = 0; n < samples; ++n) {
        double const w = wet, c = coefficient, f = feedback;
        smooth(wet_target, feedback_target);
        if (same_bits(w, wet) && same_bits(c, coefficient) && same_bits(f, feedback)) break;
    }
}

} // namespace velmorant::dsp
