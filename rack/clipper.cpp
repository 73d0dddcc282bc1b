#include "rack/clipper.h"

#include "dsp/clipper_curve.h"
#include "model/patch.h"

namespace velmorant::rack {

void ClipperModule::process(ui::ModuleData const& data, Frame& frame) {
    dsp::ClipperCurve const curve = dsp::clipper_curve(data.params[0], data.params[1], data.params[2]);
    frame.left = dsp::clipper_eval(curve, frame.left);
    if (frame.stereo) frame.right = dsp::clipper_eval(curve, frame.right);
}

} // namespace velmorant::rack
