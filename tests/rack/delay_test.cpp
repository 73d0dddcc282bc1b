// DELAY, FLANGER and PHASER: echo times and levels, the dry path, and the all-pass notch,
// measured on the modules' output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/make_module.h"
#include "rack/delay.h"
#include "rack/module_kinds.h"
#include "rack/phaser.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

using ui::ModuleType;
// Drives the delay, flanger and phaser one mono sample at a time and judges them by what comes
// out. Each test builds a Rig, which owns both the settings record and the module, so a test can
// edit a setting or a modulation offset between samples and the next process call sees it. Tests
// that need exact echo times or a steady starting point call settle first. A few checks cast to
// the concrete module and read its left-channel state, the one that mono frames use.
constexpr double kRate = 48000.0;

struct Rig {
    Rig(ModuleType type, float p0, float p1, float p2)
        : data(ui::make_module(type, 1, 0)), module(build_module(type)) {
        // The first setting is the mix in percent; the second is the time in ms for DELAY and
        // FLANGER but DEPTH for the phaser; the third is the feedback.
        data.params[0] = p0;
        data.params[1] = p1;
        data.params[2] = p2;
        // The settings are stored first, so prepare and reset see the values of the case and not
        // the defaults.
        module->prepare(data, kRate);
        module->reset(data, kRate);
    }
    double mono(double x) {
        Frame f{x, 0.0, false};
        module->process(data, f);
        return f.left;
    }
    // Silence until the smoothed settings have reached their targets.
    void settle() {
        for (int n = 0; n < 48000; ++n) mono(0.0);
    }
    ui::ModuleData data;
    std::unique_ptr<Module> module;
};

TEST(DelayModule, FeedbackMakesATrainOfEchoesSpacedByTheTime) {
    struct Case {
        float time_ms, feedback;
    } const cases[] = {{5.0f, 0.95f}, {2.0f, -0.6f}, {8.0f, 0.3f}};
    for (Case const& c : cases) {
        Rig rig(ModuleType::Delay, 100.0f, c.time_ms, c.feedback);
        rig.settle();
        std::vector<double> y;
        for (int n = 0; n < 6000; ++n) y.push_back(rig.mono(n == 0 ? 1.0 : 0.0));
        // All three times are whole sample counts (5 ms is 240, 2 ms is 96, 8 ms is 384), so an
        // echo fills one sample and its neighbours must be silent.
        auto const spacing =
            static_cast<std::size_t>(std::lround(static_cast<double>(c.time_ms) * kRate / 1000.0));
        // At full mix the dry path is halved and echo k comes out at 0.225 x feedback^(k - 1).
        EXPECT_NEAR(y[0], 0.5, 1e-9);
        double level = 0.225;
        for (std::size_t k = 1; k * spacing < y.size(); ++k) {
            EXPECT_NEAR(y[k * spacing], level, 1e-6)
                << "echo " << k << " at " << c.time_ms << " ms: " << test::dump_csv("delay_echoes", {y});
            EXPECT_NEAR(y[k * spacing - 1], 0.0, 1e-9);
            EXPECT_NEAR(y[k * spacing + 1], 0.0, 1e-9);
            // A negative feedback flips every other echo: with -0.6 the levels run 0.225, -0.135,
            // 0.081.
            level *= static_cast<double>(c.feedback);
        }
    }
}

TEST(DelayModule, NoMixPassesTheInputAndFlangerSoundsTheSameAsDelay) {
    Rig dry(ModuleType::Delay, 0.0f, 3.0f, 0.9f);
    for (std::size_t n = 0; n < 2000; ++n) {
        double const x = test::sine(440.0, kRate, n, 0.7);
        ASSERT_EQ(dry.mono(x), x);
    }
    // 1.3 ms is 62.4 samples, so the comparison also covers a delay between two samples. Neither
    // rig is settled, so their first samples must agree too.
    Rig delay(ModuleType::Delay, 70.0f, 1.3f, -0.4f);
    Rig flanger(ModuleType::Flanger, 70.0f, 1.3f, -0.4f);
    for (std::size_t n = 0; n < 4000; ++n) {
        double const x = test::sine(1234.0, kRate, n, 0.5);
        ASSERT_EQ(delay.mono(x), flanger.mono(x));
    }
}

