#include "dsp/clipper_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmorant::dsp {
namespace {

TEST(ClipperCurve, TransferAtChosenInputs) {
    struct Case {
        double drive_db, ceiling_db, knee_db, x, y;
    } const cases[] = {
        {0, 0, -6, 0.4, 0.4},                  // below the knee: untouched
        {0, 0, -6, 0.6, 0.5912071449519202},   // bent by the knee
        {0, 0, -6, -0.6, -0.5912071449519202}, // odd
        {0, 0, -6, 0.9, 0.7800012063172246},
        {0, 0, -6, 50.0, 1.0},                // the ceiling holds far above the knee's asymptote
        {20, 0, -6, 0.05, 0.5},               // 20 dB drive, still below the knee
        {0, -6, -6, 0.9, 0.5011872336272722}, // the ceiling wins over the knee
        {0, 0, 0, 1.5, 1.0},                  // 0 dB knee: a hard clip at 1, no NaN
        {0, 0, 0, 0.7, 0.7},
        {60, 10, -80, 0.0005, 0.048868921137286}, // clamped to 40 dB, 0 dB, -60 dB: 0.05 bent by the knee
        {60, 10, -80, 0.05, 1.0},
        {-10, -20, 5, 0.3, 0.25118864315095801}, // clamped to 0 dB, -12 dB, 0 dB: the ceiling
    };
    for (auto const& c : cases) {
        ClipperCurve const curve = clipper_curve(c.drive_db, c.ceiling_db, c.knee_db);
        EXPECT_NEAR(clipper_eval(curve, c.x), c.y, 1e-9)
            << c.drive_db << " dB, " << c.ceiling_db << " dB, " << c.knee_db << " dB, x " << c.x;
    }
}

TEST(ClipperCurve, NoOutputExceedsTheCeilingAndCurveIsMonotonic) {
    for (double ceiling_db : {0.0, -3.0, -12.0}) {
        for (double knee_db : {-60.0, -6.0, 0.0}) {
            ClipperCurve const curve = clipper_curve(12.0, ceiling_db, knee_db);
            double const ceiling = std::pow(10.0, ceiling_db / 20.0);
            double previous = 0.0;
            for (double x = 0.0; x < 4.0; x += 0.001) {
                double const y = clipper_eval(curve, x);
                ASSERT_TRUE(std::isfinite(y));
                ASSERT_LE(y, ceiling + 1e-12) << x;
                ASSERT_GE(y, previous) << x;
                previous = y;
            }
        }
    }
}

} // namespace
} // namespace velmorant::dsp
