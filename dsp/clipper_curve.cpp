/*
 * Settings in dB become linear factors once in clipper_curve, so clipper_eval needs no dB
 * conversion per sample.
 */
#include "dsp/clipper_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmorant::dsp {

namespace {

constexpr double kKneeRate = 0.956;

double db_to_gain(double db) {
    return std::exp(db * (std::numbers::ln10 / 20.0));
}

} // namespace

ClipperCurve clipper_curve(double drive_db, double ceiling_db, double knee_db) {
    return {db_to_gain(std::clamp(drive_db, 0.0, 40.0)), db_to_gain(std::clamp(ceiling_db, -12.0, 0.0)),
            db_to_gain(std::clamp(knee_db, -60.0, 0.0))};
}

double clipper_eval(ClipperCurve const& curve, double x) {
    double const driven = x * curve.gain;
    double a = std::abs(driven);
    if (a > curve.knee) {
        // Dividing the exponential by kKneeRate makes the slope 1 at the knee start, so the bend
        // joins the straight part without a corner.
        double const room = 1.0 - curve.knee;
        // A 0 dB knee leaves no room: the knee term's limit is 0 and every magnitude above 1 is 1.
        a = room > 0.0
                ? curve.knee + room * (1.0 - std::exp(-kKneeRate * (a - curve.knee) / room)) / kKneeRate
                : curve.knee;
    }
    // With knee 0.5 the bent magnitude tends to 0.5 + 0.5 / 0.956, about 1.023, so even a 0 dB
    // ceiling is needed to hold the output at 1.
    double const out = std::min(curve.ceiling, a);
    return driven < 0.0 ? -out : out;
}

} // namespace velmorant::dsp
