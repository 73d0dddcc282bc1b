#include "dsp/colour_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmorant::dsp {

namespace {
constexpr double kSilentDrive = 1e-7;
} // namespace

void ColourClip::prepare(double rate) {
    // Also catches a NaN rate.
    double const r = rate > 1000.0 ? rate : 1000.0;
    drive_coef = 1.0 - std::exp(-1.0 / (0.004 * r));
    cached_gain = 1.0;
    clear();
}

void ColourClip::clear() {
    drive = 0.0;
    cached_drive = -1.0;
}

double ColourClip::process(double x, double drive_percent) {
    double const target = std::clamp(drive_percent / 100.0, 0.0, 1.0);
    drive += (target - drive) * drive_coef;
    if (target == 0.0 && drive < kSilentDrive) {
        drive = 0.0;
        if (cached_drive != 0.0) {
            cached_drive = 0.0;
            cached_gain = 1.0;
        }
        return x;
    }
    if (drive != cached_drive) {
        cached_drive = drive;
        cached_gain = std::exp2(8.0 * drive);
    }
    if (drive == 0.0) return x;
    // Dividing by 1 - 0.75 s lifts the clip gain to 1024x at full drive.
    double const clipped = std::clamp(cached_gain * x / (1.0 - 0.75 * drive), -1.0, 1.0);
    return x + (clipped - x) * drive;
}

bool ColourClip::rests(double x, double drive_percent, double& y) const {
    // A step on a copy, compared as bits: a state one sample leaves as it was is a fixed point.
    ColourClip next = *this;
    y = next.process(x, drive_percent);
    return std::memcmp(&next, this, sizeof next) == 0;
}

} // namespace velmorant::dsp
