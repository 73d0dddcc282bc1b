// The band filter's two-channel step: left and right through a pair of filters side by side must
// be, bit for bit, each channel through its own filter alone, whatever the pair's designs, ramps
// and kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "dsp/band_filter.h"
#include "model/make_module.h"

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

BandData band(int type, float freq, float gain, float slope = 0.0f, int peaks = 3) {
    BandData b = ui::default_band();
    b.on = 1;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = 1.5f;
    b.slope = slope;
    b.peaks = peaks;
    return b;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A changing test signal with a burst of large values, so that a wrong state shows at once.
double input(int n, double phase) {
    return 0.4 * std::sin(0.031 * n + phase) + (n % 97 == 0 ? 0.9 : 0.0) - 0.2 * std::sin(0.0007 * n * n);
}

struct PairCase {
    std::string name;
    BandData left;
    BandData right;
    BandData left_target; // glided to after 100 samples
    BandData right_target;
};

TEST(BandFilter, PairedChannelsMatchEachChannelAlone) {
    BandData off = band(kBell, 1000.0f, 6.0f);
    off.on = 0;
    PairCase const cases[] = {
        {"equal bells", band(kBell, 800.0f, 6.0f), band(kBell, 800.0f, 6.0f), band(kBell, 950.0f, -4.0f),
         band(kBell, 950.0f, -4.0f)},
        {"different designs of one size", band(kBell, 300.0f, 9.0f, 4.0f), band(kBell, 2000.0f, -9.0f, 4.0f),
         band(kBell, 400.0f, 3.0f, 4.0f), band(kBell, 1500.0f, -3.0f, 4.0f)},
        {"only the left glides", band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9), band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9),
         band(kMultiPeak, 700.0f, 9.0f, 0.0f, 9), band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9)},
        {"different sizes", band(kLowCut, 200.0f, 0.0f, 4.0f), band(kLowCut, 200.0f, 0.0f, 0.0f),
         band(kLowCut, 260.0f, 0.0f, 4.0f), band(kLowCut, 260.0f, 0.0f, 0.0f)},
        {"a comb beside a bell", band(kComb, 180.0f, 0.0f), band(kBell, 180.0f, 6.0f), band(kComb, 240.0f, 0.0f),
         band(kBell, 240.0f, 6.0f)},
        {"one side off", off, band(kSpreadBell, 1200.0f, 8.0f), off, band(kSpreadBell, 1100.0f, 7.0f)},
    };
    for (PairCase const& c : cases) {
        auto paired = std::make_unique<std::array<BandFilter, 2>>();
        auto alone = std::make_unique<std::array<BandFilter, 2>>();
        for (auto* set : {paired.get(), alone.get()}) {
            (*set)[0].configure(c.left, kRate, true);
            (*set)[1].configure(c.right, kRate, true);
        }
        BandDesign left_target;
        BandDesign right_target;
        design_for(c.left_target, kRate, left_target);
        design_for(c.right_target, kRate, right_target);
        for (int n = 0; n < 600; ++n) {
            if (n == 100 || n == 120) {
                for (auto* set : {paired.get(), alone.get()}) {
                    (*set)[0].retarget(c.left_target, kRate, left_target, 48);
                    (*set)[1].retarget(c.right_target, kRate, right_target, 48);
                }
            }
            double left = input(n, 0.0);
            double right = input(n, 1.3);
            (*paired)[0].process_pair((*paired)[1], left, right);
            double const want_left = (*alone)[0].process(input(n, 0.0));
            double const want_right = (*alone)[1].process(input(n, 1.3));
            ASSERT_TRUE(same_bits(left, want_left)) << c.name << ", left, sample " << n;
            ASSERT_TRUE(same_bits(right, want_right)) << c.name << ", right, sample " << n;
        }
    }
}

} // namespace
} // namespace velmorant::dsp
