// Measuring helpers for the pitch shifters' tests and benchmark: the frequency of the strongest tone
// near a guess (windowed DFT searched on a fine grid, then a parabola through the best three points),
// cents between two frequencies, the delay of an impulse, and the RMS level of a stretch.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace velmorant::test {

// Level of a Hann-windowed DFT of x[from, to) at freq_hz.
inline double dft_level(std::vector<double> const& x, std::size_t from, std::size_t to, double freq_hz,
                        double rate) {
    double const count = static_cast<double>(to - from);
    double const step = 2.0 * std::numbers::pi * freq_hz / rate;
    double const window_step = 2.0 * std::numbers::pi / count;
    // Rotating phasors instead of a cosine and sine per sample, for the tone and for the window;
    // re-seeded every 4096 samples against drift.
    double re = 0.0, im = 0.0;
    double c = 1.0, s = 0.0, wc = 1.0, ws = 0.0;
    double const dc = std::cos(step), ds = std::sin(step);
    double const dwc = std::cos(window_step), dws = std::sin(window_step);
    for (std::size_t i = from; i < to; ++i) {
        std::size_t const k = i - from;
        if (k % 4096 == 0) {
            c = std::cos(step * static_cast<double>(k));
            s = std::sin(step * static_cast<double>(k));
            wc = std::cos(window_step * static_cast<double>(k));
            ws = std::sin(window_step * static_cast<double>(k));
        }
        double const w = 0.5 - 0.5 * wc;
        re += w * x[i] * c;
        im -= w * x[i] * s;
        double const nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
        double const nwc = wc * dwc - ws * dws;
        ws = ws * dwc + wc * dws;
        wc = nwc;
    }
    return std::hypot(re, im);
}

// Frequency of the strongest component within guess_hz x (1 +- span) in x[from, to).
inline double measure_frequency(std::vector<double> const& x, std::size_t from, std::size_t to, double rate,
                                double guess_hz, double span = 0.06) {
    double const length_s = static_cast<double>(to - from) / rate;
    double const step_hz = 0.25 / length_s; // a quarter of a DFT bin
    double const lo = guess_hz * (1.0 - span), hi = guess_hz * (1.0 + span);
    double best_f = lo, best = -1.0;
    for (double f = lo; f <= hi; f += step_hz) {
        double level = dft_level(x, from, to, f, rate);
        if (level > best) {
            best = level;
            best_f = f;
        }
    }
    double const a = std::log(dft_level(x, from, to, best_f - step_hz, rate) + 1e-300);
    double const b = std::log(best + 1e-300);
    double const c = std::log(dft_level(x, from, to, best_f + step_hz, rate) + 1e-300);
    double const denominator = a - 2.0 * b + c;
    double const offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return best_f + offset * step_hz;
}

// Root-mean-square level of x[from, end).
inline double rms(std::vector<double> const& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

inline double cents(double measured_hz, double expected_hz) {
    return 1200.0 * std::log2(measured_hz / expected_hz);
}

// Index of the sample with the largest magnitude.
inline std::size_t loudest_index(std::vector<double> const& x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[best])) best = i;
    return best;
}

} // namespace velmorant::test
