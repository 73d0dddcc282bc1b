// Measuring helpers for the rack's audio tests: sine and noise generation, single-bin spectra, peaks, and a
// CSV dump of what a failing test heard (written under the build folder).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_output.h"

namespace velmorant::test {

inline double sine(double freq_hz, double rate, std::size_t n, double amplitude = 1.0) {
    return amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(n) / rate);
}

// `count` samples of white noise, uniform in -0.5..0.5; the same seed gives the same samples.
inline std::vector<double> noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> x(count);
    for (double& v : x) v = uniform(random);
    return x;
}

// Amplitude of the component at freq_hz over the whole buffer (Hann-windowed single DFT bin).
inline double tone_level(std::vector<double> const& x, double freq_hz, double rate) {
    double re = 0.0, im = 0.0, window_sum = 0.0;
    std::size_t const n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        double const w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        double const phase = 2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate;
        re += w * x[i] * std::cos(phase);
        im += w * x[i] * std::sin(phase);
        window_sum += w;
    }
    return 2.0 * std::hypot(re, im) / window_sum;
}

inline double peak(std::vector<double> const& x, std::size_t from = 0) {
    double p = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) p = std::max(p, std::abs(x[i]));
    return p;
}

// Writes one column per buffer to <build>/test-output/<name>.csv; returns the path for messages.
inline std::string dump_csv(std::string const& name, std::vector<std::vector<double>> const& columns) {
    return write_test_csv(name, columns);
}

} // namespace velmorant::test
