/*
 * Drives an envelope through adsr_step one sample at a time and checks how long each stage lasts
 * and at what level it ends, then checks adsr_curve, which gives the level for a time directly.
 * The tests own the state in Env and adsr_step moves it from stage to stage. Release has to be
 * entered by hand, by setting the stage, its clock and its step.
 */
#include "dsp/adsr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmorant::dsp {
namespace {

struct Env {
    int stage = kAdsrAttack;
    double level = 0.0;
    double release_step = 0.0;
    double time = 0.0;
};

// Samples spent in `stage` from the moment the envelope is in it.
int samples_in(Env& env, int stage, AdsrTimes const& times) {
    int n = 0;
    // The cap ends the loop for a stage that is never left, such as sustain.
    while (env.stage == stage && n < 1000000) {
        adsr_step(env, times);
        ++n;
    }
    return n;
}

// At 48 kHz: 10 ms attack, 5 ms hold, 20 ms decay to 0.5, then a 10 ms release.
TEST(Adsr, EveryStageLastsItsTime) {
    double const per_ms = 48.0;
    AdsrTimes const times{10.0 * per_ms, 5.0 * per_ms, 20.0 * per_ms, 0.5};
    Env env;
    EXPECT_NEAR(samples_in(env, kAdsrAttack, times), 480, 1);
    EXPECT_EQ(env.level, 1.0);
    EXPECT_EQ(samples_in(env, kAdsrHold, times), 240);
    EXPECT_EQ(env.level, 1.0);
    int const decay = samples_in(env, kAdsrDecay, times);
    EXPECT_NEAR(decay, 960, 1);
    EXPECT_EQ(env.stage, kAdsrSustain);
    EXPECT_EQ(env.level, 0.5);
    for (int i = 0; i < 1000; ++i) adsr_step(env, times);
    EXPECT_EQ(env.level, 0.5);

    env.stage = kAdsrRelease;
    env.time = 0.0;
    // The level falls by 0.5 / 480 per sample, so it reaches zero after 480 samples.
    env.release_step = env.level / (0.01 * 48000.0);
    EXPECT_NEAR(samples_in(env, kAdsrRelease, times), 480, 1);
    EXPECT_EQ(env.stage, kAdsrIdle);
    EXPECT_EQ(env.level, 0.0);
}

TEST(Adsr, ZeroTimesJumpAndFullSustainSkipsTheDecay) {
    AdsrTimes const instant{0.0, 0.0, 0.0, 1.0};
    Env env;
    // A stage of zero length still takes one call, so three calls lead from attack to sustain.
    adsr_step(env, instant);
    EXPECT_EQ(env.stage, kAdsrHold);
    EXPECT_EQ(env.level, 1.0);
    adsr_step(env, instant);
    EXPECT_EQ(env.stage, kAdsrDecay);
    adsr_step(env, instant);
    EXPECT_EQ(env.stage, kAdsrSustain);
    EXPECT_EQ(env.level, 1.0);

    Env idle;
    idle.stage = kAdsrIdle;
    idle.level = 0.7;
    adsr_step(idle, instant);
    EXPECT_EQ(idle.level, 0.0);
}

// The override reads the held curve at a time: ramp, hold, decay line, sustain.
TEST(Adsr, StaticCurveFollowsTheStages) {
    AdsrTimes const ms{10.0, 5.0, 20.0, 0.25};
    struct Case {
        double t;
        double level;
    };
    // At 25 ms the decay is 10 of its 20 ms along, halfway from 1 to 0.25: 0.625.
    for (Case c : {Case{0.0, 0.0}, Case{5.0, 0.5}, Case{10.0, 1.0}, Case{14.9, 1.0}, Case{25.0, 0.625},
                   Case{35.0, 0.25}, Case{1000.0, 0.25}})
        EXPECT_NEAR(adsr_curve(c.t, ms), c.level, 1e-12) << "t " << c.t;
    EXPECT_EQ(adsr_curve(0.0, AdsrTimes{0.0, 0.0, 0.0, 0.4}), 0.4);
}

} // namespace
} // namespace velmorant::dsp
