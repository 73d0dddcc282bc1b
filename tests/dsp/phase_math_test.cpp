// The vocoder's two-bin phase wrap against the scalar one it stands in for.
#include "dsp/phase_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace velmorant::dsp {
namespace {

// Unlike ==, this tells -0.0 from 0.0.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double wrap_scalar(double x) {
    double const turns = x * (1.0 / 6.283185307179586);
    // Adding a half with the sign of turns and then truncating rounds to the nearest whole turn.
    // For x = 5.0, 0.796 + 0.5 truncates to 1, leaving about -1.283.
    auto const whole = static_cast<std::int32_t>(turns + std::copysign(0.5, turns));
    return x - 6.283185307179586 * static_cast<double>(whole);
}

TEST(PhaseMath, WrapGivesTheScalarWrapBitForBit) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> phase(-5000.0, 5000.0);
    std::vector<double> values = {0.0, -0.0, 3.141592653589793, -3.141592653589793, 9.42477796076938, 1e-300};
    for (int i = 0; i < 10000; ++i) values.push_back(phase(random));
    // The pairs overlap, so each value except the first and last passes through both lanes.
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        double out[2];
        _mm_storeu_pd(out, wrap_phase_pair(_mm_setr_pd(values[i], values[i + 1])));
        EXPECT_TRUE(same_bits(out[0], wrap_scalar(values[i])) &&
                    same_bits(out[1], wrap_scalar(values[i + 1])))
            << values[i] << ", " << values[i + 1];
    }
}

} // namespace
} // namespace velmorant::dsp
