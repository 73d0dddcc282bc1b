// SATURATOR, TUBE SATURATOR, HARD CLIP and DISTORTION as rack modules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/make_module.h"
#include "rack/distortion.h"
#include "rack/hard_clip.h"
#include "rack/module_kinds.h"
#include "rack/saturator.h"
#include "tests/rack/audio_probe.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;
constexpr double kRate = 48000.0;

// Keeps a module together with the data it is run on, prepared and reset once. Tests may change
// parameters or modulation afterwards, since process() is handed the data with every sample. Later
// calls of sine() continue from the module's current state, although the sine itself starts again
// at phase zero.
struct Rig {
    Rig(ModuleType type, float drive) : data(ui::make_module(type, 1, 0)), module(build_module(type)) {
        data.params[0] = drive;
        module->prepare(data, kRate);
        module->reset(data, kRate);
    }
    // Runs a mono sine and keeps the second half (after the drive has settled).
    std::vector<double> sine(double freq_hz, double amplitude, std::size_t n = 48000) {
        std::vector<double> out;
        for (std::size_t i = 0; i < n; ++i) {
            Frame f{test::sine(freq_hz, kRate, i, amplitude), 0.0, false};
            module->process(data, f);
            // With the default length, samples 24000 to 47999 are kept, half a second of sound.
            if (i >= n / 2) out.push_back(f.left);
        }
        return out;
    }
    ui::ModuleData data;
    std::unique_ptr<Module> module;
};

// Level of a harmonic relative to the fundamental. A curve symmetric about zero makes no even
// harmonics, so harmonic 2 tells a biased curve from a symmetric one. The fundamental must be
// present, as it is the divisor.
double harmonic_ratio(std::vector<double> const& y, double freq_hz, int harmonic) {
    return test::tone_level(y, freq_hz * harmonic, kRate) / test::tone_level(y, freq_hz, kRate);
}

// At full drive the tube curve alone comes out: (2 / pi) atan((pi / 2) 16 x) at the sine's peak.
TEST(SaturatorModules, TubeCurveAtChosenLevels) {
    // Up to where the curve turns the sine into a near-square, which the DC blocker would tilt.
    for (double amplitude : {0.01, 0.03, 0.1, 0.2}) {
        Rig rig(ModuleType::TubeSaturator, 100.0f);
        auto const y = rig.sine(200.0, amplitude);
        // An amplitude of 0.1 gives (2 / pi) atan(2.513), about 0.76; the measured peak may be 3
        // percent off.
        double const expect = 2.0 / std::numbers::pi * std::atan(std::numbers::pi / 2.0 * 16.0 * amplitude);
        EXPECT_NEAR(test::peak(y) / expect, 1.0, 0.03)
            << amplitude << ": " << test::dump_csv("tube_curve_" + std::to_string(amplitude), {y});
    }
}

// The saturator curve at full drive: tanh around its 0.18 bias, then the DC blocker takes the
// bias away, so a loud sine becomes a near-square of +-1 and a quiet one is lifted 62x.
TEST(SaturatorModules, SaturatorCurveAtChosenLevels) {
    {
        Rig rig(ModuleType::Saturator, 100.0f);
        auto const y = rig.sine(1000.0, 1.0);
        double lo = 0.0, hi = 0.0;
        // The span from lowest to highest is measured instead of the peak, because a leftover
        // offset shifts both ends alike and cancels out.
        for (double v : y) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_NEAR(hi - lo, 2.0, 0.1) << test::dump_csv("saturator_loud", {y});
    }
    {
        Rig rig(ModuleType::Saturator, 100.0f);
        auto const y = rig.sine(1000.0, 1e-4);
        // The slope of tanh(64 x + 0.18) at x = 0. tanh(0.18) is about 0.178, so the gain is 64 *
        // (1 - 0.0317), about 62. An input of 1e-4 stays in the nearly straight part of the curve,
        // where this slope holds.
        double const gain = 64.0 * (1.0 - std::tanh(0.18) * std::tanh(0.18));
        EXPECT_NEAR(test::tone_level(y, 1000.0, kRate) / 1e-4 / gain, 1.0, 0.05)
            << test::dump_csv("saturator_quiet", {y});
    }
}

