/*
 * Evaluates a shape by finding the segment that holds x, turning x into a 0..1 position within it,
 * bending that position by the segment's kind and blending the two end heights with the result.
 * Outside the points the nearest end's height holds.
 */
#include "dsp/shape_eval.h"

#include <algorithm>
#include <cmath>

namespace velmorant::dsp {

namespace {

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Bends t towards the segment's end (c > 0) or its start (c < 0).
double curve(double t, double c) {
    // At c = 1 this is t to the fourth, so t = 0.5 gives 0.0625; the negative side mirrors it to
    // 0.9375.
    if (c > 0.0) return t + c * (t * t * t * t - t);
    if (c < 0.0) {
        double const u = 1.0 - t;
        return t + -c * (1.0 - u * u * u * u - t);
    }
    return t;
}

// Towards the smoothstep (c > 0) or its inverse (c < 0).
double s_curve(double t, double c) {
    if (c >= 0.0) return t + c * (3.0 * t * t - 2.0 * t * t * t - t);
    // Closed-form inverse of the smoothstep; t must stay within 0..1 for the arcsine.
    double const inverse = 0.5 - std::sin(std::asin(1.0 - 2.0 * t) / 3.0);
    return t + -c * (inverse - t);
}

// 2 to 16 equal steps.
double stairs(double t, double c) {
    long const levels = std::lround(7.0 * (c + 1.0)) + 2;
    double const n = static_cast<double>(levels);
    // Without the minimum, t = 1 would land one step above the top.
    return std::min(std::floor(n * t), n - 1.0) / (n - 1.0);
}

double shaped(double t, int kind, double c) {
    switch (kind) {
    case kSegmentLinear:
        return t;
    case kSegmentSCurve:
        return s_curve(t, c);
    case kSegmentHold:
        return t >= 1.0 ? 1.0 : 0.0;
    case kSegmentStairs:
        return stairs(t, c);
    default:
        return curve(t, c);
    }
}

} // namespace

double shape_eval(ShapePt const* points, int count, double x) {
    if (count <= 0 || points == nullptr) return 0.0;
    double const at = std::isnan(x) ? 0.0 : clamp01(x);
    if (at <= double{points[0].x}) return clamp01(double{points[0].y});
    // Stops at the first point at or beyond x, so of several points sharing that x the earliest
    // gives the height.
    int k = 1;
    while (k < count && !(at <= double{points[k].x})) ++k;
    if (k == count) return clamp01(double{points[count - 1].y});

    ShapePt const& from = points[k - 1];
    ShapePt const& to = points[k];
    double const width = std::max(1e-7, double{to.x} - double{from.x});
    double const t = clamp01((at - double{from.x}) / width);
    double const c = std::isnan(from.curve) ? 0.0 : std::clamp(double{from.curve}, -1.0, 1.0);
    double const y0 = double{from.y};
    return clamp01(y0 + (double{to.y} - y0) * shaped(t, from.kind, c));
}

} // namespace velmorant::dsp
