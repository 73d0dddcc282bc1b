/*
 * Follows a key signal to open and close a gain, and applies that gain to the audio. detect() must
 * run before process() for each sample, because process() only multiplies by the gain detect()
 * left behind. When a display is attached, the two also gather peaks, key range and mean gain over
 * a short window, which process() publishes as one ring entry. detect_rests() and rest_run() cover
 * stretches where the detector no longer moves.
 */
#include "rack/tail_gate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "model/patch.h"

namespace velmorant::rack {

namespace {

constexpr int kThreshold = 0;
constexpr int kAttack = 1;
constexpr int kHold = 2;
constexpr int kRelease = 3;
// About -6 dB: once open, the gate closes only well below where it opened.
constexpr double kCloseRatio = 0.5011872;

double param(ui::ModuleData const& data, int index, double lo, double hi) {
    return std::clamp(static_cast<double>(data.params[static_cast<std::size_t>(index)]), lo, hi);
}

} // namespace

// Turns times into per-sample steps. At 48 kHz a 1 ms attack gives a step of 1/48 and a 500 ms
// hold gives 24000 samples. The lower limits on attack and release keep the divisors above zero
// for a positive rate.
void GateModule::configure(ui::ModuleData const& data, double rate) {
    // No rate floor: the gate's times are counted in samples of the real rate.
    double const per_ms = rate / 1000.0;
    threshold = std::pow(10.0, param(data, kThreshold, -90.0, -6.0) / 20.0);
    attack_step = 1.0 / (param(data, kAttack, 0.1, 30.0) * per_ms);
    release_step = 1.0 / (param(data, kRelease, 5.0, 1000.0) * per_ms);
    hold_samples = static_cast<std::int32_t>(param(data, kHold, 0.0, 500.0) * per_ms);
    // A 10 ms time constant: at 48 kHz the envelope falls to about 37% in 480 samples.
    envelope_decay = std::exp(-1.0 / (0.01 * rate));
    depth_slew = 1.0 / (0.005 * rate);
    display_entry_samples = std::max(1, static_cast<std::int32_t>(0.005 * rate));
    depth_target = data.enabled ? 1.0 : 0.0;
}

void GateModule::prepare(ui::ModuleData const& data, double rate) {
    configure(data, rate);
}

// The detector is left alone so that a changed setting takes effect without a click.
void GateModule::changed(ui::ModuleData const& /*old*/, ui::ModuleData const& now, double rate) {
    configure(now, rate);
}

// Starting with depth 0 and gain 1 lets audio pass unchanged at first; the gating then fades in
// over 5 ms instead of cutting at once.
void GateModule::reset(ui::ModuleData const& /*data*/, double /*rate*/) {
    hold_counter = 0;
    open = false;
    gain = 1.0;
    envelope = 0.0;
    ramp = 0.0;
    depth = 0.0;
    start_display_window();
}

// Starting the key range at 0 means it always includes 0: a key between 0.2 and 0.5 is shown as 0
// to 0.5.
void GateModule::start_display_window() {
    key_min = 0.0;
    key_max = 0.0;
    input_peak = 0.0;
    output_peak = 0.0;
    gain_sum = 0.0;
    display_counter = 0;
}

void GateModule::detect(double key) {
    double const level = std::abs(key);
    envelope = std::max(envelope_decay * envelope, level);
    // With a threshold of 0.1 an open gate stays open down to about 0.05, so a key hovering near
    // 0.1 doesn't make it chatter.
    double const limit = open ? threshold * kCloseRatio : threshold;
    if (envelope >= limit) {
        hold_counter = hold_samples;
        open = true;
        ramp += attack_step;
    } else if (hold_counter > 0) {
        --hold_counter;
        // An open gate keeps rising during the hold, so a key shorter than the attack can still
        // open it further.
        ramp += open ? attack_step : -release_step;
    } else {
        open = false;
        ramp -= release_step;
    }
    ramp = std::clamp(ramp, 0.0, 1.0);
    // Smoothstep rounds both ends of the linear ramp: 0.25 becomes 0.15625, while 0, 0.5 and 1
    // stay put.
    double const smooth = (3.0 - 2.0 * ramp) * ramp * ramp;
    depth += std::clamp(depth_target - depth, -depth_slew, depth_slew);
    // Depth blends between no gating and the full gate: with the ramp at 0, depth 0.5 gives a gain
    // of 0.5 and depth 0 gives 1.
    gain = 1.0 + depth * (smooth - 1.0);
    if (display) {
        key_min = std::min(key_min, key);
        key_max = std::max(key_max, key);
    }
}

// Replays detect() without storing anything and holds only if every value would keep its exact
// bits. A change to the arithmetic there must be made here too. The key need not be silent: a
// steady level below the threshold also settles the envelope.
bool GateModule::detect_rests(double key) const {
    auto const same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // detect() on the closed path: no hold left, the ramp at its floor, the depth at its target.
    double const level = std::abs(key);
    double const next_envelope = std::max(envelope_decay * envelope, level);
    if (open || hold_counter > 0 || !same(next_envelope, envelope) || next_envelope >= threshold)
        return false;
    double const next_ramp = std::clamp(ramp - release_step, 0.0, 1.0);
    if (!same(next_ramp, ramp)) return false;
    double const smooth = (3.0 - 2.0 * next_ramp) * next_ramp * next_ramp;
    double const next_depth = depth + std::clamp(depth_target - depth, -depth_slew, depth_slew);
    return same(next_depth, depth) && same(1.0 + next_depth * (smooth - 1.0), gain);
}

bool GateModule::rest_output(ui::ModuleData const& /*data*/, Frame& frame) const {
    frame.left *= gain;
    if (frame.stereo) frame.right *= gain;
    // The answer needs no condition because process() never changes the gain; whether the gain
    // itself is still moving is the question detect_rests() answers.
    return true;
}

void GateModule::rest_run(ui::ModuleData const& data, double key, Frame const& in, int samples) {
    // Without a display nothing moves at all.
    if (!display) return;
    // Each pass works on a fresh copy, since process() scales in place and the gain would
    // otherwise compound from sample to sample.
    for (int i = 0; i < samples; ++i) {
        detect(key);
        Frame frame = in;
        process(data, frame);
    }
}

void GateModule::process(ui::ModuleData const& /*data*/, Frame& frame) {
    double const in_left = frame.left;
    double const in_right = frame.right;
    frame.left *= gain;
    if (frame.stereo) frame.right *= gain;
    if (!display) return;

    input_peak = std::max(input_peak, std::abs(in_left));
    output_peak = std::max(output_peak, std::abs(frame.left));
    if (frame.stereo) {
        input_peak = std::max(input_peak, std::abs(in_right));
        output_peak = std::max(output_peak, std::abs(frame.right));
    }
    gain_sum += gain;
    if (++display_counter < display_entry_samples) return;

    // Loading the count and storing it later is not one atomic step, so a display needs a single
    // writing thread.
    std::uint32_t const written = display->written.load(std::memory_order_relaxed);
    GateDisplayEntry& entry = display->entries[written % kGateDisplayEntries];
    entry.id.store(display_id, std::memory_order_relaxed);
    entry.key_min.store(static_cast<float>(key_min), std::memory_order_relaxed);
    entry.key_max.store(static_cast<float>(key_max), std::memory_order_relaxed);
    entry.input_peak.store(static_cast<float>(input_peak), std::memory_order_relaxed);
    entry.output_peak.store(static_cast<float>(output_peak), std::memory_order_relaxed);
    entry.mean_gain.store(static_cast<float>(gain_sum / display_counter), std::memory_order_relaxed);
    // The release store comes after the fields, so a reader that acquires the new count also sees
    // the entry it covers.
    display->written.store(written + 1, std::memory_order_release);
    start_display_window();
}

} // namespace velmorant::rack
