/*
 * Renders a block of wavetable samples, takes its spectrum and compares single harmonics with the
 * amplitudes expected. The bank is filled so that the harmonics heard reveal which frames were
 * read, and how strongly. A second bank, all ones, checks where the band limit silences the
 * output.
 */
#include "dsp/wavetable_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/dsp/wave_spectrum.h"

namespace velmorant::dsp {
namespace {

constexpr int kBlock = 4096;
constexpr int kWavetables = 12;
constexpr int kWavetableFrames = 33;
constexpr int kWavetableHarmonics = 64;
constexpr std::size_t kWavetableValues = std::size_t{kWavetables} * kWavetableFrames * kWavetableHarmonics;

std::vector<double> render(float const* bank, int table, double position, int bin) {
    double const step = static_cast<double>(bin) / kBlock;
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        // Reducing i * bin modulo the block before dividing by a power of two keeps the phase
        // exact and in [0, 1), so each partial falls on one bin without leakage.
        double const phase = static_cast<double>(static_cast<long>(i) * bin % kBlock) / kBlock;
        x[static_cast<std::size_t>(i)] = wavetable_wave(bank, table, position, phase, step);
    }
    return x;
}

// A bank in which frame k of every table holds harmonic k + 1 alone, so the harmonic heard tells
// which frame played.
std::vector<float> marked_bank() {
    // Values are laid out by table, then frame, then harmonic: table 2, frame 20 has its 1 at (2 *
    // 33 + 20) * 64 + 20 = 5524.
    std::vector<float> bank(kWavetableValues, 0.0f);
    for (int t = 0; t < kWavetables; ++t)
        for (int k = 0; k < kWavetableFrames; ++k)
            bank[(static_cast<std::size_t>(t) * kWavetableFrames + k) * kWavetableHarmonics + k] = 1.0f;
    return bank;
}

TEST(WavetableWave, PositionSelectsAndBlendsFrames) {
    std::vector<float> const bank = marked_bank();
    int const bin = 8;
    struct Case {
        double position;
        int table;
        std::vector<std::pair<int, double>> harmonics; // harmonic, peak amplitude
    };
    // The 33 frames span 32 steps: 8.5 / 32 lies halfway between frames 8 and 9, giving harmonics
    // 9 and 10 half each.
    Case const cases[] = {
        {0.0, 6, {{1, 1.0}}},
        {0.5, 6, {{17, 1.0}, {16, 0.0}, {18, 0.0}}},
        {1.0, 6, {{33, 1.0}, {32, 0.0}}},
        {8.5 / 32.0, 6, {{9, 0.5}, {10, 0.5}}},
        {1.5, 6, {{33, 1.0}}}, // clamped to the last frame
        {-0.5, 6, {{1, 1.0}}}, // clamped to the first
        {20.0 / 32.0, 2, {{21, 1.0}}},
        {30.0 / 32.0, 2, {{31, 0.0}}}, // tables 0..3 stop at harmonic 24
        {30.0 / 32.0, 4, {{31, 1.0}}},
        {30.0 / 32.0, 40, {{31, 1.0}}}, // above 11 reads table 11
    };
    for (Case const& c : cases) {
        std::vector<double> const spectrum =
            test::magnitude_spectrum(render(bank.data(), c.table, c.position, bin));
        // Harmonic h lies on bin h * 8. The doubling restores the peak, because a real sine splits
        // its amplitude between a positive and a negative frequency.
        for (auto [harmonic, amplitude] : c.harmonics)
            EXPECT_NEAR(2.0 * spectrum[static_cast<std::size_t>(harmonic * bin)], amplitude, 1e-6)
                << "table " << c.table << " at " << c.position << ", harmonic " << harmonic;
    }
}

TEST(WavetableWave, NoHarmonicFitsAtTheBandLimit) {
    std::vector<float> const bank(kWavetableValues, 1.0f);
    for (double step : {0.48, 0.49})
        for (double phase : {0.1, 0.4, 0.8}) EXPECT_EQ(wavetable_wave(bank.data(), 7, 0.5, phase, step), 0.0);
    // Just below the limit the same bank sounds, so the zeros above come from the step.
    EXPECT_NE(wavetable_wave(bank.data(), 7, 0.5, 0.1, 0.47), 0.0);
}

} // namespace
} // namespace velmorant::dsp
