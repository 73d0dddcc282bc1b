/*
 * Maps a sample's magnitude through straight segments, then restores its sign and mixes it with
 * the dry input.
 */
#include "dsp/shaper_curve.h"

#include <algorithm>
#include <cmath>

namespace velmorant::dsp {

double shaper_curve(ShaperData const& curve, double magnitude) {
    double const d = std::min(std::abs(magnitude), 1.0);
    int const n = std::min(curve.count, kShaperPoints);
    // Even the identity is limited to 1 by the line above.
    if (n <= 1) return d;
    auto const x_at = [&curve](int k) { return double{curve.x[static_cast<std::size_t>(k)]}; };
    auto const y_at = [&curve](int k) { return double{curve.y[static_cast<std::size_t>(k)]}; };
    // The first segment whose end reaches d; past the last point, the last segment.
    int i = 0;
    while (i < n - 2 && d > x_at(i + 1)) ++i;
    double const width = x_at(i + 1) - x_at(i);
    // Two points at the same x would otherwise divide by zero.
    if (width == 0.0) return y_at(i);
    double const t = (d - x_at(i)) / width;
    // Before the first point its height holds, not an extended slope.
    if (t < 0.0) return y_at(i);
    if (t > 1.0) return y_at(i + 1);
    return y_at(i) + (y_at(i + 1) - y_at(i)) * t;
}

double shaper_eval(ShaperData const& curve, double mix, double x) {
    double const shaped = shaper_curve(curve, x);
    // The dry part keeps its full size: x = -2 at mix 0.5 with a shaped value of 0.8 gives -0.4 -
    // 1.0 = -1.4.
    return mix * (x < 0.0 ? -shaped : shaped) + (1.0 - mix) * x;
}

} // namespace velmorant::dsp
