#include "rack/clipper.h"

#include <cstring>

#include "dsp/clipper_curve.h"
#include "model/patch.h"

namespace velmorant::rack {

void ClipperModule::process(ui::ModuleData const& data, Frame& frame) {
    // Compared as bits: the same bits make the same curve.
    if (!has_curve_ || std::memcmp(settings_, data.params.data(), sizeof settings_) != 0) {
        std::memcpy(settings_, data.params.data(), sizeof settings_);
        curve_ = dsp::clipper_curve(data.params[0], data.params[1], data.params[2]);
        has_curve_ = true;
    }
    frame.left = dsp::clipper_eval(curve_, frame.left);
    if (frame.stereo) frame.right = dsp::clipper_eval(curve_, frame.right);
}

bool ClipperModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // The curve is a function of the sample alone once it follows the settings.
    if (!has_curve_ || std::memcmp(settings_, data.params.data(), sizeof settings_) != 0) return false;
    frame.left = dsp::clipper_eval(curve_, frame.left);
    if (frame.stereo) frame.right = dsp::clipper_eval(curve_, frame.right);
    return true;
}

} // namespace velmorant::rack
