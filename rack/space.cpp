/*
 * Passes frames through one stereo reverb in single precision, feeding a mono sample to both
 * sides. Record edits reach it only through its targets, so process() never reads the record.
 */
#include "rack/space.h"

#include "model/patch.h"

namespace velmorant::rack {

namespace {

// The order is that of the Targets fields, not of the parameters: parameter 0 goes fifth.
dsp::SpaceReverb::Targets targets_of(ui::ModuleData const& data) {
    return {data.params[1], data.params[2], data.params[3], data.params[4], data.params[0], data.params[5]};
}

} // namespace

void SpaceModule::prepare(ui::ModuleData const& data, double rate) {
    reverb.targets = targets_of(data);
    reverb.prepare(rate);
}

void SpaceModule::reset(ui::ModuleData const& data, double rate) {
    prepare(data, rate);
}

void SpaceModule::changed(ui::ModuleData const& /*old*/, ui::ModuleData const& now, double /*rate*/) {
    reverb.targets = targets_of(now);
}

void SpaceModule::process(ui::ModuleData const& /*data*/, Frame& frame) {
    auto left = static_cast<float>(frame.left);
    auto right = static_cast<float>(frame.stereo ? frame.right : frame.left);
    reverb.process(left, right);
    frame.left = static_cast<double>(left);
    frame.right = static_cast<double>(right);
    frame.stereo = true;
}

bool SpaceModule::rest_output(ui::ModuleData const& /*data*/, Frame& frame) const {
    // The same narrowing as in process(), so the reverb judges the values it would really receive;
    // an input of 1e-60 becomes 0.0f here.
    auto const left = static_cast<float>(frame.left);
    auto const right = static_cast<float>(frame.stereo ? frame.right : frame.left);
    if (!reverb.rests(left, right)) return false;
    frame.left = 0.0;
    frame.right = 0.0;
    frame.stereo = true;
    return true;
}

void SpaceModule::rest(ui::ModuleData const& /*data*/, Frame const& /*in*/, int samples) {
    reverb.rest(samples);
}

} // namespace velmorant::rack
