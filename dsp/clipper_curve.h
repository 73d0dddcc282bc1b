// The CLIPPER's transfer curve: input gain, an exponential knee that bends magnitudes above the
// knee start toward 1, and a hard output ceiling. Pure functions, shared with the editor's plots;
// safe on the audio thread.
#pragma once

namespace velmorant::dsp {

struct ClipperCurve {
    double gain = 1.0;    // linear input gain
    double ceiling = 1.0; // linear output ceiling
    double knee = 0.5;    // linear magnitude where the knee starts
};

// The curve from its three settings in dB, each clamped to its range: drive 0..40, ceiling
// -12..0, knee start -60..0.
ClipperCurve clipper_curve(double drive_db, double ceiling_db, double knee_db);

// One sample through the curve.
double clipper_eval(ClipperCurve const& curve, double x);

} // namespace velmorant::dsp
