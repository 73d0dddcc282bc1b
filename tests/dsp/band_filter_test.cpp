// The band filter's per-sample path: left and right through a pair of filters side by side must
// be, bit for bit, each channel through its own filter alone, whatever the pair's designs, ramps
// and kinds; and both must be, bit for bit, a plain filter that follows the algorithm step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsp/band_filter.h"
#include "model/make_module.h"
#include "tests/dsp/reference_band_filter.h"

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

// Fields not set here keep the values of default_band, so a change to those defaults reaches these
// tests as well.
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

// Stricter than ==, which takes 0.0 and -0.0 as equal, and kinder to NaN, which matches itself
// here if the bits agree.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A changing test signal with a burst of large values, so that a wrong state shows at once.
double input(int n, double phase) {
    // The n * n term keeps rising in pitch, and the 0.9 spike comes at samples 0, 97, 194 and so
    // on.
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
    // A band with on at 0 serves as the left side of the last case, at the start and as the
    // glide's target, so a pair with one idle side is covered too.
    BandData off = band(kBell, 1000.0f, 6.0f);
    off.on = 0;
    PairCase const cases[] = {
        {"equal bells", band(kBell, 800.0f, 6.0f), band(kBell, 800.0f, 6.0f), band(kBell, 950.0f, -4.0f),
         band(kBell, 950.0f, -4.0f)},
        {"different designs of one size", band(kBell, 300.0f, 9.0f, 4.0f), band(kBell, 2000.0f, -9.0f, 4.0f),
         band(kBell, 400.0f, 3.0f, 4.0f), band(kBell, 1500.0f, -3.0f, 4.0f)},
        {"only the left glides", band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9),
         band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9), band(kMultiPeak, 700.0f, 9.0f, 0.0f, 9),
         band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9)},
        {"different sizes", band(kLowCut, 200.0f, 0.0f, 4.0f), band(kLowCut, 200.0f, 0.0f, 0.0f),
         band(kLowCut, 260.0f, 0.0f, 4.0f), band(kLowCut, 260.0f, 0.0f, 0.0f)},
        {"a comb beside a bell", band(kComb, 180.0f, 0.0f), band(kBell, 180.0f, 6.0f),
         band(kComb, 240.0f, 0.0f), band(kBell, 240.0f, 6.0f)},
        {"one side off", off, band(kSpreadBell, 1200.0f, 8.0f), off, band(kSpreadBell, 1100.0f, 7.0f)},
    };
    for (PairCase const& c : cases) {
        auto paired = std::make_unique<std::array<BandFilter, 2>>();
        auto alone = std::make_unique<std::array<BandFilter, 2>>();
        // Both sets get the same calls with the same arguments, so a difference in the output can
        // come only from process_pair against two calls of process.
        for (auto* set : {paired.get(), alone.get()}) {
            (*set)[0].configure(c.left, kRate, true);
            (*set)[1].configure(c.right, kRate, true);
        }
        BandDesign left_target;
        BandDesign right_target;
        design_for(c.left_target, kRate, left_target);
        design_for(c.right_target, kRate, right_target);
        for (int n = 0; n < 600; ++n) {
            // The second retarget comes 20 samples into the 48-sample glide begun at 100, so a
            // glide restarted midway is covered. The more than 400 samples after it cover the
            // filters once they have landed.
            if (n == 100 || n == 120) {
                for (auto* set : {paired.get(), alone.get()}) {
                    (*set)[0].retarget(c.left_target, kRate, left_target, 48);
                    (*set)[1].retarget(c.right_target, kRate, right_target, 48);
                }
            }
            // process_pair overwrites both arguments with the output, so the single filters below
            // are given the input worked out afresh.
            double left = input(n, 0.0);
            double right = input(n, 1.3);
            (*paired)[0].process_pair((*paired)[1], left, right);
            double const want_left = (*alone)[0].process(input(n, 0.0));
            double const want_right = (*alone)[1].process(input(n, 1.3));
            // Stops at the first differing sample: the filters carry state, so later samples would
            // differ as a mere consequence.
            ASSERT_TRUE(same_bits(left, want_left)) << c.name << ", left, sample " << n;
            ASSERT_TRUE(same_bits(right, want_right)) << c.name << ", right, sample " << n;
        }
    }
}