TEST(SaturatorModules, HardClipAtFullDriveClipsToUnity) {
    Rig rig(ModuleType::HardClip, 100.0f);
    // The drive starts at zero after a reset and glides up; these silent samples let it arrive
    // before single samples are judged.
    for (int n = 0; n < 20000; ++n) {
        Frame settle{0.0, 0.0, true};
        rig.module->process(rig.data, settle);
    }
    // Even 0.001 has to reach full level, so the gain at full drive must be about 1000 or more.
    // The right channel gets the opposite sign to show that each side is clipped by its own input.
    for (double x : {0.001, 0.01, 0.3, 5.0, -0.002, -2.0}) {
        Frame f{x, -x, true};
        rig.module->process(rig.data, f);
        EXPECT_NEAR(f.left, x > 0 ? 1.0 : -1.0, 1e-6) << x;
        EXPECT_NEAR(f.right, x > 0 ? -1.0 : 1.0, 1e-6) << x;
    }
}

// DRIVE is read modulated: stored value plus modulation times its span of 100.
TEST(SaturatorModules, DriveIsReadWithItsModulation) {
    for (ModuleType type :
         {ModuleType::Saturator, ModuleType::TubeSaturator, ModuleType::HardClip, ModuleType::Distortion}) {
        // 20 + 0.4 * 100 = 60, the stored drive of the other rig. Both drives glide from zero
        // alike, so the outputs can be compared without waiting for them to settle; the tolerance
        // allows for 0.4f not being exactly 0.4.
        Rig stored(type, 60.0f);
        Rig modulated(type, 20.0f);
        modulated.module->modulation[0] = 0.4f;
        std::vector<double> a = stored.sine(300.0, 0.3, 2000);
        std::vector<double> b = modulated.sine(300.0, 0.3, 2000);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-6) << static_cast<int>(type) << " sample " << i;
    }
}

// The mode is expected to go to the nearest curve, with halves going up: 0.4 is still the
// saturator, 0.5 the tube, 1.5 the clip. Values outside 0 to 2, here -0.7 and 7, take the nearest
// end.
TEST(SaturatorModules, DistortionModeChoosesTheCurve) {
    enum Curve { kSaturator, kTube, kClip };
    struct Case {
        float mode;
        Curve curve;
    } const cases[] = {{-0.7f, kSaturator}, {0.0f, kSaturator}, {0.4f, kSaturator}, {0.5f, kTube},
                       {0.6f, kTube},       {1.0f, kTube},      {1.4f, kTube},      {1.5f, kClip},
                       {2.0f, kClip},       {7.0f, kClip}};
    for (auto const& c : cases) {
        Rig rig(ModuleType::Distortion, 100.0f);
        rig.data.params[1] = c.mode;
        auto const y = rig.sine(500.0, 0.05);
        double const even = harmonic_ratio(y, 500.0, 2);
        std::size_t flat = 0;
        // Counts samples at full level. At an amplitude of 0.05 the tube curve peaks near 0.57 and
        // gives none, while the hard clip spends nearly the whole period there.
        for (double v : y) flat += std::abs(v) > 0.999;
        double const flat_share = static_cast<double>(flat) / static_cast<double>(y.size());
        // A lambda, so that the file is written only when an expectation fails: gtest evaluates
        // the streamed message in that case alone.
        auto const heard = [&] { return test::dump_csv("distortion_mode_" + std::to_string(c.mode), {y}); };
        switch (c.curve) {
        case kSaturator:
            EXPECT_GT(even, 1e-3) << c.mode << " " << heard();
            break;
        case kTube:
            EXPECT_LT(even, 1e-5) << c.mode << " " << heard();
            EXPECT_LT(flat_share, 0.01) << c.mode << " " << heard();
            break;
        case kClip:
            EXPECT_GT(flat_share, 0.9) << c.mode << " " << heard();
            break;
        }
    }
}

