#include "dsp/wavetable_wave.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmorant::dsp {

namespace {

constexpr int kTables = 12;
constexpr int kFrames = 33;
constexpr int kHarmonics = 64;
constexpr int kNarrowTables = 4; // tables 0..3 are drawn with fewer harmonics
constexpr int kNarrowHarmonics = 24;
constexpr double kBandLimit = 0.48;

} // namespace

double wavetable_wave(float const* bank, int table, double position, double phase, double step) {
    if (!(step < kBandLimit)) return 0.0;
    int const t = std::clamp(table, 0, kTables - 1);
    int const harmonics = t < kNarrowTables ? kNarrowHarmonics : kHarmonics;
    // Single precision, as the frame index and blend are stored with the patch's float position.
    float const clamped = std::isfinite(position) ? static_cast<float>(std::clamp(position, 0.0, 1.0)) : 0.0f;
    float const x = clamped * static_cast<float>(kFrames - 1);
    int const k = std::min(static_cast<int>(x), kFrames - 2);
    double const b = double{x - static_cast<float>(k)};
    float const* const low = bank + (static_cast<long>(t) * kFrames + k) * kHarmonics;
    float const* const high = low + kHarmonics;

    // sin(n theta) by rotating (sin, cos) of theta from one harmonic to the next.
    double const theta = 2.0 * std::numbers::pi * phase;
    double const s1 = std::sin(theta);
    double const c1 = std::cos(theta);
    double s = s1;
    double c = c1;
    double sum = 0.0;
    for (int n = 1; n <= harmonics; ++n) {
        sum += ((1.0 - b) * double{low[n - 1]} + b * double{high[n - 1]}) * s;
        if (!((n + 1) * step < kBandLimit)) break;
        double const next_s = s * c1 + c * s1;
        c = c * c1 - s * s1;
        s = next_s;
    }
    return sum;
}

} // namespace velmorant::dsp
