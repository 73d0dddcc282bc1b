/*
 * Checks that the stage is a pure stereo delay whose length follows from the sample rate and the
 * grain flag given to prepare(), and that only clear() or a changed setup may drop its signal.
 */
#include "rack/pitch_stand_in.h"

#include <gtest/gtest.h>

namespace velmorant::rack {
namespace {

TEST(PitchStandIn, DelaysByTheMasterStageLatency) {
    struct Case {
        double rate;
        bool long_grains;
        int latency;
    } const cases[] = {{48000.0, false, 4096}, {44100.0, true, 4096}, {96000.0, true, 8192},
                       {210000.0, false, 8192}, {1000.0, false, 4096}};
    for (auto const& c : cases) {
        PitchStandIn stage;
        stage.prepare(c.rate, c.long_grains);
        ASSERT_EQ(stage.latency, c.latency) << c.rate;
        for (int n = 0; n < c.latency + 10; ++n) {
            // The ramp starts at 1 so that its first sample differs from silence, and the mirrored
            // right channel exposes swapped channels.
            double l = n + 1.0, r = -(n + 1.0);
            stage.process(l, r);
            double const expect = n < c.latency ? 0.0 : n + 1.0 - c.latency;
            ASSERT_EQ(l, expect) << c.rate << " sample " << n;
            ASSERT_EQ(r, -expect) << c.rate << " sample " << n;
        }
    }
}

TEST(PitchStandIn, PreparingTheSameWayAgainKeepsTheSignalAndClearSilencesIt) {
    PitchStandIn stage;
    stage.prepare(48000.0, false);
    double l = 1.0, r = 2.0;
    stage.process(l, r);
    stage.prepare(48000.0, false);
    // One sample is already in, so latency - 1 zeros bring it to the exit: the next call must
    // return it.
    for (int n = 1; n < stage.latency; ++n) {
        l = r = 0.0;
        stage.process(l, r);
    }
    l = r = 0.0;
    stage.process(l, r);
    EXPECT_EQ(l, 1.0);
    EXPECT_EQ(r, 2.0);

    l = 5.0;
    stage.process(l, r);
    stage.clear();
    for (int n = 0; n < stage.latency + 1; ++n) {
        l = r = 0.0;
        stage.process(l, r);
        ASSERT_EQ(l, 0.0);
    }
}

} // namespace
} // namespace velmorant::rack
