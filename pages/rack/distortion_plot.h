// The DISTORTION card's graph: the transfer curve of the module's current drive and mode, input
// across, output up, over a 4 x 4 grid. Reads the module by stable id on every paint and hash;
// draws nothing once the module is gone. Editor thread only.
#pragma once

#include <array>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr int kDistortionCurvePoints = 513;

enum class DistortionCurve { saturator = 0, tube = 1, hard_clip = 2 };

// The curve a MODE value draws: below 0 the saturator, above 2 the hard clip, else MODE rounded.
DistortionCurve distortion_curve(double mode);

// The curve's output for input u at DRIVE 0..100 (clamped): a blend from the identity at 0 to the
// full shaper at 100.
double distortion_output(DistortionCurve curve, double drive, double u);

class DistortionPlot : public Component {
public:
    DistortionPlot(EditorModel& editor, int module) : model(editor), module_id(module) {}

    void paint(Painter const& painter) override;
    // DRIVE and MODE as stored.
    void hash(Hash& h) const override;

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
