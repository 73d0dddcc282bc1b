#include "dsp/saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/rack/audio_probe.h"

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

TEST(Saturator, ZeroDriveFromTheStartIsBitExactAndKeepsStateClear) {
    for (int mode : {0, 1}) {
        Saturator sat;
        sat.prepare(mode, kRate);
        for (int n = 0; n < 2000; ++n) {
            double const x = test::sine(440.0, kRate, n, 0.8) + 1e-3 * (n % 7);
            ASSERT_EQ(sat.process(x, 0.0), x) << "mode " << mode << " sample " << n;
        }
        EXPECT_EQ(sat.lowpass2, 0.0);
        EXPECT_EQ(sat.dc_out, 0.0);
        EXPECT_EQ(sat.cached_drive, -1.0);
    }
}

// Tone, a silence long enough for the DC blocker to settle, the tone again: once silence has left
// the state where it was, the saturator returns the same sample without running, and its output
// must be the plain path's bit for bit (the plain one is kept from resting before every sample).
TEST(Saturator, AtRestOnSilenceItGivesThePlainOutputBitForBit) {
    for (int mode : {0, 1}) {
        Saturator fast, plain;
        fast.prepare(mode, kRate);
        plain.prepare(mode, kRate);
        bool rested = false;
        for (int n = 0; n < 480000; ++n) {
            bool const sounding = n < 4800 || (n >= 400000 && n < 410000);
            double const x = sounding ? test::sine(440.0, kRate, n, 0.8) : 0.0;
            plain.resting = false;
            double const want = plain.process(x, 60.0);
            double const got = fast.process(x, 60.0);
            rested = rested || fast.resting;
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << "mode " << mode << " sample " << n << ": " << got << " vs " << want;
        }
        EXPECT_TRUE(rested) << "mode " << mode << " never came to rest";
    }
}

// A loud low burst leaves the high-pass and the 18 Hz DC blocker ringing; their tails are flushed
// far below anything an output carries, so the saturator rests soon after, giving exact +0.0, and
// the tail it cut off was already below -600 dBFS.
TEST(Saturator, ATailComesToRestWithinASecondOfSilence) {
    for (int mode : {0, 1}) {
        for (double drive : {30.0, 100.0}) {
            Saturator sat;
            sat.prepare(mode, kRate);
            for (int n = 0; n < 9600; ++n) sat.process(test::sine(60.0, kRate, n, 0.9) + 0.3, drive);
            int silent = 0;
            double last = 1.0;
            while (!sat.resting && silent < 48000) {
                last = sat.process(0.0, drive);
                ++silent;
            }
            EXPECT_TRUE(sat.resting) << "mode " << mode << " drive " << drive;
            EXPECT_LT(std::abs(last), 1e-30) << "mode " << mode << " drive " << drive;
            double const at_rest = sat.process(0.0, drive);
            EXPECT_EQ(std::signbit(at_rest), false);
            EXPECT_EQ(at_rest, 0.0) << "mode " << mode << " drive " << drive;
        }
    }
}

TEST(Saturator, DriveRisesWithAFourMillisecondTimeConstant) {
    Saturator sat;
    sat.prepare(0, kRate);
    int const four_ms = static_cast<int>(0.004 * kRate);
    for (int n = 0; n < four_ms; ++n) sat.process(0.1, 100.0);
    EXPECT_NEAR(sat.drive, 1.0 - std::exp(-1.0), 0.01);
    for (int n = 0; n < 4 * four_ms; ++n) sat.process(0.1, 100.0);
    EXPECT_GT(sat.drive, 0.99);
}

