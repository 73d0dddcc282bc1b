/*
 * Computes a distortion transfer curve and plots it as a polyline. distortion_curve picks the
 * shape from the stored mode, distortion_output gives one output value, and paint samples that
 * across the input span. The hash covers the two parameters paint reads, so another parameter that
 * alters the picture must be hashed too.
 */
#include "pages/rack/distortion_plot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pages/rack/card_graph.h"
#include "pages/rack/module_of.h"

namespace velmorant::ui {
namespace {

constexpr int kDrive = 0;
constexpr int kMode = 1;
// The saturator's bias: its curve leans, and subtracting tanh of the bias keeps 0 at 0.
constexpr double kBias = 0.18;
constexpr double kInputSpan = 1.2; // the plot shows inputs -1.2..1.2

} // namespace

DistortionCurve distortion_curve(double mode) {
    if (!(mode >= 0.0)) return DistortionCurve::saturator; // below 0, and NaN
    if (mode > 2.0) return DistortionCurve::hard_clip;
    // Halves round up: 0.5 gives the tube and 1.5 the hard clip. The checks above leave only 0..2
    // for the cast.
    return static_cast<DistortionCurve>(std::lround(mode));
}

double distortion_output(DistortionCurve curve, double drive, double u) {
    // Finiteness is tested first because clamp would pass NaN through; a non-finite drive gives h
    // = 0, the identity.
    double const h = std::isfinite(drive) ? std::clamp(drive / 100.0, 0.0, 1.0) : 0.0;
    double shaped = u;
    switch (curve) {
    case DistortionCurve::saturator:
        shaped = std::tanh(std::exp2(6.0 * h) * u + kBias) - std::tanh(kBias);
        break;
    case DistortionCurve::tube:
        // The factors pi / 2 inside and 2 / pi outside cancel for small inputs, leaving a slope
        // equal to the gain and an output within -1..1.
        shaped = 2.0 / std::numbers::pi * std::atan(std::exp2(4.0 * h) * u * std::numbers::pi / 2.0);
        break;
    case DistortionCurve::hard_clip:
        // The divisor falls only to 0.25, so full drive has a gain of 256 / 0.25 = 1024.
        shaped = std::clamp(std::exp2(8.0 * h) * u / (1.0 - 0.75 * h), -1.0, 1.0);
        break;
    }
    return h * shaped + (1.0 - h) * u;
}

void DistortionPlot::paint(Painter const& painter) {
    ModuleData const* const module = open_card_graph(painter, model, module_id, rect);
    if (!module) return;
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    auto const [x, y, w, h] = rect;

    double const cx = x + w / 2.0;
    double const cy = y + h / 2.0;
    // Half the side of a square plot, taken from the width alone; the grid lines stand 0.6 apart
    // in signal units.
    double const f = w / 2.0 - 10.0;
    for (int j = -2; j <= 2; ++j) {
        Color const& colour = j == 0 ? theme.text_faint : theme.line;
        double const at = j * f / 2.0;
        Point const vertical[2] = {{cx + at, cy - f}, {cx + at, cy + f}};
        Point const horizontal[2] = {{cx - f, cy + at}, {cx + f, cy + at}};
        out.polyline(vertical, 2, colour, 1.0);
        out.polyline(horizontal, 2, colour, 1.0);
    }

    TextStyle const label = bold_text(8.0, theme.text_dim);
    out.text(x + 5.0, y + 9.0, "OUT", label);
    out.text(x + w - 16.0, y + h - 2.0, "IN", label);

    double const drive = module->params[kDrive];
    DistortionCurve const curve = distortion_curve(module->params[kMode]);
    std::array<Point, kDistortionCurvePoints> points;
    for (int j = 0; j < kDistortionCurvePoints; ++j) {
        // With 513 points, j = 256 lands exactly on u = 0 and the ends on -1.2 and 1.2.
        double const u = (2.0 * j / (kDistortionCurvePoints - 1) - 1.0) * kInputSpan;
        double const v = distortion_output(curve, drive, u);
        points[static_cast<std::size_t>(j)] = {cx + u * f / kInputSpan, cy - v * f / kInputSpan};
    }
    out.polyline(points.data(), points.size(), theme.primary, 1.6);
}

void DistortionPlot::hash(Hash& h) const {
    ModuleData const* const module = module_of(model, module_id);
    if (!module) return;
    hash_param(h, *module, kDrive);
    hash_param(h, *module, kMode);
}

} // namespace velmorant::ui
