// The value of a drawn shape (modulator envelopes, loops, macros and the pitch block): points
// joined by shaped segments. Pure function, shared with the envelope editor; safe on the audio
// thread.
#pragma once

#include "model/records.h"

namespace velmorant::dsp {

// Segment kinds of a point (the point editor's names).
inline constexpr int kSegmentCurve = 0;  // "CURVE", also every kind above 4
inline constexpr int kSegmentLinear = 1; // "LINEAR"
inline constexpr int kSegmentSCurve = 2; // "S-CURVE"
inline constexpr int kSegmentHold = 3;   // "HOLD"
inline constexpr int kSegmentStairs = 4; // "STAIRS"

// The shape's value 0..1 at `x` (clamped to 0..1) over the first `count` points; 0 without points.
// The segment from point k-1 to point k takes its kind and curve (-1..1) from point k-1.
double shape_eval(ShapePt const* points, int count, double x);

} // namespace velmorant::dsp
