/*
 * Checks the oscillator waves as plain functions of a phase in cycles, from 0 up to 1, and a step,
 * the phase advance per sample. Spectral tests render a block holding a whole number of cycles, so
 * each harmonic falls on one FFT bin, and compare levels there or look for components that should
 * not exist. The other tests call the waves at chosen phases to examine edges, symmetry and
 * behaviour near half the sample rate. The general wave takes a shape value as its last argument,
 * while the sub wave has none.
 */
#include "dsp/general_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/dsp/wave_spectrum.h"

namespace velmorant::dsp {
namespace {

constexpr int kBlock = 4096;

using Wave = std::function<double(double phase, double step)>;

// One block of a wave whose fundamental sits exactly on `bin`.
std::vector<double> render(Wave const& wave, int bin) {
    // The step is the fundamental as a fraction of the sample rate: bin 41 gives 41 / 4096, about
    // 0.01.
    double const step = static_cast<double>(bin) / kBlock;
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        // The phase comes from whole numbers reduced modulo the block, so no error builds up as it
        // would by adding the step. For bin 1365, sample 4 has 5460 % 4096 = 1364, a phase of
        // about 0.333.
        double const phase = static_cast<double>(static_cast<long>(i) * bin % kBlock) / kBlock;
        x[static_cast<std::size_t>(i)] = wave(phase, step);
    }
    return x;
}

struct NamedWave {
    const char* name;
    Wave wave;
};

// The sub blend is taken at full shape, where its upper harmonics are present; at shape 0 it is a
// bare sine and would test little. Saw, square and pulse are left out, as polyBLEP lessens
// aliasing without removing it.
std::vector<NamedWave> band_limited_waves() {
    return {
        {"sine", [](double p, double dt) { return general_wave(kWaveSine, p, dt, 0.0); }},
        {"triangle", [](double p, double dt) { return general_wave(kWaveTriangle, p, dt, 0.0); }},
        {"sub blend", [](double p, double dt) { return general_wave(kWaveSubBlend, p, dt, 1.0); }},
        {"rounded sine", [](double p, double dt) { return general_wave(kWaveRoundedSine, p, dt, 0.0); }},
        {"sub sine", [](double p, double dt) { return sub_wave(kWaveSubBlend, p, dt); }},
    };
}

// Fundamentals from deep bass to just under the band limit, on odd bins so that an aliased
// partial can never land on a harmonic.
TEST(GeneralWave, BandLimitedKindsHoldNoComponentAboveTheLimitAndNoAlias) {
    for (NamedWave const& named : band_limited_waves()) {
        // An even bin could hide a fault: at bin 1024 the third harmonic, 3072, folds back to 4096
        // - 3072 = 1024, right onto the fundamental.
        for (int bin : {3, 41, 301, 555, 703, 1001, 1365, 1901}) {
            std::vector<double> const x = render(named.wave, bin);
            test::BandReport const report = test::check_band_limit(x, bin);
            if (!report.clean)
                test::write_heard(x, std::string("general_wave_") + named.name + "_" + std::to_string(bin));
            EXPECT_TRUE(report.clean) << named.name << " at bin " << bin << ": component at bin "
                                      << report.worst_bin << " of level " << report.worst_level;
            // Silence would also pass as free of stray components, so the wave must be heard as
            // well.
            EXPECT_GT(report.peak, 0.1) << named.name << " at bin " << bin;
        }
    }
}

TEST(GeneralWave, SeriesWithoutAFittingHarmonicFallSilentWhileEdgesKeepTheirShape) {
    // Both steps lie above the highest fundamental of the test before, 1901 / 4096 or about 0.464,
    // yet still below half the sample rate.
    for (double step : {0.48, 0.49}) {
        for (double phase : {0.1, 0.3, 0.6, 0.9}) {
            EXPECT_EQ(general_wave(kWaveTriangle, phase, step, 0.0), 0.0);
            EXPECT_EQ(general_wave(kWaveRoundedSine, phase, step, 0.0), 0.0);
        }
        double saw_energy = 0.0;
        double square_energy = 0.0;
        for (int i = 0; i < 100; ++i) {
            // Midpoints of 100 equal parts, so no sample falls exactly on the edges at 0 and 0.5.
            double const p = (i + 0.5) / 100.0;
            double const saw = general_wave(kWaveSaw, p, step, 0.0);
            double const square = general_wave(kWaveSquare, p, step, 0.0);
            EXPECT_LE(std::fabs(saw), 1.0);
            EXPECT_LE(std::fabs(square), 1.0);
            saw_energy += saw * saw;
            square_energy += square * square;
        }
        // Over 100 points this asks for a mean square above 0.01, enough to tell a sounding wave
        // from a silent one.
        EXPECT_GT(saw_energy, 1.0) << "step " << step;
        EXPECT_GT(square_energy, 1.0) << "step " << step;
    }
}

// A polyBLEP wave meets itself across every edge: the values on both sides of the jump agree.
TEST(GeneralWave, SawSquareAndPulseAreContinuousAcrossTheirEdges) {
    struct Edge {
        const char* name;
        Wave wave;
        // Phase of the edge in cycles; 0.0 stands for the wrap from the end of one cycle to the
        // start of the next.
        double at;
    };
    std::vector<Edge> const edges = {
        {"saw wrap", [](double p, double dt) { return general_wave(kWaveSaw, p, dt, 0.0); }, 0.0},
        {"square wrap", [](double p, double dt) { return general_wave(kWaveSquare, p, dt, 0.0); }, 0.0},
        {"square fall", [](double p, double dt) { return general_wave(kWaveSquare, p, dt, 0.0); }, 0.5},
        {"pulse wrap", [](double p, double dt) { return general_wave(kWavePulse, p, dt, 0.0); }, 0.0},
        {"saw blend wrap", [](double p, double dt) { return general_wave(kWaveSawBlend, p, dt, 0.6); }, 0.0},
        {"saw blend middle", [](double p, double dt) { return general_wave(kWaveSawBlend, p, dt, 0.6); },
         0.5},
        {"sub pulse wrap", [](double p, double dt) { return sub_wave(kWaveSawBlend, p, dt); }, 0.0},
        {"sub pulse fall", [](double p, double dt) { return sub_wave(kWaveSawBlend, p, dt); }, 0.25},
    };
    // Small enough for the steepest case: a rise of 2 within one step of 0.0005 is a slope of
    // 4000, which over the 2e-10 between both sides moves the value by 8e-7, under the 1e-6
    // allowed.
    constexpr double kEps = 1e-10;
    for (Edge const& edge : edges) {
        for (double step : {0.0005, 0.01, 0.1, 0.3, 0.49}) {
            // The phase just before the wrap is written as just under 1, since a negative phase is
            // outside the range used here.
            double const before = edge.wave(edge.at == 0.0 ? 1.0 - kEps : edge.at - kEps, step);
            double const after = edge.wave(edge.at + kEps, step);
            EXPECT_NEAR(before, after, 1e-6) << edge.name << " at step " << step;
        }
    }
    // Without the correction the saw would jump by 2 there.
    EXPECT_NEAR(general_wave(kWaveSaw, 1e-10, 0.01, 0.0), 0.0, 1e-6);
}

TEST(GeneralWave, PulseSoundsAsTheSquareAndSubPulseIsAQuarterHigh) {
    double square_sum = 0.0;
    int high = 0;
    constexpr int kSteps = 10000;
    double const step = 0.002;
    for (int i = 0; i < kSteps; ++i) {
        double const p = (i + 0.5) / kSteps;
        EXPECT_EQ(general_wave(kWavePulse, p, step, 0.0), general_wave(kWaveSquare, p, step, 0.0));
        // Kind 99 is held to the square too, value for value.
        EXPECT_EQ(general_wave(99, p, step, 0.0), general_wave(kWaveSquare, p, step, 0.0));
        square_sum += general_wave(kWaveSquare, p, step, 0.0);
        if (sub_wave(kWaveSawBlend, p, step) > 0.0) ++high;
    }
    EXPECT_NEAR(square_sum / kSteps, 0.0, 1e-3);
    // A quarter of 10000 points is 2500, and the tolerance lets the count be off by about 10, half
    // the 20 points that one step of 0.002 spans.
    EXPECT_NEAR(static_cast<double>(high) / kSteps, 0.25, 1e-3);
}

// Harmonic levels measured by FFT at a low fundamental.
TEST(GeneralWave, HarmonicRecipesMatchTheirWaveforms) {
    struct Case {
        const char* name;
        Wave wave;
        std::vector<double> amplitudes; // harmonics 1, 2, 3, ... (peak amplitudes)
    };
    // The sum of the harmonic weights, 1.77. Dividing by it makes the amplitudes add up to 1, so
    // the blend cannot exceed full scale.
    double const sub_norm = 1.0 + 0.4 + 0.25 + 0.12;
    // Fundamental of a triangle between -1 and 1, about 0.81; its odd harmonics fall with the
    // square of their number and the even ones are missing.
    double const tri = 8.0 / (std::numbers::pi * std::numbers::pi);
    // The zeros are checked like the other levels: they state which harmonics must be absent.
    std::vector<Case> const cases = {
        {"sub blend at full shape",
         [](double p, double dt) { return general_wave(kWaveSubBlend, p, dt, 1.0); },
         {1.0 / sub_norm, 0.4 / sub_norm, 0.25 / sub_norm, 0.0, 0.12 / sub_norm, 0.0}},
        {"sub blend at no shape",
         [](double p, double dt) { return general_wave(kWaveSubBlend, p, dt, 0.0); },
         {1.0, 0.0, 0.0, 0.0, 0.0}},
        {"rounded sine",
         [](double p, double dt) { return general_wave(kWaveRoundedSine, p, dt, 0.0); },
         {0.48, 0.24, 0.16, 0.12, 0.0}},
        {"triangle",
         [](double p, double dt) { return general_wave(kWaveTriangle, p, dt, 0.0); },
         {tri, 0.0, tri / 9.0, 0.0, tri / 25.0}},
        {"sub sine",
         [](double p, double dt) { return sub_wave(kWaveSubBlend, p, dt); },
         {9.0 / 8.0, 0.0, 1.0 / 8.0, 0.0}},
    };
    // Low enough that the highest harmonic listed, the sixth, sits at bin 96, far from the band
    // limit.
    int const bin = 16;
    for (Case const& c : cases) {
        std::vector<double> const spectrum = test::magnitude_spectrum(render(c.wave, bin));
        // Harmonic h + 1 lies at bin 16 * (h + 1). The level is doubled because a real wave shares
        // its amplitude between a bin and its mirror.
        for (std::size_t h = 0; h < c.amplitudes.size(); ++h)
            EXPECT_NEAR(2.0 * spectrum[(h + 1) * bin], c.amplitudes[h], 1e-3)
                << c.name << ", harmonic " << h + 1;
    }
}

} // namespace
} // namespace velmorant::dsp
