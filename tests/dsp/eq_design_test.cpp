// The EQ band designer: levels, slopes and stability of every band type, measured on the designed
// cascades' frequency response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "dsp/eq_design.h"

namespace velmorant::dsp {
namespace {

using detail::response_db;

constexpr double kRate = 48000.0;

BandDesign design(int type, double freq, double gain, double q = 1.0, double slope = 0.0,
                  double spread = 0.35, double rate = kRate, int peaks = 3, int mode = 2, int direction = 2) {
    return design_band(type, freq, gain, q, slope, spread, rate, peaks, mode, direction);
}

double level_db(BandDesign const& d, double freq, double rate = kRate) {
    return response_db(d.sections.data(), d.count, freq, rate);
}

bool same(BandDesign const& a, BandDesign const& b) {
    if (a.count != b.count) return false;
    for (int k = 0; k < kMaxSections; ++k) {
        Section const& x = a.sections[static_cast<std::size_t>(k)];
        Section const& y = b.sections[static_cast<std::size_t>(k)];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2) return false;
    }
    return true;
}

// Both poles of 1 + a1 z^-1 + a2 z^-2 lie inside the unit circle exactly when (a1, a2) is inside
// the stability triangle.
bool stable(Section const& s) {
    return std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2) && std::abs(s.a2) < 1.0 &&
           std::abs(s.a1) < 1.0 + s.a2;
}

TEST(EqDesign, BellsReachTheirGainAtTheCentreFrequency) {
    for (double slope : {0.0, 1.0, 2.0, 3.0, 4.0})
        for (double freq : {40.0, 1000.0, 12000.0})
            for (double gain : {-18.0, -3.0, 6.0, 24.0})
                for (double q : {0.3, 1.0, 8.0}) {
                    BandDesign const d = design(kBell, freq, gain, q, slope);
                    EXPECT_NEAR(level_db(d, freq), gain, 0.01)
                        << "slope " << slope << " freq " << freq << " gain " << gain << " q " << q;
                    // Far from the centre the bell is flat again.
                    EXPECT_NEAR(level_db(d, freq / 64.0), 0.0, 0.2)
                        << slope << " " << freq << " " << gain << " " << q;
                }
}

TEST(EqDesign, ShelvesNotchAndCutsAtTheirDefiningFrequencies) {
    for (double gain : {-12.0, 9.0}) {
        EXPECT_NEAR(level_db(design(kLowShelf, 1000.0, gain, 0.7071), 20.0), gain, 0.05);
        EXPECT_NEAR(level_db(design(kLowShelf, 1000.0, gain, 0.7071), 20000.0), 0.0, 0.05);
        EXPECT_NEAR(level_db(design(kHighShelf, 1000.0, gain, 0.7071), 20000.0), gain, 0.1);
        EXPECT_NEAR(level_db(design(kHighShelf, 1000.0, gain, 0.7071), 20.0), 0.0, 0.05);
        // A shelf passes half its gain (in dB) at its corner.
        EXPECT_NEAR(level_db(design(kLowShelf, 1000.0, gain, 0.7071), 1000.0), gain / 2.0, 0.05);
    }
    EXPECT_LT(level_db(design(kNotch, 2000.0, 0.0, 2.0), 2000.0), -100.0);
    EXPECT_NEAR(level_db(design(kNotch, 2000.0, 0.0, 2.0), 100.0), 0.0, 0.01);
    // A Butterworth cut with Q 0.7071 is 3 dB down at its corner and flat in its pass band.
    for (int type : {kLowCut, kHighCut})
        for (double slope : {0.0, 1.0, 2.0, 3.0, 4.0}) {
            BandDesign const d = design(type, 1000.0, 0.0, 0.7071067811865476, slope);
            EXPECT_NEAR(level_db(d, 1000.0), -3.0103, 0.01) << type << " " << slope;
            EXPECT_NEAR(level_db(d, type == kLowCut ? 16000.0 : 62.5), 0.0, 0.01) << type << " " << slope;
        }
}

