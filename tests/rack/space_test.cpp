// SPACE: the reverb lives in the side signal only, the side low cut makes the low end mono and
// switches on without a step, and edits glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "model/make_module.h"
#include "rack/space.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;
constexpr int kSpace = 0, kSize = 1, kDecay = 2, kDamping = 3, kPredelay = 4, kSideCut = 5;

struct Rig {
    Rig(float space, float side_cut) : data(ui::make_module(ui::ModuleType::Space, 1, 0)) {
        data.params[kSpace] = space;
        data.params[kSideCut] = side_cut;
        module->prepare(data, kRate);
        module->reset(data, kRate);
    }
    Frame run(double left, double right, bool stereo = true) {
        Frame f{left, right, stereo};
        module->process(data, f);
        return f;
    }
    void edit(int param, float value) {
        ui::ModuleData now = data;
        now.params[static_cast<std::size_t>(param)] = value;
        module->changed(data, now, kRate);
        data = now;
    }
    ui::ModuleData data;
    std::unique_ptr<SpaceModule> module = std::make_unique<SpaceModule>();
};

TEST(SpaceModule, WithoutSpaceAndCutAStereoInputPassesUnchanged) {
    Rig rig(0.0f, 0.0f);
    for (std::size_t n = 0; n < 4800; ++n) {
        double const l = test::sine(300.0, kRate, n, 0.6), r = test::sine(710.0, kRate, n, 0.4);
        Frame const f = rig.run(l, r);
        ASSERT_NEAR(f.left, l, 1e-6);
        ASSERT_NEAR(f.right, r, 1e-6);
        ASSERT_TRUE(f.stereo);
    }
}

TEST(SpaceModule, ReverbGoesIntoTheSideWhileTheMidStaysTheInput) {
    for (float decay : {0.0f, 100.0f})
        for (float predelay : {0.0f, 35.0f}) {
            Rig rig(100.0f, 0.0f);
            rig.data.params[kDecay] = decay;
            rig.data.params[kPredelay] = predelay;
            rig.data.params[kSize] = 1.7f;
            rig.module->prepare(rig.data, kRate);
            std::vector<double> difference;
            for (std::size_t n = 0; n < 24000; ++n) {
                double const x = n < 2400 ? test::sine(523.0, kRate, n, 0.5) : 0.0;
                Frame const f = rig.run(x, 0.0, false); // a mono frame counts as L = R
                ASSERT_TRUE(f.stereo);
                ASSERT_NEAR(f.left + f.right, 2.0 * x, 1e-6) << n;
                difference.push_back(f.left - f.right);
            }
            EXPECT_GT(test::peak(difference), 0.05) << "decay " << decay << " pre-delay " << predelay;
            // Nothing reaches the side before the pre-delay has passed.
            auto const delay = static_cast<std::ptrdiff_t>(predelay * 48.0f);
            EXPECT_EQ(test::peak(std::vector<double>(difference.begin(), difference.begin() + delay)), 0.0);
        }
}

TEST(SpaceModule, SideLowCutRemovesLowsFromTheDifferenceOnly) {
    Rig rig(0.0f, 300.0f);
    std::vector<double> sum, difference;
    for (std::size_t n = 0; n < 48000; ++n) {
        double const mid = test::sine(60.0, kRate, n, 0.3), side = test::sine(50.0, kRate, n, 0.3);
        Frame const f = rig.run(mid + side, mid - side);
        if (n >= 24000)
            sum.push_back((f.left + f.right) / 2.0), difference.push_back((f.left - f.right) / 2.0);
    }
    EXPECT_NEAR(test::tone_level(sum, 60.0, kRate), 0.3, 0.003);
    // Two one-pole high-passes at 300 Hz leave about (50 / 300)^2 of a 50 Hz side.
    EXPECT_LT(test::tone_level(difference, 50.0, kRate), 0.3 * 0.05)
        << test::dump_csv("space_side_cut", {difference});
}

// Switching the cut on while a low side signal plays must continue the waveform, not jump.
TEST(SpaceModule, SwitchingTheSideCutOnHasNoStep) {
    Rig rig(0.0f, 0.0f);
    std::vector<double> side;
    for (std::size_t n = 0; n < 9600; ++n) {
        if (n == 4800) rig.edit(kSideCut, 300.0f);
        double const s = test::sine(20.0, kRate, n + 600, 0.5);
        Frame const f = rig.run(s, -s);
        side.push_back((f.left - f.right) / 2.0);
    }
    double biggest_step = 0.0;
    for (std::size_t n = 4700; n < 5200; ++n)
        biggest_step = std::max(biggest_step, std::abs(side[n] - side[n - 1]));
    // The 20 Hz sine itself moves at most 0.0013 per sample.
    EXPECT_LT(biggest_step, 0.005) << test::dump_csv("space_cut_switch", {side});
    EXPECT_GT(rig.module->reverb.current_side_cut(), 1.0f);
}

TEST(SpaceModule, EditsGlideOverTwentyMillisecondsAndAResetSnaps) {
    Rig rig(0.0f, 0.0f);
    rig.edit(kSpace, 100.0f);
    std::vector<double> space;
    for (int n = 0; n < 4800; ++n) {
        rig.run(0.0, 0.0);
        space.push_back(static_cast<double>(rig.module->reverb.current_space()));
    }
    for (std::size_t n = 1; n < space.size(); ++n) ASSERT_GE(space[n], space[n - 1]);
    EXPECT_NEAR(space[959], 1.0 - std::exp(-1.0), 0.01); // one time constant after 20 ms
    EXPECT_GT(space.back(), 0.99);

    rig.edit(kSideCut, 200.0f);
    rig.module->reset(rig.data, kRate);
    EXPECT_EQ(rig.module->reverb.current_side_cut(), 200.0f);
    for (float v : rig.module->reverb.side_memories()) EXPECT_EQ(v, 0.0f);
}

