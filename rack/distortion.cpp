#include "rack/distortion.h"

#include <cmath>

#include "model/patch.h"

namespace velmorant::rack {

namespace {

constexpr int kDrive = 0;
constexpr int kMode = 1;

template <class T> void run(DistortionModule::Channels<T>& channels, double drive, Frame& frame) {
    frame.left = channels.left.process(frame.left, drive);
    if (frame.stereo) frame.right = channels.right.process(frame.right, drive);
}

} // namespace

void DistortionModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    saturator.left.prepare(0, rate);
    saturator.right.prepare(0, rate);
    tube.left.prepare(1, rate);
    tube.right.prepare(1, rate);
    clip.left.prepare(rate);
    clip.right.prepare(rate);
}

void DistortionModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    saturator.left.clear();
    saturator.right.clear();
    tube.left.clear();
    tube.right.clear();
    clip.left.clear();
    clip.right.clear();
}

void DistortionModule::split() {
    saturator.right = saturator.left;
    tube.right = tube.left;
    clip.right = clip.left;
}

void DistortionModule::process(ui::ModuleData const& data, Frame& frame) {
    // Rounded half away from zero: 0.5 already picks the tube curve, 1.5 the hard clip.
    double const mode = std::round(data.params[kMode]);
    double const drive = modulated(data, kDrive);
    if (mode < 1.0)
        run(saturator, drive, frame);
    else if (mode == 1.0)
        run(tube, drive, frame);
    else
        run(clip, drive, frame);
}

} // namespace velmorant::rack
