/*
 * Computes one sample of a periodic waveform from a phase and its per-sample increment, keeping no
 * state between calls. Shapes with jumps start from the naive value and are corrected within one
 * step of each edge, while summed shapes drop the harmonics that would pass the band limit. The
 * sub-oscillator entry handles two indexes itself and hands the others to the general one.
 */
#include "dsp/general_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmorant::dsp {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBandLimit = 0.48; // harmonic n is played while n x step stays below this

bool included(int harmonic, double step) {
    return harmonic * step < kBandLimit;
}

// The same residual for the edges of a square, whose late branch only covers the second half so
// that a step of 0.5 or more never corrects one sample twice.
double edge_blep(double p, double dt) {
    if (p < dt) {
        double const t = p / dt;
        return 2.0 * t - t * t - 1.0;
    }
    if (p >= 0.5 && p > 1.0 - dt) {
        double const t = (p - 1.0) / dt;
        return t * t + 2.0 * t + 1.0;
    }
    return 0.0;
}

double wrap(double p) {
    return p - std::floor(p);
}

double saw(double p, double dt) {
    return 2.0 * p - 1.0 - saw_blep(p, dt);
}

// The rise sits at phase 0 and the fall at 0.5; adding half a cycle moves the fall to phase 0,
// where the residual is defined, and subtracting it there turns the correction downwards.
double square(double p, double dt) {
    double const naive = p < 0.5 ? 1.0 : -1.0;
    return naive + edge_blep(p, dt) - edge_blep(wrap(p + 0.5), dt);
}

double triangle(double p, double dt) {
    if (!included(1, dt)) return 0.0;
    double sum = 0.0;
    for (int n = 1; n <= 31 && included(n, dt); n += 2) {
        double const sign = ((n - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
        sum += sign * std::sin(kTwoPi * n * p) / (n * n);
    }
    // The odd 1/n^2 terms sum to pi^2/8 at the peak, so this factor scales the full series to 1.
    return 8.0 / (std::numbers::pi * std::numbers::pi) * sum;
}

double sub_blend(double p, double dt, double s) {
    struct Partial {
        int harmonic;
        double weight;
    };
    Partial const partials[] = {{2, 0.4 * s}, {3, 0.25 * s}, {5, 0.12 * s}};
    double sum = std::sin(kTwoPi * p);
    double weights = 1.0;
    for (Partial const& partial : partials) {
        // Partials are listed in rising order, so the first that does not fit ends the loop. At
        // step 0.1 and s = 1, harmonics 2 and 3 fit, 5 does not, and the divisor is 1.65.
        if (!included(partial.harmonic, dt)) break;
        sum += partial.weight * std::sin(kTwoPi * partial.harmonic * p);
        weights += partial.weight;
    }
    return sum / weights;
}

double rounded_sine(double p, double dt) {
    double sum = 0.0;
    double weights = 0.0;
    for (int n = 1; n <= 4 && included(n, dt); ++n) {
        sum += std::sin(kTwoPi * n * p) / n;
        weights += 1.0 / n;
    }
    // No harmonic fits from a step of 0.48 up, which would leave 0 / 0.
    return weights > 0.0 ? sum / weights : 0.0;
}

} // namespace

double saw_blep(double phase, double step) {
    if (phase < step) {
        // A step of 0 reaches neither division for a phase in 0..1. With step 0.1, phase 0.05
        // gives -0.25 and 0.95 gives 0.25.
        double const t = phase / step;
        return 2.0 * t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        double const t = (phase - 1.0) / step;
        return t * t + 2.0 * t + 1.0;
    }
    return 0.0;
}

double general_wave(int kind, double phase, double step, double shape) {
    // std::clamp would let a NaN through, so non-finite shapes become 0 first.
    double const s = std::isfinite(shape) ? std::clamp(shape, 0.0, 1.0) : 0.0;
    switch (kind) {
    case kWaveSine:
        return std::sin(kTwoPi * phase);
    case kWaveTriangle:
        return triangle(phase, step);
    case kWaveSaw:
        return saw(phase, step);
    case kWaveSubBlend:
        return sub_blend(phase, step, s);
    case kWaveSawBlend:
        // The half-cycle shift makes the saw fall at 0.5, together with the square; the two
        // weights add up to 1.
        return (1.0 - 0.5 * s) * saw(wrap(phase + 0.5), step) + 0.5 * s * square(phase, step);
    case kWaveRoundedSine:
        return rounded_sine(phase, step);
    default:
        return square(phase, step);
    }
}

double sub_wave(int index, double phase, double step) {
    if (index == kWaveSubBlend) {
        double const fundamental = std::sin(kTwoPi * phase);
        if (!included(3, step)) return fundamental;
        // At phase 0.25 the third harmonic is -1, so the peak is (9 - 1) / 8 = 1.
        return (9.0 * fundamental + std::sin(3.0 * kTwoPi * phase)) / 8.0;
    }
    if (index == kWaveSawBlend) {
        double const naive = phase < 0.25 ? 1.0 : -1.0;
        // The fall is at 0.25, which the 0.75 offset wraps to 0. High for a quarter of the cycle,
        // the pulse averages -0.5.
        return naive + edge_blep(phase, step) - edge_blep(wrap(phase + 0.75), step);
    }
    return general_wave(index, phase, step, 0.0);
}

} // namespace velmorant::dsp
