#include "dsp/shaper_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace velmorant::dsp {
namespace {

ShaperData curve(std::initializer_list<float> xs, std::initializer_list<float> ys) {
    ShaperData c;
    c.count = static_cast<int>(xs.size());
    std::copy(xs.begin(), xs.end(), c.x.begin());
    std::copy(ys.begin(), ys.end(), c.y.begin());
    return c;
}

TEST(ShaperCurve, IdentityCurveClipsBeyondUnityAndDryPassesEverything) {
    ShaperData const identity = curve({0, 1}, {0, 1});
    struct Case {
        double x, wet, dry;
    } const cases[] = {{0.0, 0.0, 0.0}, {0.3, 0.3, 0.3}, {-0.7, -0.7, -0.7},
                       {1.0, 1.0, 1.0}, {2.5, 1.0, 2.5}, {-3.0, -1.0, -3.0}};
    for (auto const& c : cases) {
        EXPECT_NEAR(shaper_eval(identity, 1.0, c.x), c.wet, 1e-7) << c.x;
        EXPECT_EQ(shaper_eval(identity, 0.0, c.x), c.dry) << c.x;
    }
}

TEST(ShaperCurve, SegmentsAtChosenInputs) {
    // A knee: steep up to (0.25, 0.75), flat above, with a vertical step at 0.5 that is taken at
    // its lower value (the first segment reaching 0.5 wins).
    ShaperData const knee = curve({0.0f, 0.25f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.75f, 0.75f, 1.0f, 1.0f});
    struct Case {
        double x, y;
    } const cases[] = {{0.0, 0.0},  {0.125, 0.375}, {-0.125, -0.375}, {0.25, 0.75},
                       {0.4, 0.75}, {0.5, 0.75},    {0.6, 1.0},       {5.0, 1.0}};
    for (auto const& c : cases) EXPECT_NEAR(shaper_eval(knee, 1.0, c.x), c.y, 1e-6) << c.x;
    // Half wet mixes the shaped and the dry sample.
    EXPECT_NEAR(shaper_eval(knee, 0.5, 0.125), 0.25, 1e-6);
    // An unclamped mix extrapolates.
    EXPECT_NEAR(shaper_eval(knee, 2.0, 0.125), 0.625, 1e-6);
}

TEST(ShaperCurve, DegenerateCurves) {
    EXPECT_NEAR(shaper_curve(curve({0.5f}, {0.9f}), 0.3), 0.3, 1e-12);
    EXPECT_NEAR(shaper_curve(ShaperData{}, -1.7), 1.0, 1e-12);
    // A curve that starts above zero holds its first value below its first point.
    ShaperData const raised = curve({0.5f, 1.0f}, {0.2f, 1.0f});
    EXPECT_NEAR(shaper_curve(raised, 0.1), 0.2, 1e-7);
    EXPECT_NEAR(shaper_eval(raised, 1.0, -0.1), -0.2, 1e-7);
    // A count beyond the point arrays reads only the eight points there are.
    ShaperData full =
        curve({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    full.count = 1000;
    EXPECT_NEAR(shaper_curve(full, 0.9), 0.7, 1e-7);
}

} // namespace
} // namespace velmorant::dsp
