#include "rack/waveshaper.h"

#include "dsp/shaper_curve.h"
#include "model/patch.h"

namespace velmorant::rack {

void ShaperModule::process(ui::ModuleData const& data, Frame& frame) {
    // DRY / WET is used as stored, without clamping.
    double const dry_wet = data.params[0];
    frame.left = dsp::shaper_eval(data.shaper, dry_wet, frame.left);
    if (frame.stereo) frame.right = dsp::shaper_eval(data.shaper, dry_wet, frame.right);
}

bool ShaperModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // No state: the same sample in gives the same sample out.
    double const dry_wet = data.params[0];
    frame.left = dsp::shaper_eval(data.shaper, dry_wet, frame.left);
    if (frame.stereo) frame.right = dsp::shaper_eval(data.shaper, dry_wet, frame.right);
    return true;
}

} // namespace velmorant::rack