// Tone, a silence long enough for every line to flush to +0.0, the tone again and silence, with and
// without the side cut: a reverb at rest gives +0.0 for +0.0 without reading its lines, and must
// sound bit for bit like one that runs all the same.
TEST(SpaceModule, AtRestOnSilenceItSoundsBitForBitLikeTheFullReverb) {
    for (float cut : {0.0f, 120.0f}) {
        Rig fast(80.0f, cut), plain(80.0f, cut);
        for (Rig* rig : {&fast, &plain}) {
            rig->edit(kDecay, 50.0f);
            rig->edit(kPredelay, 20.0f);
        }
        plain.module->reverb.skip_silence = false;
        for (int n = 0; n < 400000; ++n) {
            bool const sounding = n < 4800 || (n >= 300000 && n < 310000);
            double const l = sounding ? test::sine(440.0, kRate, static_cast<std::size_t>(n), 0.5) : 0.0;
            double const r = sounding ? test::sine(660.0, kRate, static_cast<std::size_t>(n), 0.4) : 0.0;
            Frame const got = fast.run(l, r);
            Frame const want = plain.run(l, r);
            ASSERT_TRUE(std::memcmp(&got.left, &want.left, sizeof got.left) == 0 &&
                        std::memcmp(&got.right, &want.right, sizeof got.right) == 0)
                << "cut " << cut << ", sample " << n << ": " << got.left << " vs " << want.left;
        }
    }
}

// Runs at rest taken at once, of many lengths, with settings edited in the silence (gliding, then
// settled), against one sample at a time; then the tone again: every write position, setting and
// output sample the same.
TEST(SpaceModule, RestRunsOfAnyLengthMatchSampleBySample) {
    Rig fast(80.0f, 120.0f), plain(80.0f, 120.0f);
    auto tone = [&](int samples) {
        for (int n = 0; n < samples; ++n) {
            double const l = test::sine(440.0, kRate, static_cast<std::size_t>(n), 0.5);
            double const r = test::sine(660.0, kRate, static_cast<std::size_t>(n), 0.4);
            Frame const got = fast.run(l, r);
            Frame const want = plain.run(l, r);
            ASSERT_TRUE(std::memcmp(&got.left, &want.left, sizeof got.left) == 0 &&
                        std::memcmp(&got.right, &want.right, sizeof got.right) == 0)
                << "sample " << n;
        }
    };
    tone(4800);
    while (!fast.module->reverb.rests(0.0f, 0.0f)) {
        fast.run(0.0, 0.0);
        plain.run(0.0, 0.0);
    }
    struct Step {
        int samples;
        float space, size, decay, damping, predelay, cut;
    };
    Step const steps[] = {
        {1, 80.0f, 1.0f, 0.0f, 0.0f, 0.0f, 120.0f},        {7, 20.0f, 1.5f, 60.0f, 30.0f, 40.0f, 300.0f},
        {64, 20.0f, 1.5f, 60.0f, 30.0f, 40.0f, 300.0f},    {5000, 20.0f, 1.5f, 60.0f, 30.0f, 40.0f, 300.0f},
        {90000, 20.0f, 1.5f, 60.0f, 30.0f, 40.0f, 300.0f}, {3, 100.0f, 0.5f, 100.0f, 0.0f, 80.0f, 0.0f},
        {77777, 100.0f, 0.5f, 100.0f, 0.0f, 80.0f, 0.0f},  {256, 100.0f, 0.5f, 100.0f, 0.0f, 80.0f, 0.0f}};
    for (Step const& step : steps) {
        for (Rig* rig : {&fast, &plain})
            rig->module->reverb.targets = {step.size,     step.decay, step.damping,
                                           step.predelay, step.space, step.cut};
        fast.module->reverb.rest(step.samples);
        for (int n = 0; n < step.samples; ++n) {
            float l = 0.0f, r = 0.0f;
            plain.module->reverb.process(l, r);
        }
        dsp::SpaceReverb const& a = fast.module->reverb;
        dsp::SpaceReverb const& b = plain.module->reverb;
        ASSERT_EQ(a.current_space(), b.current_space()) << step.samples;
        ASSERT_EQ(a.current_side_cut(), b.current_side_cut()) << step.samples;
        for (std::size_t i = 0; i < a.stages().size(); ++i)
            ASSERT_EQ(a.stages()[i].write, b.stages()[i].write) << step.samples << ", stage " << i;
    }
    tone(20000);
}

TEST(SpaceModule, LongSilenceLeavesNoDenormalsAndProcessingAllocatesNothing) {
    Rig rig(100.0f, 120.0f);
    rig.data.params[kDecay] = 100.0f;
    rig.data.params[kDamping] = 60.0f;
    rig.module->prepare(rig.data, kRate);
    test::AllocGuard guard;
    for (std::size_t n = 0; n < 4800; ++n) rig.run(test::sine(200.0, kRate, n), test::sine(330.0, kRate, n));
    for (int n = 0; n < 30 * 48000; ++n) rig.run(0.0, 0.0);
    for (auto const& stage : rig.module->reverb.stages()) {
        for (float v : stage.line) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        EXPECT_NE(std::fpclassify(stage.damped), FP_SUBNORMAL);
    }
    for (float v : rig.module->reverb.side_memories()) EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
    Frame const last = rig.run(0.0, 0.0);
    EXPECT_EQ(last.left, 0.0);
    EXPECT_EQ(last.right, 0.0);
    rig.module->reset(rig.data, kRate); // same rate: the buffers are reused
    EXPECT_EQ(guard.count(), 0);
}

} // namespace
} // namespace velmorant::rack
