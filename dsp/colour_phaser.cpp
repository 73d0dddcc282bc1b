#include "dsp/colour_phaser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmorant::dsp {

namespace {
// About -3000 dB: memories below it are set to zero, so a long silence never runs on denormals.
double flushed(double v) {
    return std::abs(v) < 1e-150 ? 0.0 : v;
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

double ColourPhaser::process(double x, double mix_percent, double depth_percent, double feedback_percent) {
    double const wet_target = std::clamp(mix_percent / 100.0, 0.0, 1.0);
    if (depth_percent != depth_of_target) {
        depth_of_target = depth_percent;
        double const corner_hz =
            std::min(80.0 * std::pow(100.0, std::clamp(depth_percent / 100.0, 0.0, 1.0)), 0.4 * rate);
        double const t = std::tan(std::numbers::pi * corner_hz / rate);
        coefficient_target = (1.0 - t) / (1.0 + t);
    }
    double const feedback_target = std::clamp(feedback_percent * 0.0095, 0.0, 0.95);
    wet += (wet_target - wet) * k;
    coefficient += (coefficient_target - coefficient) * k;
    feedback += (feedback_target - feedback) * k;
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
    // A step on a copy, compared as bits: a state that one sample leaves exactly as it was is a fixed
    // point of the same sample, whatever the sample (this holds for +0.0 once the memories are flushed
    // to zero and the smoothing has stopped moving).
    ColourPhaser next = *this;
    y = next.process(x, mix_percent, depth_percent, feedback_percent);
    return std::memcmp(&next, this, sizeof next) == 0;
}

} // namespace velmorant::dsp
