#include "dsp/saturation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace velmorant::dsp {

namespace {

constexpr double kSilentDrive = 1e-7;
constexpr int kOversample = 4;
constexpr double kInputLimit = 64.0; // keeps the shaping gain from overflowing on loud input
// tanh(0.18): the saturator curve is biased for even harmonics; this keeps silence at 0.
constexpr double kBiasOffset = 0.1780808681173302;
constexpr double kBias = 0.18;
// Memories below this (-600 dBFS) are flushed to +0.0. Unflushed, the 18 Hz DC blocker's tail takes
// about six seconds to decay through the whole range of doubles before the state stops moving, and
// all that time the modules after it and the master stage work on a signal no output can carry.
constexpr double kFlush = 1e-30;

double flushed(double v) {
    return std::abs(v) < kFlush ? 0.0 : v;
}

// tanh(kBias) from the library at run time, as step() computes it: a value the compiler folds may
// round differently.
[[gnu::noipa]] double library_tanh(double x) {
    return std::tanh(x);
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

void Saturator::prepare(std::int32_t curve_mode, double rate) {
    // Also catches a NaN rate.
    double const r = rate > 1000.0 ? rate : 1000.0;
    double const oversampled = kOversample * r;
    mode = curve_mode;
    drive_coef = 1.0 - std::exp(-1.0 / (0.004 * r));
    highpass_coef = std::exp(-2.0 * std::numbers::pi * 120.0 / oversampled);
    lowpass_coef = 1.0 - std::exp(-2.0 * std::numbers::pi * std::min(0.2 * r, 6500.0) / oversampled);
    dc_coef = std::exp(-2.0 * std::numbers::pi * 18.0 / r);
    bias_tanh = library_tanh(kBias);
    clear();
}

void Saturator::clear() {
    drive = 0.0;
    cached_drive = -1.0;
    previous_input = 0.0;
    highpass_out = 0.0;
    highpass_in = 0.0;
    lowpass1 = 0.0;
    lowpass2 = 0.0;
    dc_out = 0.0;
    dc_in = 0.0;
    resting = false;
}

bool Saturator::same_state(Saturator const& o) const {
    return same_bits(drive, o.drive) && same_bits(cached_drive, o.cached_drive) &&
           same_bits(cached_gain, o.cached_gain) && same_bits(previous_input, o.previous_input) &&
           same_bits(highpass_out, o.highpass_out) && same_bits(highpass_in, o.highpass_in) &&
           same_bits(lowpass1, o.lowpass1) && same_bits(lowpass2, o.lowpass2) &&
           same_bits(dc_out, o.dc_out) && same_bits(dc_in, o.dc_in);
}

double Saturator::process(double x, double drive_percent) {
    bool const quiet = same_bits(x, 0.0);
    if (resting) {
        if (quiet && same_bits(drive_percent, rest_drive)) return rest_output;
        resting = false;
    }
    if (!quiet) return step(x, drive_percent);
    Saturator const before = *this;
    double const y = step(x, drive_percent);
    if (same_state(before)) {
        resting = true;
        rest_drive = drive_percent;
        rest_output = y;
    }
    return y;
}

double Saturator::step(double x, double drive_percent) {
    double const target = std::clamp(drive_percent / 100.0, 0.0, 1.0);
    if (target == 0.0 && drive < kSilentDrive) {
        // Fully dry: stay bit-exact and start clean when the drive comes back.
        clear();
        return x;
    }
    drive += (target - drive) * drive_coef;
    if (drive != cached_drive) {
        cached_drive = drive;
        cached_gain = std::exp2((mode == 0 ? 6.0 : 4.0) * drive);
    }

    double const clamped = std::clamp(x, -kInputLimit, kInputLimit);
    double const step = (clamped - previous_input) / kOversample;
    double sub_in = highpass_in;
    double high = highpass_out;
    double o = lowpass1;
    double q = lowpass2;
    for (int j = 1; j <= kOversample; ++j) {
        double const u = j == kOversample ? clamped : previous_input + step * j;
        double v;
        if (mode == 0) {
            high = highpass_coef * (high + u - sub_in);
            sub_in = u;
            // A signal too small to move the bias leaves tanh's argument at exactly kBias.
            double const shaped = cached_gain * high + kBias;
            v = (shaped == kBias ? bias_tanh : std::tanh(shaped)) - kBiasOffset;
        } else {
            v = (2.0 / std::numbers::pi) * std::atan((std::numbers::pi / 2.0) * cached_gain * u);
        }
        o += (v - o) * lowpass_coef;
        q += (o - q) * lowpass_coef;
    }
    double const y = flushed(dc_coef * dc_out + (q - dc_in));

    previous_input = clamped;
    highpass_in = clamped;
    highpass_out = flushed(high);
    lowpass1 = o;
    lowpass2 = q;
    dc_out = y;
    dc_in = q;

    if (drive < kSilentDrive) return x;
    return (1.0 - drive) * x + drive * y;
}

} // namespace velmorant::dsp