TEST(SaturatorModules, DistortionModesKeepTheirOwnState) {
    Rig rig(ModuleType::Distortion, 100.0f);
    auto& dist = static_cast<DistortionModule&>(*rig.module);
    rig.sine(500.0, 0.2, 4800);
    double const saturator_drive = dist.saturator.left.drive;
    double const saturator_memory = dist.saturator.left.dc_out;
    // Without a drive that has moved, the equality checks after the mode change would hold
    // trivially for a state of zeros.
    ASSERT_GT(saturator_drive, 0.9);
    EXPECT_EQ(dist.tube.left.drive, 0.0);

    rig.data.params[1] = 1.0f;
    rig.sine(500.0, 0.2, 4800);
    // Exact equality: the curve left behind must be frozen, with neither its drive gliding on nor
    // its DC blocker decaying.
    EXPECT_EQ(dist.saturator.left.drive, saturator_drive);
    EXPECT_EQ(dist.saturator.left.dc_out, saturator_memory);
    EXPECT_GT(dist.tube.left.drive, 0.9);
    EXPECT_EQ(dist.clip.left.drive, 0.0);
}

// The chain always runs stereo frames; a mono frame leaves the right value and state alone, and
// split() hands the left state over to the right channel.
TEST(SaturatorModules, MonoFramesAndSplit) {
    for (ModuleType type :
         {ModuleType::Saturator, ModuleType::TubeSaturator, ModuleType::HardClip, ModuleType::Distortion}) {
        Rig rig(type, 70.0f);
        for (std::size_t i = 0; i < 480; ++i) {
            Frame f{test::sine(200.0, kRate, i, 0.5), 123.0, false};
            rig.module->process(rig.data, f);
            ASSERT_EQ(f.right, 123.0) << static_cast<int>(type);
            ASSERT_FALSE(f.stereo);
        }
        // Both channels get the same value, so a difference can come only from their states: the
        // left has run 480 samples, the right none.
        Frame unsplit{0.3, 0.3, true};
        rig.module->process(rig.data, unsplit);
        EXPECT_NE(unsplit.left, unsplit.right) << static_cast<int>(type) << ": the right state started fresh";

        Rig again(type, 70.0f);
        for (std::size_t i = 0; i < 480; ++i) {
            Frame f{test::sine(200.0, kRate, i, 0.5), 0.0, false};
            again.module->process(again.data, f);
        }
        // After split() the same input must give the same output on both sides. The left result
        // must also match the unsplit rig, so split() may not disturb the left state, nor may the
        // different right input of the mono frames have reached it.
        again.module->split();
        Frame split{0.3, 0.3, true};
        again.module->process(again.data, split);
        EXPECT_EQ(split.left, split.right) << static_cast<int>(type);
        EXPECT_EQ(split.left, unsplit.left) << static_cast<int>(type);
    }
}

TEST(SaturatorModules, ResetClearsSignalStateAndKeepsCoefficients) {
    Rig rig(ModuleType::Saturator, 100.0f);
    auto& sat = static_cast<SaturatorModule<0>&>(*rig.module);
    rig.sine(300.0, 0.5, 2000);
    // Computed by prepare() for the sample rate; reset() must leave it in place while it zeroes
    // the drive and the filter memories.
    double const coef = sat.left.lowpass_coef;
    sat.reset(rig.data, kRate);
    EXPECT_EQ(sat.left.drive, 0.0);
    EXPECT_EQ(sat.right.lowpass1, 0.0);
    EXPECT_EQ(sat.left.lowpass_coef, coef);
    EXPECT_EQ(sat.left.mode, 0);
    auto tube = build_module(ModuleType::TubeSaturator);
    // No reset() follows here, so the tube mode must already be in place after construction and
    // prepare().
    tube->prepare(rig.data, kRate);
    EXPECT_EQ(static_cast<SaturatorModule<1>&>(*tube).right.mode, 1);
}

} // namespace
} // namespace velmorant::rack
