/*
 * Holds three pairs of stages and sends each frame through the one pair that the stored mode
 * selects, at the modulated drive. The mode is read on every call, so it can change with no
 * prepare or reset in between; those two and split() therefore treat all three pairs. The pairs
 * not selected keep their state untouched until they are picked again. rest_output() makes the
 * same selection and asks only that pair.
 */
#include "rack/distortion.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/patch.h"

namespace velmorant::rack {

namespace {

constexpr int kDrive = 0;
constexpr int kMode = 1;

template <class T> void run(DistortionModule::Channels<T>& channels, double drive, Frame& frame) {
    frame.left = channels.left.process(frame.left, drive);
    if (frame.stereo) frame.right = channels.right.process(frame.right, drive);
}

// The same test as the SATURATOR module's: the fixed point the channel found for +0.0 at this drive.
bool rests(dsp::Saturator const& s, double x, double drive, double& y) {
    // The stored output holds for one drive alone, so a drive that differs in a single bit refuses
    // it.
    if (!s.resting || std::bit_cast<std::uint64_t>(x) != 0 ||
        std::bit_cast<std::uint64_t>(drive) != std::bit_cast<std::uint64_t>(s.rest_drive))
        return false;
    y = s.rest_output;
    return true;
}

bool rests(dsp::ColourClip const& c, double x, double drive, double& y) {
    return c.rests(x, drive, y);
}

template <class T> bool rest_run(DistortionModule::Channels<T> const& channels, double drive, Frame& frame) {
    // The results wait in locals because the right channel may still refuse after the left has
    // agreed, and the frame must then be unchanged.
    double y_left = 0.0, y_right = 0.0;
    if (!rests(channels.left, frame.left, drive, y_left) ||
        (frame.stereo && !rests(channels.right, frame.right, drive, y_right)))
        return false;
    frame.left = y_left;
    if (frame.stereo) frame.right = y_right;
    return true;
}

} // namespace

void DistortionModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    // The saturator and tube pairs are set up alike except for this first argument, 0 here and 1
    // for the tube.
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
    // In mono only the left stages run, so the right ones hold old state; the copy lets both
    // channels continue from the same point.
    saturator.right = saturator.left;
    tube.right = tube.left;
    clip.right = clip.left;
}

void DistortionModule::process(ui::ModuleData const& data, Frame& frame) {
    // Rounded half away from zero: 0.5 already picks the tube curve, 1.5 the hard clip.
    double const mode = std::round(data.params[kMode]);
    double const drive = modulated(data, kDrive);
    // Every value lands on a pair, even outside 0 to 2: -3 runs the saturator and 7 the clip.
    if (mode < 1.0)
        run(saturator, drive, frame);
    else if (mode == 1.0)
        run(tube, drive, frame);
    else
        run(clip, drive, frame);
}

bool DistortionModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // Must round and branch as process() does, or the answer would come from a pair that is not
    // running.
    double const mode = std::round(data.params[kMode]);
    double const drive = modulated(data, kDrive);
    if (mode < 1.0) return rest_run(saturator, drive, frame);
    if (mode == 1.0) return rest_run(tube, drive, frame);
    return rest_run(clip, drive, frame);
}

} // namespace velmorant::rack