TEST(EqDesign, MultiPeakReachesItsGainAtEveryPeak) {
    struct Case {
        int peaks, mode, direction;
        double spread;
    } const cases[] = {{3, 2, 2, 1.0}, {5, 0, 0, 0.5}, {9, 1, 1, 0.3}, {2, 2, 0, 2.0}, {4, 2, 2, 1.0}};
    for (Case const& c : cases) {
        for (double gain : {-9.0, 6.0}) {
            BandDesign const d =
                design(kMultiPeak, 800.0, gain, 1.0, 0.0, c.spread, kRate, c.peaks, c.mode, c.direction);
            ASSERT_EQ(d.count, c.peaks);
            // The peaks sit where the level has its local extremes; at each the band's gain holds.
            for (int j = 0; j < d.count; ++j) {
                Section const& s = d.sections[static_cast<std::size_t>(j)];
                double const centre = std::acos(-s.a1 / (1.0 + s.a2)) * kRate / (2.0 * 3.141592653589793);
                EXPECT_NEAR(level_db(d, centre), gain, 0.3)
                    << c.peaks << " peaks, mode " << c.mode << " peak " << j;
            }
        }
    }
    // CENTERED with an odd count puts one peak on the band's frequency.
    EXPECT_NEAR(level_db(design(kMultiPeak, 800.0, 6.0, 1.0, 0.0, 1.0, kRate, 5, 2, 2), 800.0), 6.0, 0.05);
}

TEST(EqDesign, GainTypesAreFlatAtZeroDecibels) {
    for (int type :
         std::initializer_list<int>{kBell, kMultiPeak, kSpreadBell, kSpreadBell + 1, kLowShelf, kHighShelf})
        for (double slope : {0.0, 2.0, 4.0}) {
            BandDesign const d = design(type, 700.0, 0.0, 2.0, slope, 1.5, kRate, 6);
            ASSERT_GT(d.count, 0) << type;
            for (double f = 20.0; f < 24000.0; f *= 1.25)
                EXPECT_NEAR(level_db(d, f), 0.0, 1e-9)
                    << "type " << type << " slope " << slope << " at " << f;
        }
}

TEST(EqDesign, SpreadBellCoreCarriesTheFullGainAndSatellitesAddAroundIt) {
    BandDesign const d = design(kSpreadBell, 1000.0, 9.0, 1.0, 0.0, 1.0);
    ASSERT_EQ(d.count, 8);
    EXPECT_NEAR(response_db(d.sections.data(), 1, 1000.0, kRate), 9.0, 1e-6);
    EXPECT_NEAR(response_db(d.sections.data(), 1, 0.0, kRate), 0.0, 1e-9);
    EXPECT_GT(level_db(d, 1000.0), 9.0);
    EXPECT_NEAR(level_db(d, 20.0), 0.0, 0.3);
    EXPECT_TRUE(same(d, design(kSpreadBell + 1, 1000.0, 9.0, 1.0, 0.0, 1.0)));
}

TEST(EqDesign, CutsFallByTheirSlopePerOctave) {
    struct Case {
        double slope, db_per_octave;
    } const cases[] = {{0.0, 24.0}, {1.0, 24.0}, {2.0, 36.0}, {3.0, 48.0}, {4.0, 96.0}};
    for (Case const& c : cases) {
        BandDesign const low = design(kLowCut, 2000.0, 0.0, 0.7071, c.slope);
        EXPECT_NEAR(level_db(low, 62.5) - level_db(low, 31.25), c.db_per_octave, 0.5)
            << "low cut slope " << c.slope;
        BandDesign const high = design(kHighCut, 100.0, 0.0, 0.7071, c.slope);
        EXPECT_NEAR(level_db(high, 800.0) - level_db(high, 1600.0), c.db_per_octave, 1.0)
            << "high cut slope " << c.slope;
    }
    // The band's Q raises the first section's resonance only: a peak appears at the corner.
    EXPECT_GT(level_db(design(kLowCut, 1000.0, 0.0, 4.0, 1.0), 1000.0), 6.0);
}

TEST(EqDesign, EveryPoleStaysInsideTheUnitCircleOverTheParameterRanges) {
    int checked = 0;
    for (double rate : {8000.0, 44100.0, 96000.0, 192000.0})
        for (int type = -1; type <= 10; ++type)
            for (double freq : {1.0, 20.0, 1000.0, 20000.0, 96000.0})
                for (double gain : {-120.0, -12.0, 0.0, 30.0, 120.0})
                    for (double q : {0.0, 0.7, 64.0, 1000.0})
                        for (double slope : {0.0, 2.0, 4.0}) {
                            // MULTI PEAK is costly; its spread and peaks vary with the loop instead.
                            if (type == kMultiPeak && slope != 0.0) continue;
                            int const peaks = 2 + checked % 8;
                            double const spread = -16.0 + (checked % 5) * 8.0;
                            BandDesign const d = design_band(type, freq, gain, q, slope, spread, rate, peaks,
                                                             checked % 3, (checked / 3) % 3);
                            ++checked;
                            for (int k = 0; k < d.count; ++k)
                                ASSERT_TRUE(stable(d.sections[static_cast<std::size_t>(k)]))
                                    << "type " << type << " freq " << freq << " gain " << gain << " q " << q
                                    << " slope " << slope << " rate " << rate << " section " << k;
                        }
}