// Small-signal gain at full drive: the saturator curve is 64x through tanh's slope at its 0.18
// bias point, the tube curve 16x. A 1 kHz tone sits in the pass band of the filters around it.
TEST(Saturator, SmallSignalGainAtFullDrive) {
    struct Case {
        int mode;
        double gain;
    } const cases[] = {{0, 64.0 * (1.0 - std::tanh(0.18) * std::tanh(0.18))}, {1, 16.0}};
    for (auto const& c : cases) {
        Saturator sat;
        sat.prepare(c.mode, kRate);
        double const amplitude = 1e-5;
        std::vector<double> out;
        for (int n = 0; n < 24000; ++n) {
            double const y = sat.process(test::sine(1000.0, kRate, n, amplitude), 100.0);
            if (n >= 12000) out.push_back(y);
        }
        double const gain = test::tone_level(out, 1000.0, kRate) / amplitude;
        EXPECT_NEAR(gain / c.gain, 1.0, 0.05)
            << "mode " << c.mode << " heard "
            << test::dump_csv("saturator_gain_mode" + std::to_string(c.mode), {out});
    }
}

// The saturator curve is biased and adds even harmonics; the tube curve is odd and adds none.
TEST(Saturator, HarmonicSignatureOfEachCurve) {
    for (int mode : {0, 1}) {
        Saturator sat;
        sat.prepare(mode, kRate);
        std::vector<double> out;
        for (int n = 0; n < 48000; ++n) {
            double const y = sat.process(test::sine(500.0, kRate, n, 0.05), 50.0);
            if (n >= 24000) out.push_back(y);
        }
        double const fundamental = test::tone_level(out, 500.0, kRate);
        double const second = test::tone_level(out, 1000.0, kRate) / fundamental;
        double const third = test::tone_level(out, 1500.0, kRate) / fundamental;
        auto const heard = [&] {
            return test::dump_csv("saturator_harmonics_mode" + std::to_string(mode), {out});
        };
        EXPECT_GT(third, 1e-3) << heard();
        if (mode == 0)
            EXPECT_GT(second, 1e-3) << heard();
        else
            EXPECT_LT(second, 1e-5) << heard();
    }
}

TEST(Saturator, TubeAtFullDriveIsTheShapedSignalAloneAndBounded) {
    Saturator sat;
    sat.prepare(1, kRate);
    for (int n = 0; n < 20000; ++n) sat.process(0.0, 100.0); // settle the drive
    ASSERT_GT(sat.drive, 1.0 - 1e-12);
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n) {
        double const x = 200.0 * test::sine(3000.0, kRate, n) * ((n / 100) % 2 ? 1.0 : 0.01);
        double const y = sat.process(x, 100.0);
        worst = std::max(worst, std::abs(sat.lowpass2));
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_NEAR(y, sat.dc_out, 1e-9); // no dry part left
    }
    EXPECT_LE(worst, 1.0);
}

TEST(Saturator, RatesAtOrBelow1000HzUseTheFloor) {
    Saturator low, floor;
    low.prepare(0, 500.0);
    floor.prepare(0, 1000.0);
    EXPECT_EQ(low.drive_coef, floor.drive_coef);
    EXPECT_EQ(low.lowpass_coef, floor.lowpass_coef);
    EXPECT_EQ(low.highpass_coef, floor.highpass_coef);
    EXPECT_EQ(low.dc_coef, floor.dc_coef);
    Saturator nan_rate;
    nan_rate.prepare(0, std::nan(""));
    EXPECT_EQ(nan_rate.drive_coef, floor.drive_coef);
}

TEST(Saturator, ClearKeepsCoefficientsAndMode) {
    Saturator sat;
    sat.prepare(1, 44100.0);
    for (int n = 0; n < 500; ++n) sat.process(test::sine(100.0, 44100.0, n), 80.0);
    double const coef = sat.lowpass_coef;
    sat.clear();
    EXPECT_EQ(sat.mode, 1);
    EXPECT_EQ(sat.lowpass_coef, coef);
    EXPECT_EQ(sat.drive, 0.0);
    EXPECT_EQ(sat.cached_drive, -1.0);
    EXPECT_EQ(sat.previous_input, 0.0);
    EXPECT_EQ(sat.lowpass1, 0.0);
    EXPECT_EQ(sat.dc_in, 0.0);
}

} // namespace
} // namespace velmorant::dsp
