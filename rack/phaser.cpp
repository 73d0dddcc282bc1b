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

} // namespace velmorant::rack
