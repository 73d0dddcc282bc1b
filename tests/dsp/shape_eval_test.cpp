/*
 * Checks shape_eval, which finds the segment of a point list that holds x and shapes the way
 * between its two ends. One test runs a single rising segment through the segment kinds and curve
 * signs. The other covers missing points, positions outside the points, NaN, ys out of range and a
 * vertical step.
 */
#include "dsp/shape_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmorant::dsp {
namespace {

// A rise from 0.2 to 0.8 over the whole width, its one segment of the given kind and curve.
std::vector<ShapePt> rise(int kind, float curve) {
    // A segment takes its kind and curve from its left point, so those of the last point play no
    // part here.
    return {{0.0f, 0.2f, curve, kind}, {1.0f, 0.8f, 0.0f, 1}};
}

// Values worked out by hand from each segment's shaping of t; y = 0.2 + 0.6 x shaped t.
TEST(ShapeEval, EverySegmentKindAndCurveSign) {
    struct Case {
        const char* name;
        int kind;
        float curve;
        double x;
        double shaped_t;
    };
    // A partial curve blends the straight line with the full bend: at t = 0.5 the full late bend
    // is 0.5^4 = 0.0625, and half of it gives (0.5 + 0.0625) / 2 = 0.28125. Stairs take floor(t *
    // levels) / (levels - 1): nine levels at 0.3 give 2 / 8 = 0.25. At t = 1 that step number must
    // be capped, or it would be one too high.
    Case const cases[] = {
        {"curve flat", kSegmentCurve, 0.0f, 0.25, 0.25},
        {"curve late", kSegmentCurve, 1.0f, 0.5, 0.0625},
        {"curve late, half", kSegmentCurve, 0.5f, 0.5, 0.28125},
        {"curve early", kSegmentCurve, -1.0f, 0.5, 0.9375},
        {"curve early, half", kSegmentCurve, -0.5f, 0.5, 0.71875},
        {"curve beyond 1 acts as 1", kSegmentCurve, 3.0f, 0.5, 0.0625},
        {"kind above 4 is a curve", 9, -1.0f, 0.5, 0.9375},
        {"linear ignores the curve", kSegmentLinear, 1.0f, 0.25, 0.25},
        {"s-curve smoothstep", kSegmentSCurve, 1.0f, 0.25, 0.15625},
        {"s-curve flat", kSegmentSCurve, 0.0f, 0.25, 0.25},
        {"s-curve inverse", kSegmentSCurve, -1.0f, 0.25, 0.32635182233306964},
        {"s-curve inverse, middle", kSegmentSCurve, -1.0f, 0.5, 0.5},
        {"hold before the end", kSegmentHold, 0.0f, 0.999, 0.0},
        {"hold at the end", kSegmentHold, 0.0f, 1.0, 1.0},
        {"stairs, two levels", kSegmentStairs, -1.0f, 0.49, 0.0},
        {"stairs, two levels, upper", kSegmentStairs, -1.0f, 0.5, 1.0},
        {"stairs, nine levels", kSegmentStairs, 0.0f, 0.3, 0.25},
        {"stairs, sixteen levels", kSegmentStairs, 1.0f, 0.5, 8.0 / 15.0},
        {"stairs, top level", kSegmentStairs, 1.0f, 1.0, 1.0},
    };
    for (Case const& c : cases) {
        std::vector<ShapePt> const points = rise(c.kind, c.curve);
        EXPECT_NEAR(shape_eval(points.data(), 2, c.x), 0.2 + 0.6 * c.shaped_t, 1e-6) << c.name;
    }
}

TEST(ShapeEval, EdgesOfTheShape) {
    std::vector<ShapePt> const three = {
        {0.2f, 0.5f, 0.0f, kSegmentHold}, {0.6f, 0.9f, 0.0f, kSegmentLinear}, {0.8f, 0.1f, 0.0f, 1}};
    EXPECT_EQ(shape_eval(three.data(), 0, 0.5), 0.0) << "no points";
    EXPECT_EQ(shape_eval(nullptr, 3, 0.5), 0.0) << "no points";
    for (double x : {-1.0, 0.0, 0.3, 1.0, 2.0})
        EXPECT_FLOAT_EQ(shape_eval(three.data(), 1, x), 0.5f) << "one point, x " << x;
    EXPECT_FLOAT_EQ(shape_eval(three.data(), 3, 0.1), 0.5f) << "before the first point";
    EXPECT_FLOAT_EQ(shape_eval(three.data(), 3, 0.4), 0.5f) << "the first segment holds";
    // Halfway from 0.9 down to 0.1.
    EXPECT_NEAR(shape_eval(three.data(), 3, 0.7), 0.5, 1e-6) << "the second is linear";
    EXPECT_FLOAT_EQ(shape_eval(three.data(), 3, 0.9), 0.1f) << "after the last point";
    // Position 0 lies before the first point at 0.2, so that point's y is returned.
    EXPECT_FLOAT_EQ(shape_eval(three.data(), 3, std::nan("")), 0.5f) << "NaN reads as 0";

    // Out-of-range ys are clamped; a vertical step does not divide by zero.
    std::vector<ShapePt> const wild = {
        {0.0f, -0.5f, 0.0f, 1}, {0.5f, 0.3f, 0.0f, 1}, {0.5f, 1.7f, 0.0f, 1}, {1.0f, 1.7f, 0.0f, 1}};
    EXPECT_EQ(shape_eval(wild.data(), 4, 0.0), 0.0);
    // Two points share x = 0.5, and the lower, earlier one gives the value.
    EXPECT_NEAR(shape_eval(wild.data(), 4, 0.5), 0.3, 1e-6);
    // Both ends of this segment are 1.7, so the result is the clamp's upper limit.
    EXPECT_EQ(shape_eval(wild.data(), 4, 0.75), 1.0);
    EXPECT_EQ(shape_eval(wild.data(), 4, 1.0), 1.0);
}

} // namespace
} // namespace velmorant::dsp
