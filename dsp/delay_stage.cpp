#include "dsp/delay_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmorant::dsp {

void DelayStage::prepare(double new_rate) {
    rate = std::max(new_rate, 1000.0);
    k = 1.0 - std::exp(-1.0 / (0.015 * rate));
    length = std::clamp(static_cast<std::int32_t>(0.0125 * rate) + 8, 16, kDelayLine);
    clear();
}

void DelayStage::clear() {
    wet = 0.0;
    time_ms = 0.0;
    feedback = 0.0;
    write = 0;
    quiet = length;
    line.fill(0.0);
}

bool DelayStage::rests(double x, double wet_target, double time_ms_target, double feedback_target) const {
    auto const same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // The read of a line of +0.0 is +0.0, and every weight of it is finite with the wet share at
    // least +0: the output and the stored feedback sum are +0.0.
    return same(x, 0.0) && quiet >= length && same(wet + (wet_target - wet) * k, wet) &&
           same(time_ms + (time_ms_target - time_ms) * k, time_ms) &&
           same(feedback + (feedback_target - feedback) * k, feedback) && wet >= 0.0 && wet <= 1.0 &&
           std::isfinite(feedback);
}

double DelayStage::process(double x, double wet_target, double time_ms_target, double feedback_target) {
    wet += (wet_target - wet) * k;
    time_ms += (time_ms_target - time_ms) * k;
    feedback += (feedback_target - feedback) * k;
    double p = write - time_ms * rate / 1000.0;
    while (p < 0.0) p += length;
    // p is not negative, and below length but when a wrap rounds up to it: the conversion is the
    // truncation, and the modulo is needed only then.
    int i0 = static_cast<int>(p);
    double const whole = i0;
    if (i0 >= length) i0 %= length;
    int const i1 = i0 + 1 == length ? 0 : i0 + 1;
    double const a = line[static_cast<std::size_t>(i0)];
    double const d = a + (line[static_cast<std::size_t>(i1)] - a) * (p - whole);
    double const v = feedback * d + x;
    // Stored flushed (about -3000 dB): echoes fading into silence would end as denormal numbers.
    double const stored = std::abs(v) < 1e-150 ? 0.0 : v;
    line[static_cast<std::size_t>(write)] = stored;
    quiet = std::bit_cast<std::uint64_t>(stored) == 0 ? std::min(quiet + 1, length) : 0;
    write = write + 1 == length ? 0 : write + 1;
    return (1.0 - 0.5 * wet) * x + 0.225 * wet * d;
}

} // namespace velmorant::dsp
