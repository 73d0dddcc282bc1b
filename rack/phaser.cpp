/*
 * Runs one phaser per channel, with the mix taken through modulated() and the other two parameters
 * read as stored. process() handles moving audio, while rest_output() and rest() replace it once
 * both channels settle. Mono frames leave the right phaser untouched, so its state is out of date
 * until split() copies the left one over.
 */
#include "rack/phaser.h"

#include "model/patch.h"

namespace velmorant::rack {

namespace {
constexpr int kMix = 0;
constexpr int kDepth = 1;
constexpr int kFeedback = 2;
} // namespace

void PhaserModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    left.prepare(rate);
    right.prepare(rate);
}

void PhaserModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    left.clear();
    right.clear();
}

void PhaserModule::process(ui::ModuleData const& data, Frame& frame) {
    double const mix_percent = modulated(data, kMix);
    auto const depth = static_cast<double>(data.params[kDepth]);
    auto const feedback = static_cast<double>(data.params[kFeedback]);
    frame.left = left.process(frame.left, mix_percent, depth, feedback);
    if (frame.stereo) frame.right = right.process(frame.right, mix_percent, depth, feedback);
}

bool PhaserModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    double const mix_percent = modulated(data, kMix);
    auto const depth = static_cast<double>(data.params[kDepth]);
    auto const feedback = static_cast<double>(data.params[kFeedback]);
    // The outputs wait in locals because the frame must stay as it was when the right channel
    // refuses after the left one agreed.
    double y_left = 0.0, y_right = 0.0;
    if (!left.rests(frame.left, mix_percent, depth, feedback, y_left) ||
        (frame.stereo && !right.rests(frame.right, mix_percent, depth, feedback, y_right)))
        return false;
    frame.left = y_left;
    if (frame.stereo) frame.right = y_right;
    return true;
}

void PhaserModule::rest(ui::ModuleData const& data, Frame const& in, int samples) {
    double const mix_percent = modulated(data, kMix);
    auto const feedback = static_cast<double>(data.params[kFeedback]);
    left.rest(samples, mix_percent, feedback);
    if (in.stereo) right.rest(samples, mix_percent, feedback);
}

} // namespace velmorant::rack