TEST(EqDesign, InputsAreClampedToTheDesignableRange) {
    EXPECT_TRUE(same(design_band(kBell, 30000.0, 6.0, 1.0, 0.0, 0.0, 44100.0, 3, 2, 2),
                     design_band(kBell, 0.475 * 44100.0, 6.0, 1.0, 0.0, 0.0, 44100.0, 3, 2, 2)));
    EXPECT_TRUE(same(design(kBell, 1.0, 6.0), design(kBell, 10.0, 6.0)));
    EXPECT_TRUE(same(design(kBell, 500.0, 6.0, 0.0), design(kBell, 500.0, 6.0, 0.05)));
    EXPECT_TRUE(same(design(kBell, 500.0, 6.0, 1000.0), design(kBell, 500.0, 6.0, 64.0)));
}

TEST(EqDesign, SectionCounts) {
    struct Case {
        int type;
        double slope;
        int peaks;
        int count;
    } const cases[] = {
        {kBell, 0.4, 3, 1},      {kBell, 0.5, 3, 2},       {kBell, 3.0, 3, 4},       {kBell, 4.0, 3, 8},
        {kLowCut, 4.0, 3, 8},    {kLowCut, 7.0, 3, 8},     {kLowCut, -1.0, 3, 2},    {kHighCut, 2.0, 3, 3},
        {kMultiPeak, 0.0, 1, 2}, {kMultiPeak, 0.0, 12, 9}, {kSpreadBell, 0.0, 3, 8}, {kLowShelf, 4.0, 3, 1},
        {kNotch, 4.0, 3, 1},     {kComb, 0.0, 3, 0},       {10, 0.0, 3, 0},          {-1, 0.0, 3, 0},
    };
    for (Case const& c : cases) {
        BandDesign const d = design(c.type, 1000.0, 6.0, 1.0, c.slope, 0.35, kRate, c.peaks);
        EXPECT_EQ(d.count, c.count) << "type " << c.type << " slope " << c.slope << " peaks " << c.peaks;
        for (int k = d.count; k < kMaxSections; ++k) {
            Section const& s = d.sections[static_cast<std::size_t>(k)];
            EXPECT_TRUE(s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0);
        }
    }
}

TEST(EqDesign, ResponseOfNothingIsFlatAndOfADeepCutIsBounded) {
    BandDesign const comb = design(kComb, 1000.0, 6.0);
    for (double f : {20.0, 1000.0, 20000.0}) EXPECT_EQ(level_db(comb, f), 0.0);
    BandDesign const cut = design(kLowCut, 20000.0, 0.0, 0.7071, 4.0);
    double const far = level_db(cut, 0.5);
    EXPECT_LT(far, -300.0);
    EXPECT_GE(far, -600.0);
}

struct MultiPeakCase {
    double freq, gain, q, spread, rate;
    int peaks, mode, direction;
};

