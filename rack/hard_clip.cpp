#include "rack/hard_clip.h"

#include "model/patch.h"

namespace velmorant::rack {

namespace {
constexpr int kDrive = 0;
} // namespace

void HardClipModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    left.prepare(rate);
    right.prepare(rate);
}

void HardClipModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    left.clear();
    right.clear();
}

void HardClipModule::process(ui::ModuleData const& data, Frame& frame) {
    double const drive = modulated(data, kDrive);
    frame.left = left.process(frame.left, drive);
    if (frame.stereo) frame.right = right.process(frame.right, drive);
}

} // namespace velmorant::rack
