#include "dsp/delay_stage.h"

#include <algorithm>
#include <cmath>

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
    line.fill(0.0);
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
    line[static_cast<std::size_t>(write)] = std::abs(v) < 1e-150 ? 0.0 : v;
    write = write + 1 == length ? 0 : write + 1;
    return (1.0 - 0.5 * wet) * x + 0.225 * wet * d;
}

} // namespace velmorant::dsp