// The MULTI PEAK design as defined: 160 rounds, each building every peak from the public peak
// function and measuring the cascade with response_db at every peak.
BandDesign multi_peak_by_rounds(MultiPeakCase const& c) {
    double const f0 = std::min(std::max(c.freq, 10.0), 0.475 * c.rate);
    double const qc = std::clamp(c.q, 0.05, 64.0);
    int const n = std::clamp(c.peaks, 2, kMaxSections);
    double const qp = std::min(8.0 * qc, 64.0);
    double freqs[kMaxSections];
    double gains[kMaxSections];
    for (int j = 0; j < n; ++j) {
        double const last = n - 1.0;
        double const o = c.direction == 0 ? j / last : c.direction == 1 ? -j / last : 2.0 * j / last - 1.0;
        double bent = o;
        if (c.mode == 0) bent = std::copysign(std::expm1(2.0 * std::abs(o)) / 6.38905609893065, o);
        if (c.mode == 1) bent = std::copysign(std::log1p(8.0 * std::abs(o)) / 2.1972245773362196, o);
        double const span = c.direction == 2 ? 0.5 * last : last;
        freqs[j] = std::clamp(f0 * std::exp2(bent * span * c.spread), 20.0, 0.475 * c.rate);
        gains[j] = c.gain - 20.0 * std::log10(static_cast<double>(n));
    }
    BandDesign want;
    for (int round = 0; round <= 160; ++round) {
        for (int j = 0; j < n; ++j)
            want.sections[static_cast<std::size_t>(j)] = detail::rbj_peak(freqs[j], gains[j], qp, c.rate);
        if (round == 160) break;
        double err[kMaxSections];
        for (int k = 0; k < n; ++k) err[k] = c.gain - response_db(want.sections.data(), n, freqs[k], c.rate);
        for (int k = 0; k < n; ++k)
            gains[k] = std::clamp(gains[k] + std::clamp(0.5 * err[k], -6.0, 6.0), -120.0, 120.0);
    }
    want.count = n;
    return want;
}

BandDesign multi_peak(MultiPeakCase const& c, PeakGains* start = nullptr) {
    return design_band(kMultiPeak, c.freq, c.gain, c.q, 0.0, c.spread, c.rate, c.peaks, c.mode, c.direction,
                       start);
}

// How far two designs of the same size are apart: the largest coefficient difference, and the
// largest response difference in dB over the audio range (relative to the level below -10 dB,
// where response_db itself loses digits to cancellation).
struct DesignGap {
    double coefficient = 0.0;
    double response_db = 0.0;
};

DesignGap gap(BandDesign const& a, BandDesign const& b, double rate) {
    DesignGap g;
    for (int k = 0; k < kMaxSections; ++k) {
        Section const& x = a.sections[static_cast<std::size_t>(k)];
        Section const& y = b.sections[static_cast<std::size_t>(k)];
        for (double d : {x.b0 - y.b0, x.b1 - y.b1, x.b2 - y.b2, x.a1 - y.a1, x.a2 - y.a2})
            g.coefficient = std::max(g.coefficient, std::abs(d));
    }
    for (int p = 0; p <= 96; ++p) {
        double const f = 10.0 * std::pow(0.475 * rate / 10.0, p / 96.0);
        double const la = response_db(a.sections.data(), a.count, f, rate);
        double const lb = response_db(b.sections.data(), b.count, f, rate);
        g.response_db = std::max(g.response_db, std::abs(la - lb) / std::max(1.0, std::abs(lb) / 10.0));
    }
    return g;
}

std::string describe(MultiPeakCase const& c) {
    return std::to_string(c.freq) + " Hz, " + std::to_string(c.gain) + " dB, q " + std::to_string(c.q) +
           ", spread " + std::to_string(c.spread) + ", " + std::to_string(c.peaks) + " peaks, mode " +
           std::to_string(c.mode) + ", direction " + std::to_string(c.direction) + ", rate " +
           std::to_string(c.rate);
}

constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};

// The design must be that of the rounds to rounding for every case, and so must it be when it
// starts from another design's gains: an unrelated band's (the previous case's) or those of the
// same band a little earlier in a modulation.
void expect_round_by_round_designs(std::vector<MultiPeakCase> const& cases) {
    // Rounding in the rounds' own cascade grows with the peaks' gain (at 100 dB the sections'
    // coefficients reach hundreds), so the tolerance grows with it.
    PeakGains previous;
    for (MultiPeakCase const& c : cases) {
        BandDesign const want = multi_peak_by_rounds(c);
        MultiPeakCase earlier = c;
        earlier.freq *= 0.999;
        earlier.gain += 0.05;
        earlier.q *= 1.002;
        PeakGains nearby;
        multi_peak(earlier, &nearby);
        BandDesign const designs[] = {multi_peak(c), multi_peak(c, &previous), multi_peak(c, &nearby)};
        char const* const starts[] = {"first gains", "another band's gains", "the band's earlier gains"};
        double const scale = std::max(1.0, std::abs(c.gain) / 6.0);
        for (int i = 0; i < 3; ++i) {
            DesignGap const g = gap(designs[i], want, c.rate);
            EXPECT_LT(g.coefficient, 1e-9 * scale) << describe(c) << ", from " << starts[i];
            EXPECT_LT(g.response_db, 1e-6 * scale) << describe(c) << ", from " << starts[i];
        }
        EXPECT_EQ(previous.count, c.peaks < 2 ? 2 : std::min(c.peaks, kMaxSections));
    }
}

