#include "dsp/shaper_curve.h"

#include <gtest/gtest.h>

namespace velmorant::dsp {
namespace {

struct Curve {
    int count;
    float xs[kShaperPoints];
    float ys[kShaperPoints];
};

TEST(ShaperCurve, IdentityCurveClipsBeyondUnityAndDryPassesEverything) {
    Curve const identity{2, {0, 1}, {0, 1}};
    struct Case {
        double x, wet, dry;
    } const cases[] = {{0.0, 0.0, 0.0}, {0.3, 0.3, 0.3}, {-0.7, -0.7, -0.7}, {1.0, 1.0, 1.0},
                       {2.5, 1.0, 2.5}, {-3.0, -1.0, -3.0}};
    for (auto const& c : cases) {
        EXPECT_NEAR(shaper_eval(identity.xs, identity.ys, identity.count, 1.0, c.x), c.wet, 1e-7) << c.x;
        EXPECT_EQ(shaper_eval(identity.xs, identity.ys, identity.count, 0.0, c.x), c.dry) << c.x;
    }
}

TEST(ShaperCurve, SegmentsAtChosenInputs) {
    // A knee: steep up to (0.25, 0.75), flat above, with a vertical step at 0.5 that is taken at
    // its lower value (the first segment reaching 0.5 wins).
    Curve const knee{5, {0.0f, 0.25f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.75f, 0.75f, 1.0f, 1.0f}};
    struct Case {
        double x, y;
    } const cases[] = {{0.0, 0.0},     {0.125, 0.375}, {-0.125, -0.375}, {0.25, 0.75},
                       {0.4, 0.75},    {0.5, 0.75},    {0.6, 1.0},       {5.0, 1.0}};
    for (auto const& c : cases)
        EXPECT_NEAR(shaper_eval(knee.xs, knee.ys, knee.count, 1.0, c.x), c.y, 1e-6) << c.x;
    // Half wet mixes the shaped and the dry sample.
    EXPECT_NEAR(shaper_eval(knee.xs, knee.ys, knee.count, 0.5, 0.125), 0.25, 1e-6);
    // An unclamped mix extrapolates.
    EXPECT_NEAR(shaper_eval(knee.xs, knee.ys, knee.count, 2.0, 0.125), 0.625, 1e-6);
}

TEST(ShaperCurve, DegenerateCurves) {
    Curve const single{1, {0.5f}, {0.9f}};
    EXPECT_NEAR(shaper_curve(single.xs, single.ys, single.count, 0.3), 0.3, 1e-12);
    Curve const none{0, {}, {}};
    EXPECT_NEAR(shaper_curve(none.xs, none.ys, none.count, 1.7), 1.0, 1e-12);
    // A curve that starts above zero holds its first value below its first point.
    Curve const raised{2, {0.5f, 1.0f}, {0.2f, 1.0f}};
    EXPECT_NEAR(shaper_curve(raised.xs, raised.ys, raised.count, 0.1), 0.2, 1e-7);
    EXPECT_NEAR(shaper_eval(raised.xs, raised.ys, raised.count, 1.0, -0.1), -0.2, 1e-7);
    // A count beyond the point arrays reads only the eight points there are.
    Curve const full{8, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}};
    EXPECT_NEAR(shaper_curve(full.xs, full.ys, 1000, 0.9), 0.7, 1e-7);
}

} // namespace
} // namespace velmorant::dsp