TEST(DelayModule, AModulatedTimeGlidesInsteadOfJumping) {
    Rig rig(ModuleType::Flanger, 100.0f, 2.0f, 0.0f);
    rig.settle();
    rig.module->modulation[1] = 0.5f; // + 3.9 ms
    auto& stage = static_cast<DelayModule&>(*rig.module).left;
    double previous = stage.time_ms;
    for (int n = 0; n < 10000; ++n) {
        rig.mono(0.0);
        // The limit is in ms per sample: a jump would add 3.9 at once, while a glide within it
        // needs at least 390 samples.
        ASSERT_LT(stage.time_ms - previous, 0.01);
        previous = stage.time_ms;
    }
    EXPECT_NEAR(stage.time_ms, 5.9, 0.05);
}

TEST(PhaserModule, AtFullMixItNotchesItsCornerAndPassesLowTones) {
    // DEPTH 50 puts the corner at 800 Hz, where six all-passes turn the phase by 3 pi: the mean of
    // input and all-pass output cancels there, while 30 Hz is turned by only 0.45 rad.
    struct Case {
        // The expected gain is the cosine of half the phase turn: about 0.975 at 30 Hz, and about
        // 0.93 at 1200 Hz, where the turn is near 11.8 rad.
        double freq_hz, at_least, at_most;
    } const cases[] = {{800.0, 0.0, 0.01}, {30.0, 0.96, 0.99}, {1200.0, 0.9, 0.95}};
    for (Case const& c : cases) {
        Rig rig(ModuleType::Phaser, 100.0f, 50.0f, 0.0f);
        std::vector<double> y;
        for (std::size_t n = 0; n < 96000; ++n) {
            double const out = rig.mono(test::sine(c.freq_hz, kRate, n, 0.5));
            // The first second is dropped so that only the steady tone is measured.
            if (n >= 48000) y.push_back(out);
        }
        double const gain = test::tone_level(y, c.freq_hz, kRate) / 0.5;
        EXPECT_GE(gain, c.at_least) << c.freq_hz << " Hz: " << test::dump_csv("phaser", {y});
        EXPECT_LE(gain, c.at_most) << c.freq_hz << " Hz: " << test::dump_csv("phaser", {y});
    }
}

// DEPTH is read as stored; an edit while playing must still move the notch.
TEST(PhaserModule, ADepthEditMovesTheNotch) {
    Rig rig(ModuleType::Phaser, 100.0f, 50.0f, 0.0f);
    auto level_at_800_hz = [&] {
        std::vector<double> y;
        for (std::size_t n = 0; n < 96000; ++n) {
            double const out = rig.mono(test::sine(800.0, kRate, n, 0.5));
            if (n >= 48000) y.push_back(out);
        }
        return test::tone_level(y, 800.0, kRate) / 0.5;
    };
    ASSERT_LT(level_at_800_hz(), 0.01);
    rig.data.params[1] = 100.0f; // corner at 8 kHz
    // With the corner at 8 kHz the all-passes turn 800 Hz by little more than 1 rad, which leaves
    // a gain above 0.8.
    EXPECT_GT(level_at_800_hz(), 0.5);
}

TEST(DelayAndPhaser, LongSilenceLeavesNoDenormalsAndProcessingAllocatesNothing) {
    for (ModuleType type : {ModuleType::Delay, ModuleType::Phaser}) {
        Rig rig(type, 100.0f, type == ModuleType::Delay ? 8.0f : 20.0f,
                type == ModuleType::Delay ? 0.95f : 90.0f);
        // The guard starts after the rig is built, so allocations made during setup do not count.
        test::AllocGuard guard;
        for (std::size_t n = 0; n < 4800; ++n) rig.mono(test::sine(200.0, kRate, n));
        for (int n = 0; n < 60 * 48000; ++n) rig.mono(0.0);
        EXPECT_EQ(guard.count(), 0);
        if (type == ModuleType::Delay) {
            for (double v : static_cast<DelayModule&>(*rig.module).left.line)
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        } else {
            auto const& p = static_cast<PhaserModule&>(*rig.module).left;
            for (double v : p.memories) EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
            EXPECT_NE(std::fpclassify(p.feedback_memory), FP_SUBNORMAL);
        }
        // For the delay, a minute is 7500 passes of 8 ms, and 0.95^7500 is still about 1e-167, so
        // decay alone does not give this exact zero.
        EXPECT_EQ(rig.mono(0.0), 0.0) << static_cast<int>(type);
    }
}

} // namespace
} // namespace velmorant::rack