// The designer solves for the rounds' fixed point where the rounds provably reach it, and runs
// slowly settling rounds on magnitudes; over the whole parameter space (deterministic sweep) the
// design is the rounds'.
TEST(EqDesign, MultiPeakEqualsTheRoundByRoundDesign) {
    std::mt19937_64 random(20261221);
    auto const uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(random() >> 11) * 0x1.0p-53;
    };
    auto const log_uniform = [&](double lo, double hi) {
        return std::exp(uniform(std::log(lo), std::log(hi)));
    };
    std::vector<MultiPeakCase> cases = {{800.0, 6.0, 1.0, 0.35, kRate, 3, 2, 2},
                                        {120.0, -14.0, 0.4, 1.2, kRate, 9, 0, 0},
                                        {5000.0, 20.0, 5.0, -2.0, kRate, 6, 1, 1},
                                        {18000.0, -3.0, 64.0, 4.0, kRate, 2, 2, 0},
                                        {900.0, 3.0, 4.0, 0.35, kRate, 9, 2, 2}};
    for (int i = 0; i < 1500; ++i) {
        MultiPeakCase c;
        c.freq = log_uniform(10.0, 30000.0);
        int const gain_kind = static_cast<int>(random() % 3);
        c.gain = gain_kind == 0   ? uniform(-120.0, 120.0)
                 : gain_kind == 1 ? uniform(-48.0, 48.0)
                                  : uniform(-24.0, 24.0);
        c.q = log_uniform(0.05, 64.0);
        int const spread_kind = static_cast<int>(random() % 4);
        c.spread = spread_kind == 0   ? uniform(-16.0, 16.0)
                   : spread_kind == 1 ? uniform(-2.0, 2.0)
                   : spread_kind == 2 ? 0.0
                                      : uniform(0.1, 1.0);
        c.peaks = 2 + static_cast<int>(random() % 8);
        c.mode = static_cast<int>(random() % 3);
        c.direction = static_cast<int>(random() % 3);
        c.rate = kRates[random() % 5];
        cases.push_back(c);
    }
    expect_round_by_round_designs(cases);
}

// Where the rounds settle too slowly to be skipped (wide peaks close together, LOGARITHMIC
// clustering, peaks pressed together at 20 Hz or 0.475 x rate), the designer still must not
// differ from them.
TEST(EqDesign, MultiPeakEqualsTheRoundByRoundDesignWhereTheRoundsSettleSlowly) {
    std::mt19937_64 random(20261222);
    auto const uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(random() >> 11) * 0x1.0p-53;
    };
    auto const log_uniform = [&](double lo, double hi) {
        return std::exp(uniform(std::log(lo), std::log(hi)));
    };
    std::vector<MultiPeakCase> cases;
    for (int i = 0; i < 1200; ++i) {
        MultiPeakCase c;
        c.rate = kRates[random() % 5];
        int const region = static_cast<int>(random() % 4);
        c.freq = region == 0   ? log_uniform(10.0, 60.0)
                 : region == 1 ? log_uniform(0.4 * c.rate, 0.5 * c.rate)
                               : log_uniform(20.0, 20000.0);
        c.gain = uniform(-24.0, 24.0);
        c.q = region == 2 ? log_uniform(0.05, 0.5) : log_uniform(0.05, 20.0);
        c.spread = uniform(-2.0, 2.0);
        c.peaks = 2 + static_cast<int>(random() % 8);
        c.mode = region == 3 ? 1 : static_cast<int>(random() % 3);
        c.direction = static_cast<int>(random() % 3);
        cases.push_back(c);
    }
    expect_round_by_round_designs(cases);
}

