/*
 * Runs each channel through its own delay stage with wet, time and feedback taken afresh from the
 * modulated record on every call. rest_output() derives the same three values and asks the stages
 * whether they would stay at rest with them, and rest() then advances the stages that process()
 * would have run.
 */
#include "rack/delay.h"

#include <algorithm>

#include "model/patch.h"

namespace velmorant::rack {

namespace {
constexpr int kWet = 0;
constexpr int kTime = 1;
constexpr int kFeedback = 2;
} // namespace

void DelayModule::prepare(ui::ModuleData const& /*data*/, double rate) {
    left.prepare(rate);
    right.prepare(rate);
}

void DelayModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    left.clear();
    right.clear();
}

void DelayModule::process(ui::ModuleData const& data, Frame& frame) {
    double const wet = std::clamp(modulated(data, kWet), 0.0, 100.0) / 100.0;
    double const time_ms = std::clamp(modulated(data, kTime), 0.2, 8.0);
    // The clamp follows the modulation, so routes cannot push the magnitude of the feedback to 1
    // or beyond.
    double const feedback = std::clamp(modulated(data, kFeedback), -0.95, 0.95);
    frame.left = left.process(frame.left, wet, time_ms, feedback);
    if (frame.stereo) frame.right = right.process(frame.right, wet, time_ms, feedback);
}

bool DelayModule::rest_output(ui::ModuleData const& data, Frame& frame) const {
    // These ranges must stay equal to those in process(), or the stages would be asked about
    // settings they are not run with.
    double const wet = std::clamp(modulated(data, kWet), 0.0, 100.0) / 100.0;
    double const time_ms = std::clamp(modulated(data, kTime), 0.2, 8.0);
    double const feedback = std::clamp(modulated(data, kFeedback), -0.95, 0.95);
    // Both channels are tested before the frame is written, so a refusal leaves it as it came.
    if (!left.rests(frame.left, wet, time_ms, feedback) ||
        (frame.stereo && !right.rests(frame.right, wet, time_ms, feedback)))
        return false;
    frame.left = 0.0;
    if (frame.stereo) frame.right = 0.0;
    return true;
}

void DelayModule::rest(ui::ModuleData const& /*data*/, Frame const& in, int samples) {
    left.rest(samples);
    if (in.stereo) right.rest(samples);
}

} // namespace velmorant::rack
