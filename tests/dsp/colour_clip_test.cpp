/*
 * Checks the colour clip sample by sample: its transfer at fixed drives, its exact pass-through at
 * zero drive and its smoothing. The drive glides towards the requested percentage, so transfer
 * tests first feed silence until it settles.
 */
#include "dsp/colour_clip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

ColourClip settled(double drive_percent) {
    ColourClip clip;
    clip.prepare(kRate);
    // About 417 ms, or some 104 of the 4 ms time constants.
    for (int n = 0; n < 20000; ++n) clip.process(0.0, drive_percent);
    return clip;
}

TEST(ColourClip, FullDriveClipsEverythingAboveOneIn1024ToUnity) {
    ColourClip clip = settled(100.0);
    for (double x : {1.0 / 1024 * 1.01, 0.002, 0.01, 0.5, 1.0, 3.0, 64.0}) {
        EXPECT_NEAR(clip.process(x, 100.0), 1.0, 1e-6) << x;
        EXPECT_NEAR(clip.process(-x, 100.0), -1.0, 1e-6) << x;
    }
}

// Half drive: gain 2^4 lifted by 1 / (1 - 0.375) = 25.6x, then mixed half and half with the input.
TEST(ColourClip, HalfDriveTransferAtChosenInputs) {
    ColourClip clip = settled(50.0);
    // 0.01 gives 0.5 * 0.256 + 0.5 * 0.01 = 0.133; 0.1 clips to 1 and gives 0.5 + 0.05 = 0.55.
    struct Case {
        double x, y;
    } const cases[] = {{0.0, 0.0}, {0.01, 0.133}, {-0.01, -0.133}, {0.1, 0.55}, {2.0, 1.5}, {-2.0, -1.5}};
    for (auto const& c : cases) EXPECT_NEAR(clip.process(c.x, 50.0), c.y, 1e-9) << c.x;
}

TEST(ColourClip, ZeroDrivePassesAndForgetsTheGain) {
    ColourClip clip;
    clip.prepare(kRate);
    for (int n = 0; n < 100; ++n) ASSERT_EQ(clip.process(0.3, 0.0), 0.3);
    EXPECT_EQ(clip.cached_drive, 0.0);
    EXPECT_EQ(clip.cached_gain, 1.0);
    // The drive glides down after a cut, so the clip keeps working until it is near zero.
    ColourClip driven = settled(100.0);
    // One sample lowers the drive by only about 1/192, leaving the output near 0.997.
    EXPECT_NEAR(driven.process(0.5, 0.0), 1.0, 0.01);
    for (int n = 0; n < 20000; ++n) driven.process(0.5, 0.0);
    EXPECT_EQ(driven.process(0.5, 0.0), 0.5);
}

TEST(ColourClip, RateFloorAndSmoothing) {
    ColourClip low, floor;
    low.prepare(200.0);
    floor.prepare(1000.0);
    EXPECT_EQ(low.drive_coef, floor.drive_coef);
    ColourClip clip;
    clip.prepare(kRate);
    // 192 samples, one time constant: the drive, on a 0 to 1 scale, reaches about 0.632.
    for (int n = 0; n < static_cast<int>(0.004 * kRate); ++n) clip.process(0.0, 100.0);
    EXPECT_NEAR(clip.drive, 1.0 - std::exp(-1.0), 0.01);
}

} // namespace
} // namespace velmorant::dsp
