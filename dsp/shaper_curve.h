// The WAVESHAPER's transfer curve: a piecewise-linear map of the magnitude 0..1 through up to 8
// points, made odd-symmetric by restoring the input's sign. Pure functions, shared with the
// curve editor; safe on the audio thread.
#pragma once

#include "model/records.h"

namespace velmorant::dsp {

// The curve's value at `magnitude` (its absolute value, at most 1). With fewer than two points
// the curve is the identity; a count beyond the point arrays reads the points there are.
double shaper_curve(ShaperData const& curve, double magnitude);

// One sample: `mix` between the dry input (0) and the shaped one (1), unclamped.
double shaper_eval(ShaperData const& curve, double mix, double x);

} // namespace velmorant::dsp
