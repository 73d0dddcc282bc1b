/*
 * Clips a frame in place, the left channel on every call and the right one only in stereo, both at
 * a single drive value read once per call.
 */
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
    // A mono frame does not advance the right clip's state.
    if (frame.stereo) frame.right = right.process(frame.right, drive);
}

bool HardClipModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    double const drive = modulated(data, kDrive);
    double y_left = 0.0, y_right = 0.0;
    // Results wait in locals until both channels agree: if left rests but right does not,
    // frame.left still holds its input.
    if (!left.rests(frame.left, drive, y_left) || (frame.stereo && !right.rests(frame.right, drive, y_right)))
        return false;
    frame.left = y_left;
    if (frame.stereo) frame.right = y_right;
    return true;
}

} // namespace velmorant::rack
