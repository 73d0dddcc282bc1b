// Measuring helpers for the oscillator tests: the magnitude spectrum of a block of samples, and
// a check that a tone holds only harmonics of its bin below a band limit (an aliased partial of a
// fundamental on an odd bin of a power-of-two block lands between them), plus a CSV dump of what
// a failing test heard.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/fft.h"

namespace velmorant::test {

// |X[k]| / n for k = 0 .. n/2 of a rectangular-window FFT; n must be a power of two.
inline std::vector<double> magnitude_spectrum(std::vector<double> const& x) {
    dsp::Fft fft;
    int const n = static_cast<int>(x.size());
    std::vector<double> magnitudes;
    if (!fft.prepare(n)) return magnitudes;
    std::vector<std::complex<double>> bins(x.begin(), x.end());
    fft.forward(bins.data());
    for (int k = 0; k <= n / 2; ++k) magnitudes.push_back(std::abs(bins[static_cast<std::size_t>(k)]) / n);
    return magnitudes;
}

struct BandReport {
    bool clean = true;
    int worst_bin = -1;       // the strongest component that should not be there
    double worst_level = 0.0; // its magnitude relative to the strongest component
    double peak = 0.0;
};

// Every component above `floor` (relative to the strongest) must sit on a multiple of
// `fundamental_bin` below limit x n.
inline BandReport check_band_limit(std::vector<double> const& x, int fundamental_bin, double limit = 0.48,
                                   double floor = 1e-9) {
    BandReport report;
    std::vector<double> const spectrum = magnitude_spectrum(x);
    for (double m : spectrum) report.peak = std::max(report.peak, m);
    double const n = static_cast<double>(x.size());
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        double const level = report.peak > 0.0 ? spectrum[k] / report.peak : 0.0;
        bool const harmonic =
            static_cast<int>(k) % fundamental_bin == 0 && static_cast<double>(k) < limit * n;
        if (!harmonic && level > floor && level > report.worst_level) {
            report.clean = false;
            report.worst_bin = static_cast<int>(k);
            report.worst_level = level;
        }
    }
    return report;
}

inline void write_heard(std::vector<double> const& x, std::string const& name) {
    std::ofstream out(std::string(VELMORANT_BUILD_DIR) + "/" + name + ".csv");
    for (double v : x) out << v << "\n";
}

} // namespace velmorant::test