// Where the rounds never settle (coincident peaks that overshoot each other, peaks held at the
// gain clamp), the design is the rounds' own result, bit for bit.
TEST(EqDesign, MultiPeakThatNeverSettlesKeepsTheRoundsResult) {
    MultiPeakCase const cases[] = {
        {1000.0, 6.0, 1.0, 0.0, kRate, 5, 2, 2},     // five peaks on one frequency overshoot
        {1000.0, 12.0, 1.0, 0.0, kRate, 9, 0, 0},    // nine on one frequency
        {30000.0, 24.0, 2.0, 3.0, kRate, 7, 2, 0},   // all clamped to 0.475 x rate
        {1000.0, 110.0, 0.05, 0.05, kRate, 9, 2, 2}, // wide overlapping peaks at huge gain
        {25.0, -3.0, 2.0, 0.35, kRate, 9, 2, 2},     // four of nine pressed together at 20 Hz
        {30.0, 8.0, 1.0, 0.5, 44100.0, 7, 0, 1},     // DOWN: four of seven at 20 Hz
    };
    for (MultiPeakCase const& c : cases)
        EXPECT_TRUE(same(multi_peak(c), multi_peak_by_rounds(c))) << describe(c);
    // Four or more peaks on one frequency (a spread of 0, or pressed against 0.475 x rate): rounds
    // that fall into a cycle early or late, and end on either of its two states.
    int compared = 0;
    for (double rate : {44100.0, 96000.0})
        for (int peaks = 4; peaks <= 9; ++peaks)
            for (double gain : {-30.0, -7.0, 5.0, 18.0})
                for (double q : {0.2, 1.0, 6.0}) {
                    MultiPeakCase const c{compared % 2 == 0 ? 700.0 : 0.49 * rate,
                                          gain,
                                          q,
                                          compared % 2 == 0 ? 0.0 : 2.0,
                                          rate,
                                          peaks,
                                          compared % 3,
                                          0};
                    EXPECT_TRUE(same(multi_peak(c), multi_peak_by_rounds(c))) << describe(c);
                    ++compared;
                }
}

TEST(EqDesign, BellRootsComeInTheUpperHalfPlane) {
    std::complex<double> roots[kMaxSections];
    double const t = std::tan(3.141592653589793 * 1000.0 / kRate);
    for (int n : {2, 3, 4, 8}) {
        ASSERT_EQ(detail::bell_roots(n, 1.3, t, t, roots), n);
        for (int k = 0; k < n; ++k) {
            EXPECT_GT(roots[k].imag(), 0.0);
            EXPECT_LT(std::abs(roots[k]), 1.0);
        }
    }
}

// The high-order bell's roots, computed with real arithmetic, against the same formula in
// std::complex over the designable range (rates, frequencies, Q and gains) and every order.
TEST(EqDesign, BellRootsMatchTheComplexFormula) {
    auto const reference = [](int n, double g, double bw, double t, std::complex<double>* out) {
        double const c = g * bw;
        int written = 0;
        for (int i = 0; i < n; ++i) {
            int const j = n + 1 + 2 * i;
            double const angle = j * 3.141592653589793 * 0.5 / n;
            std::complex<double> const p(c * std::cos(angle), c * std::sin(angle));
            std::complex<double> const root = std::sqrt(p * p - 4.0 * t * t);
            for (std::complex<double> const s : {(p + root) / 2.0, (p - root) / 2.0}) {
                std::complex<double> const z = (1.0 + s) / (1.0 - s);
                if (z.imag() > 1e-12 && written < n) out[written++] = z;
            }
        }
        return written;
    };
    int compared = 0;
    for (double rate : {22050.0, 48000.0, 192000.0})
        for (double f0 : {10.0, 100.0, 1000.0, 8000.0, 0.475 * rate})
            for (double q : {0.05, 0.7, 4.0, 64.0})
                for (double gain : {-120.0, -24.0, -0.5, 0.0, 6.0, 48.0, 120.0})
                    for (int n : {2, 3, 4, 8}) {
                        double const t = std::tan(3.141592653589793 * f0 / rate);
                        double const bw = t / q;
                        for (double g :
                             {std::pow(10.0, gain / (40.0 * n)), std::pow(10.0, -gain / (40.0 * n))}) {
                            std::complex<double> got[kMaxSections];
                            std::complex<double> want[kMaxSections];
                            int const count = detail::bell_roots(n, g, bw, t, got);
                            ASSERT_EQ(count, reference(n, g, bw, t, want))
                                << n << " " << g << " " << bw << " " << t;
                            for (int k = 0; k < count; ++k) {
                                EXPECT_LT(std::abs(got[k] - want[k]),
                                          1e-12 * std::max(1.0, std::abs(want[k])))
                                    << n << " " << g << " " << bw << " " << t << " root " << k;
                                ++compared;
                            }
                        }
                    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace velmorant::dsp