// A chain of bands of one to nine sections, the right channel on other designs than the left
// (one band even of another size), through pairs of filters, single filters and reference
// filters. Glides of 48 samples restart every 16 samples as under modulation, then pause so that
// they land, then run as glides of one sample (only the landing) and of seven (landing between
// two re-designs).
TEST(BandFilter, PerSamplePathMatchesThePlainAlgorithm) {
    // The comb settings are the same on both sides; its left and right part only through the
    // different phases used for the glides below.
    BandData comb = band(kComb, 220.0f, 0.0f);
    comb.comb_feedback = 0.7f;
    comb.comb_mix = 0.5f;
    struct Chain {
        BandData left;
        BandData right;
    };
    std::vector<Chain> const chain = {
        {band(kBell, 300.0f, 6.0f), band(kBell, 330.0f, -5.0f)},
        {band(kMultiPeak, 500.0f, 6.0f, 0.0f, 9), band(kMultiPeak, 560.0f, 4.0f, 0.0f, 9)},
        {band(kBell, 1200.0f, 9.0f, 4.0f), band(kBell, 1100.0f, -9.0f, 4.0f)},
        {comb, comb},
        {band(kLowCut, 80.0f, 0.0f, 3.0f), band(kLowCut, 90.0f, 0.0f, 3.0f)},
        {band(kMultiPeak, 2000.0f, -6.0f, 0.0f, 3), band(kMultiPeak, 2100.0f, -3.0f, 0.0f, 3)},
        {band(kHighCut, 9000.0f, 0.0f, 2.0f), band(kHighCut, 9000.0f, 0.0f, 0.0f)},
        {band(kSpreadBell, 4000.0f, 5.0f), band(kSpreadBell, 4400.0f, 7.0f)},
    };
    std::size_t const bands = chain.size();
    std::vector<BandFilter> paired_left(bands);
    std::vector<BandFilter> paired_right(bands);
    std::vector<BandFilter> alone_left(bands);
    std::vector<BandFilter> alone_right(bands);
    std::vector<test::ReferenceBandFilter> ref_left(bands);
    std::vector<test::ReferenceBandFilter> ref_right(bands);
    // Collects the section counts the designs really have, so that the check below rests on them
    // and not on the settings in the table.
    std::set<int> counts;
    for (std::size_t b = 0; b < bands; ++b) {
        // The same object is refilled for the right channel, so the left channel's three filters
        // must be configured and its count noted before that.
        BandDesign d;
        design_for(chain[b].left, kRate, d);
        paired_left[b].configure(chain[b].left, kRate, d, true);
        alone_left[b].configure(chain[b].left, kRate, d, true);
        ref_left[b].configure(chain[b].left, kRate, d);
        counts.insert(d.count);
        design_for(chain[b].right, kRate, d);
        paired_right[b].configure(chain[b].right, kRate, d, true);
        alone_right[b].configure(chain[b].right, kRate, d, true);
        ref_right[b].configure(chain[b].right, kRate, d);
        counts.insert(d.count);
    }
    // A chain of nearly equal sizes would pass without exercising the code for the others, so this
    // demands a band of one section, one of nine and at least five different counts.
    ASSERT_TRUE(counts.count(1) && counts.count(9) && counts.size() >= 5)
        << "the chain should mix section counts";

    // Works from the chain's original band each time, so the changes do not pile up. The frequency
    // swings by up to 0.8 octaves either way, which takes 300 Hz from about 172 to 522 Hz, and the
    // gain by up to 4.
    auto moved = [](BandData b, int n, double phase) {
        b.freq =
            static_cast<float>(static_cast<double>(b.freq) * std::exp2(0.8 * std::sin(0.004 * n + phase)));
        b.gain = static_cast<float>(static_cast<double>(b.gain) + 4.0 * std::cos(0.003 * n + phase));
        return b;
    };
    int landings = 0;
    for (int n = 0; n < 1500; ++n) {
        // The last 48-sample glide starts at 384, so it has long landed when retargeting resumes.
        // As restarts fall on multiples of 16, the one-sample glides begin at 608 and the
        // seven-sample glides at 1008.
        int const glide = n < 400 ? 48 : n < 600 ? 0 : n < 1000 ? 1 : 7;
        if (glide > 0 && n % 16 == 0) {
            for (std::size_t b = 0; b < bands; ++b) {
                // The band's index serves as its phase, so the bands move apart from each other.
                // The right channel is a further 0.5 on, which keeps its designs different from
                // the left's.
                double const phase = static_cast<double>(b);
                BandDesign d;
                BandData const left = moved(chain[b].left, n, phase);
                design_for(left, kRate, d);
                paired_left[b].retarget(left, kRate, d, glide);
                alone_left[b].retarget(left, kRate, d, glide);
                ref_left[b].retarget(left, kRate, d, glide);
                BandData const right = moved(chain[b].right, n, phase + 0.5);
                design_for(right, kRate, d);
                paired_right[b].retarget(right, kRate, d, glide);
                alone_right[b].retarget(right, kRate, d, glide);
                ref_right[b].retarget(right, kRate, d, glide);
            }
        }
        double left = input(n, 0.0);
        double right = input(n, 1.3);
        // Each of the three paths feeds its own output to its next band, so a deviation in an
        // early band is carried down the chain to the comparison at the end.
        double single_left = left;
        double single_right = right;
        double want_left = left;
        double want_right = right;
        for (std::size_t b = 0; b < bands; ++b) {
            // Has to be read before process, while the last step of the glide is still ahead. Only
            // the left reference filters are counted.
            if (ref_left[b].ramp_left == 1) ++landings;
            paired_left[b].process_pair(paired_right[b], left, right);
            single_left = alone_left[b].process(single_left);
            single_right = alone_right[b].process(single_right);
            want_left = ref_left[b].process(want_left);
            want_right = ref_right[b].process(want_right);
        }
        ASSERT_TRUE(same_bits(left, want_left))
            << "paired, left, sample " << n << ": " << left << " vs " << want_left;
        ASSERT_TRUE(same_bits(right, want_right))
            << "paired, right, sample " << n << ": " << right << " vs " << want_right;
        // Reached only if the paired path matched on both sides at this sample, so a failure here
        // points to process on its own.
        ASSERT_TRUE(same_bits(single_left, want_left)) << "alone, left, sample " << n;
        ASSERT_TRUE(same_bits(single_right, want_right)) << "alone, right, sample " << n;
    }
    // Guards against a test that passes because glides never finish. The one-sample stretch alone
    // starts 25 glides on each of 8 bands, 200 in all, so 100 leaves room.
    EXPECT_GT(landings, 100) << "glides should run to their last step";
}

} // namespace
} // namespace velmorant::dsp
