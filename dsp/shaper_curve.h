// The WAVESHAPER's transfer curve: a piecewise-linear map of the magnitude 0..1 through up to 8
// points, made odd-symmetric by restoring the input's sign. Pure functions, shared with the
// curve editor; safe on the audio thread.
#pragma once

namespace velmorant::dsp {

inline constexpr int kShaperPoints = 8;

// The curve's value at magnitude `magnitude` (clamped to 0..1) for `count` points of `xs`
// (non-decreasing) and `ys`; with fewer than two points the curve is the identity. `count` is
// limited to kShaperPoints.
double shaper_curve(float const* xs, float const* ys, int count, double magnitude);

// One sample: `mix` between the dry input (0) and the shaped one (1), unclamped.
double shaper_eval(float const* xs, float const* ys, int count, double mix, double x);

} // namespace velmorant::dsp
