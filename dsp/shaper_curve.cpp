#include "dsp/shaper_curve.h"

#include <algorithm>
#include <cmath>

namespace velmorant::dsp {

double shaper_curve(float const* xs, float const* ys, int count, double magnitude) {
    double const d = std::min(std::abs(magnitude), 1.0);
    int const n = std::min(count, kShaperPoints);
    if (n <= 1) return d;
    auto const x_at = [xs](int k) { return double{xs[k]}; };
    auto const y_at = [ys](int k) { return double{ys[k]}; };
    int i = 0;
    while (i < n - 2 && d > x_at(i + 1)) ++i;
    double const width = x_at(i + 1) - x_at(i);
    if (width == 0.0) return y_at(i);
    double const t = (d - x_at(i)) / width;
    if (t < 0.0) return y_at(i);
    if (t > 1.0) return y_at(i + 1);
    return y_at(i) + (y_at(i + 1) - y_at(i)) * t;
}

double shaper_eval(float const* xs, float const* ys, int count, double mix, double x) {
    double const curve = shaper_curve(xs, ys, count, x);
    return mix * (x < 0.0 ? -curve : curve) + (1.0 - mix) * x;
}

} // namespace velmorant::dsp
