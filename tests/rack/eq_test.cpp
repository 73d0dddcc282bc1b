// The EQ module: what its bands do to audio, side mode, modulated bands with their ramps and
// routing through the chain, edits that keep or clear the state, and its real-time behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "dsp/eq_design.h"
#include "model/make_module.h"
#include "model/patch.h"
#include "model/targets.h"
#include "rack/chain.h"
#include "rack/eq.h"
#include "tests/dsp/reference_band_filter.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;

BandData band(int type, float freq, float gain, float q = 1.0f, float slope = 0.0f) {
    BandData b = ui::default_band();
    b.on = 1;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.slope = slope;
    return b;
}

struct EqRig {
    explicit EqRig(BandData const& b0, double rate = kRate)
        : data(ui::make_module(ui::ModuleType::Eq, 5, 0)), rate_hz(rate) {
        data.bands[0] = b0;
        eq->prepare(data, rate_hz);
        eq->reset(data, rate_hz);
    }
    double mono(double x) {
        Frame f{x, 0.0, false};
        eq->process(data, f);
        return f.left;
    }
    std::vector<double> impulse(std::size_t n) {
        std::vector<double> h;
        for (std::size_t i = 0; i < n; ++i) h.push_back(mono(i == 0 ? 1.0 : 0.0));
        return h;
    }
    ui::ModuleData data;
    double rate_hz;
    std::unique_ptr<EqModule> eq = std::make_unique<EqModule>();
};

// Level in dB of an impulse response at one frequency (its discrete-time Fourier transform).
double spectrum_db(std::vector<double> const& h, double freq_hz, double rate) {
    std::complex<double> sum = 0.0;
    double const w = 2.0 * std::numbers::pi * freq_hz / rate;
    for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return 20.0 * std::log10(std::abs(sum));
}

TEST(EqModule, ImpulseResponseOfEveryBandTypeMatchesTheDesignedCurve) {
    struct Case {
        int type;
        float freq, gain, q, slope;
    } const cases[] = {
        {dsp::kBell, 1000.0f, 9.0f, 1.0f, 0.0f},       {dsp::kBell, 2000.0f, -12.0f, 2.0f, 3.0f},
        {dsp::kLowShelf, 300.0f, 6.0f, 0.7f, 0.0f},    {dsp::kHighShelf, 4000.0f, -8.0f, 0.7f, 0.0f},
        {dsp::kLowCut, 400.0f, 0.0f, 0.7f, 2.0f},      {dsp::kHighCut, 3000.0f, 0.0f, 1.5f, 4.0f},
        {dsp::kNotch, 1500.0f, 0.0f, 1.0f, 0.0f},      {dsp::kMultiPeak, 800.0f, 6.0f, 0.5f, 0.0f},
        {dsp::kSpreadBell, 1200.0f, 5.0f, 1.0f, 0.0f},
    };
    for (Case const& c : cases) {
        EqRig rig(band(c.type, c.freq, c.gain, c.q, c.slope));
        auto const h = rig.impulse(32768);
        BandData const& b = rig.data.bands[0];
        dsp::BandDesign const d = dsp::design_band(b.type, b.freq, b.gain, b.q, b.slope, b.spread, kRate,
                                                   b.peaks, b.spread_mode, b.spread_dir);
        for (double f : {60.0, 250.0, 1000.0, 1700.0, 6000.0, 15000.0}) {
            double const want = dsp::detail::response_db(d.sections.data(), d.count, f, kRate);
            if (want < -80.0) continue; // below what a finite response can measure
            EXPECT_NEAR(spectrum_db(h, f, kRate), want, 0.02)
                << "type " << c.type << " at " << f
                << " Hz: " << test::dump_csv("eq_impulse_" + std::to_string(c.type), {h});
        }
    }
}

TEST(EqModule, CombBandEchoesAtItsDelay) {
    struct Case {
        float freq;
        double rate;
        std::size_t delay;
    } const cases[] = {{20.0f, 48000.0, 2400},
                       {5.0f, 48000.0, 2400},
                       {20.0f, 96000.0, 4800},
                       {20.0f, 192000.0, 8191},
                       {1000.0f, 48000.0, 48}};
    for (Case const& c : cases) {
        BandData b = band(dsp::kComb, c.freq, 0.0f);
        b.comb_feedback = 0.5f;
        b.comb_mix = 1.0f;
        EqRig rig(b, c.rate);
        auto const h = rig.impulse(2 * c.delay + 4);
        // y = (1 - fb) v with v = x + fb v[n - delay]: 0.5 at 0, 0.25 one delay later, then 0.125.
        EXPECT_DOUBLE_EQ(h[0], 0.5) << c.freq << " Hz at " << c.rate;
        EXPECT_DOUBLE_EQ(h[c.delay], 0.25) << c.freq << " Hz at " << c.rate;
        EXPECT_DOUBLE_EQ(h[2 * c.delay], 0.125) << c.freq << " Hz at " << c.rate;
        EXPECT_EQ(h[c.delay - 1], 0.0);
    }
}

TEST(EqModule, SideModeFiltersOnlyTheSideSignal) {
    EqRig rig(band(dsp::kBell, 1000.0f, 12.0f, 1.0f));
    rig.data.side = 1;
    std::vector<double> mid_out, side_out;
    for (std::size_t n = 0; n < 48000; ++n) {
        double const s = test::sine(1000.0, kRate, n, 0.25);
        Frame f{0.3 + s, 0.3 - s, true}; // a DC mid and a 1 kHz side
        rig.eq->process(rig.data, f);
        if (n >= 24000) {
            mid_out.push_back((f.left + f.right) * 0.5);
            side_out.push_back((f.left - f.right) * 0.5);
        }
    }
    for (double m : mid_out) ASSERT_NEAR(m, 0.3, 1e-12);
    EXPECT_NEAR(20.0 * std::log10(test::tone_level(side_out, 1000.0, kRate) / 0.25), 12.0, 0.05);

    // A mono frame has no side part and passes untouched.
    Frame mono{0.7, 0.0, false};
    rig.eq->process(rig.data, mono);
    EXPECT_EQ(mono.left, 0.7);
    EXPECT_FALSE(mono.stereo);

    rig.data.side_variant = 1;
    for (std::size_t n = 0; n < 500; ++n) {
        Frame f{test::sine(330.0, kRate, n, 0.4), test::sine(440.0, kRate, n, 0.4), true};
        rig.eq->process(rig.data, f);
        ASSERT_EQ(f.left, static_cast<double>(static_cast<float>(f.left)));
        ASSERT_EQ(f.right, static_cast<double>(static_cast<float>(f.right)));
    }
}

TEST(EqModule, StereoModeRunsEachChannelThroughItsOwnSet) {
    EqRig rig(band(dsp::kLowCut, 2000.0f, 0.0f, 0.7f, 1.0f));
    std::vector<double> left, right;
    for (std::size_t n = 0; n < 48000; ++n) {
        Frame f{test::sine(100.0, kRate, n, 0.5), test::sine(8000.0, kRate, n, 0.5), true};
        rig.eq->process(rig.data, f);
        if (n >= 24000) left.push_back(f.left), right.push_back(f.right);
    }
    EXPECT_LT(test::tone_level(left, 100.0, kRate), 0.5 * 1e-4);
    EXPECT_NEAR(test::tone_level(right, 8000.0, kRate), 0.5, 0.005);
}

// After mono frames the chain splits the EQ before its first stereo frame: the right channel
// must continue exactly where the left one is, comb line included.
TEST(EqModule, SplitStartsTheRightChannelFromTheLeftOne) {
    EqRig rig(band(dsp::kBell, 300.0f, 9.0f, 3.0f, 2.0f));
    BandData comb = band(dsp::kComb, 150.0f, 0.0f);
    comb.comb_feedback = 0.8f;
    rig.data.bands[3] = comb;
    rig.eq->prepare(rig.data, kRate);
    for (std::size_t n = 0; n < 3000; ++n) rig.mono(test::sine(300.0, kRate, n));
    rig.eq->split();
    for (std::size_t n = 3000; n < 8000; ++n) {
        double const x = n < 4000 ? test::sine(300.0, kRate, n) : 0.0;
        Frame f{x, x, true};
        rig.eq->process(rig.data, f);
        ASSERT_EQ(f.left, f.right) << n;
    }
}

// A run at rest taken at once leaves the flush countdown where as many samples of silence, one at a
// time, leave it: from a fresh module and from every part of the countdown.
TEST(EqModule, ARestRunCountsDownToTheFlushAsSampleBySample) {
    for (int lead : {0, 1, 5, 63, 64, 100}) {
        for (int run : {1, 2, 5, 63, 64, 65, 127, 128, 129, 1000}) {
            EqRig fast(band(dsp::kBell, 1000.0f, 6.0f)), plain(band(dsp::kBell, 1000.0f, 6.0f));
            for (int n = 0; n < lead; ++n) {
                double const x = test::sine(440.0, kRate, static_cast<std::size_t>(n), 0.5);
                fast.mono(x);
                plain.mono(x);
            }
            Frame const silence{0.0, 0.0, false};
            fast.eq->rest(fast.data, silence, run);
            for (int n = 0; n < run; ++n) plain.mono(0.0);
            EXPECT_EQ(fast.eq->flush_countdown(), plain.eq->flush_countdown()) << lead << " then " << run;
        }
    }
}

TEST(EqModule, EditsKeepTheStateUnlessTheSectionCountMayChange) {
    EqRig rig(band(dsp::kBell, 500.0f, 6.0f, 1.0f, 1.0f));
    for (std::size_t n = 0; n < 1000; ++n) rig.mono(test::sine(500.0, kRate, n));
    auto const& f0 = rig.eq->filters[0][0];
    ASSERT_NE(f0.s1[0], 0.0);

    ui::ModuleData now = rig.data;
    now.bands[0].freq = 700.0f;
    double const before = f0.s1[0];
    rig.eq->changed(rig.data, now, kRate);
    EXPECT_EQ(f0.s1[0], before) << "a new frequency keeps the memories";
    EXPECT_EQ(f0.count, 2);

    ui::ModuleData sloped = now;
    sloped.bands[0].slope = 3.0f;
    rig.eq->changed(now, sloped, kRate);
    EXPECT_EQ(f0.s1[0], 0.0) << "a new slope clears them";
    EXPECT_EQ(f0.count, 4);

    for (std::size_t n = 0; n < 1000; ++n) rig.mono(test::sine(500.0, kRate, n));
    ui::ModuleData off = sloped;
    off.bands[0].on = 0;
    double const kept = f0.s1[0];
    rig.eq->changed(sloped, off, kRate);
    EXPECT_FALSE(f0.on);
    EXPECT_EQ(f0.s1[0], kept) << "switching off keeps the memories";
    rig.eq->changed(off, sloped, kRate);
    EXPECT_TRUE(f0.on);
    EXPECT_EQ(f0.s1[0], 0.0) << "switching on again starts clean";

    // A design that yields nothing switches the filter off instead of keeping stale sections.
    ui::ModuleData unknown = sloped;
    unknown.bands[0].type = 11;
    rig.eq->changed(sloped, unknown, kRate);
    EXPECT_FALSE(f0.on);
}

struct ChainRig {
    ChainRig() {
        ui::ModuleData eq = ui::make_module(ui::ModuleType::Eq, 5, 0);
        eq.bands[0] = band(dsp::kBell, 1000.0f, 0.0f, 1.0f);
        eq.bands[1] = band(dsp::kBell, 3000.0f, 0.0f, 1.0f);
        eq.bands[2] = band(dsp::kMultiPeak, 60.0f, 3.0f, 4.0f);
        eq.bands[8] = band(dsp::kBell, 6000.0f, 0.0f, 1.0f);
        eq.bands[9] = ui::default_band(); // off
        eq.gain_limit = 12.0f;
        patch->rack.modules[0] = eq;
        patch->rack.count = 1;
    }
    void route(int param) {
        auto& r = patch->routes.items[static_cast<std::size_t>(patch->routes.count++)];
        r.target = ui::module_target(5, param);
        r.depth = 1.0f;
    }
    EqModule& eq() {
        return static_cast<EqModule&>(*chain->paths[static_cast<std::size_t>(chain->active)].slots[0].module);
    }
    ui::ModuleData const& data() {
        return chain->paths[static_cast<std::size_t>(chain->active)].slots[0].data;
    }
    std::unique_ptr<Chain> chain = std::make_unique<Chain>();
    std::unique_ptr<ui::Patch> patch = std::make_unique<ui::Patch>();
};

TEST(EqRouting, RoutesFlagOnlyBandsThatAreOnAndWithinTheBandCount) {
    ChainRig rig;
    rig.route(1);         // band 0 frequency
    rig.route(2 * 3 + 2); // band 2 Q
    rig.route(8 * 3);     // band 8: beyond band_count 7
    rig.route(9 * 3);     // band 9 is off
    rig.patch->routes.items[static_cast<std::size_t>(rig.patch->routes.count++)].target =
        ui::module_target(6, 3); // another module
    rig.patch->routes.items[static_cast<std::size_t>(rig.patch->routes.count++)].target = -5 * 64 - 3;
    rig.chain->commit(*rig.patch);
    std::array<bool, ui::kEqBands> want{};
    want[0] = want[2] = true;
    EXPECT_EQ(rig.eq().modulated, want);

    // The route goes away: the band gets its static design back at once.
    rig.eq().modulation[1] = 0.5f;
    rig.eq().control(rig.data(), kRate);
    EXPECT_NE(rig.eq().filters[0][0].ramp_target[0].a1, rig.eq().filters[0][0].sections[0].a1);
    ui::Patch& p = *rig.patch;
    p.routes.count = 0;
    rig.chain->set_routes(p.routes);
    rig.chain->route_eqs(false);
    EXPECT_EQ(rig.eq().modulated, (std::array<bool, ui::kEqBands>{}));
    dsp::BandFilter fresh;
    fresh.configure(rig.data().bands[0], kRate, true);
    EXPECT_EQ(rig.eq().filters[0][0].sections[0].a1, fresh.sections[0].a1);
    EXPECT_EQ(rig.eq().filters[0][0].ramp_left, 0);
}

TEST(EqRouting, ModulatedGainGlidesToItsNewDesignWithinTheGainLimit) {
    ChainRig rig;
    rig.route(0); // band 0 gain, depth 1
    rig.chain->commit(*rig.patch);
    EqModule& eq = rig.eq();
    ASSERT_TRUE(eq.modulated[0]);
    eq.modulation[0] = 1.0f; // +24 dB asked, the limit is 12
    eq.control(rig.data(), kRate);
    auto const& f = eq.filters[0][0];
    EXPECT_EQ(f.ramp_left, 48);
    // Half-way through the ramp every coefficient lies between the two designs.
    dsp::Section const start = f.sections[0];
    double l = 0.0, r = 0.0;
    for (int n = 0; n < 24; ++n) rig.chain->process_stereo(0.0, 0.0, l, r);
    dsp::Section const target = f.ramp_target[0];
    EXPECT_NEAR(f.sections[0].b0, 0.5 * (start.b0 + target.b0), 1e-12);
    for (int n = 24; n < 48; ++n) rig.chain->process_stereo(0.0, 0.0, l, r);
    EXPECT_EQ(f.ramp_left, 0);
    EXPECT_EQ(f.sections[0].b0, target.b0);
    // Measured: a 1 kHz tone now comes out 12 dB up on both channels.
    std::vector<double> left, right;
    for (std::size_t n = 0; n < 48000; ++n) {
        double const x = test::sine(1000.0, kRate, n, 0.1);
        rig.chain->process_stereo(x, x, l, r);
        if (n >= 24000) left.push_back(l), right.push_back(r);
    }
    EXPECT_NEAR(20.0 * std::log10(test::tone_level(left, 1000.0, kRate) / 0.1), 12.0, 0.05)
        << test::dump_csv("eq_modulated", {left});
    EXPECT_NEAR(20.0 * std::log10(test::tone_level(right, 1000.0, kRate) / 0.1), 12.0, 0.05);
}

TEST(EqRouting, AModulatedCombFollowsAtOnceAndKeepsItsLine) {
    ChainRig rig;
    BandData comb = band(dsp::kComb, 100.0f, 0.0f);
    rig.patch->rack.modules[0].bands[0] = comb;
    rig.route(1);
    rig.chain->commit(*rig.patch);
    EqModule& eq = rig.eq();
    for (int n = 0; n < 300; ++n) {
        double l = 0.0, r = 0.0;
        rig.chain->process_stereo(n == 0 ? 1.0 : 0.0, 0.0, l, r);
    }
    int const write = eq.filters[0][0].comb_write;
    eq.modulation[1] = 0.2f; // one octave up
    eq.control(rig.data(), kRate);
    EXPECT_EQ(eq.filters[0][0].comb_delay, 240);
    EXPECT_EQ(eq.filters[0][0].ramp_left, 0);
    EXPECT_EQ(eq.filters[0][0].comb_write, write);
    EXPECT_EQ(eq.filters[0][0].comb_line[0], 1.0);
}

// Without a flush, a decaying state crosses the denormal range for a while on its way to zero;
// the states are looked at every 50 ms of a minute of silence.
TEST(EqModule, LongSilenceEndsInExactZerosNotDenormals) {
    EqRig rig(band(dsp::kBell, 100.0f, 18.0f, 4.0f, 2.0f));
    BandData comb = band(dsp::kComb, 40.0f, 0.0f);
    comb.comb_feedback = 0.5f;
    rig.data.bands[1] = comb;
    rig.eq->prepare(rig.data, kRate);
    for (std::size_t n = 0; n < 4800; ++n) rig.mono(test::sine(100.0, kRate, n));
    double last = 1.0;
    for (int check = 0; check < 1200; ++check) {
        for (int n = 0; n < 2400; ++n) last = rig.mono(0.0);
        for (auto const& f : rig.eq->filters[0]) {
            for (std::size_t k = 0; k < dsp::kMaxSections; ++k)
                ASSERT_TRUE(std::fpclassify(f.s1[k]) != FP_SUBNORMAL &&
                            std::fpclassify(f.s2[k]) != FP_SUBNORMAL)
                    << "after " << check * 50 << " ms";
            for (double v : std::span(f.comb_line.get(), dsp::kCombLine))
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "after " << check * 50 << " ms";
        }
    }
    EXPECT_EQ(last, 0.0);
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A low, narrow band rings on long after its note; its memories are flushed once they fall below
// -600 dB, so the EQ rests (exact +0.0 out, nothing filtered) within a second and a half instead of
// working through seconds of tail no output can carry.
TEST(EqModule, ALowBandsTailComesToRestSoonAfterItFallsSilent) {
    EqRig rig(band(dsp::kBell, 80.0f, 9.0f, 1.0f));
    for (std::size_t n = 0; n < 9600; ++n) rig.mono(test::sine(60.0, kRate, n, 0.9));
    int silent = 0;
    double largest_late = 0.0;
    Frame probe{0.0, 0.0, false};
    while (!rig.eq->rest_output(rig.data, probe) && silent < 480000) {
        double const y = rig.mono(0.0);
        if (silent >= 24000) largest_late = std::max(largest_late, std::abs(y));
        ++silent;
        probe = Frame{0.0, 0.0, false};
    }
    EXPECT_LT(silent, 72000) << "samples of silence before the EQ rested";
    EXPECT_LT(largest_late, 1e-20) << "what was left half a second into the silence";
    EXPECT_TRUE(same_bits(rig.mono(0.0), 0.0));
}

// A whole EQ of combs, static and modulated bells, MULTI PEAK and cuts, stereo and side (with and
// without the single-precision variant), against the reference filters fed the same designs; the
// modulated bands glide and change size-free every 16 samples, and a split happens midway.
TEST(EqModule, RendersBitForBitLikeAPlainFilterPerBand) {
    struct Case {
        std::string name;
        int side;
        int variant;
    };
    Case const cases[] = {{"stereo", 0, 0}, {"side", 1, 0}, {"side, single precision", 1, 1}};
    for (Case const& c : cases) {
        ui::ModuleData data = ui::make_module(ui::ModuleType::Eq, 5, 0);
        data.side = c.side;
        data.side_variant = c.variant;
        data.bands[0] = band(dsp::kBell, 300.0f, 9.0f, 2.0f, 2.0f);
        BandData comb = band(dsp::kComb, 150.0f, 0.0f);
        comb.comb_feedback = 0.8f;
        comb.comb_mix = 0.6f;
        data.bands[1] = comb;
        data.bands[2] = band(dsp::kMultiPeak, 900.0f, 6.0f, 1.5f);
        data.bands[3] = band(dsp::kBell, 2500.0f, -6.0f, 1.0f, 1.0f);
        comb.freq = 2000.0f;
        comb.comb_feedback = 0.4f;
        data.bands[4] = comb;
        data.bands[5] = band(dsp::kLowCut, 60.0f, 0.0f, 0.7f, 3.0f);
        data.bands[6] = band(dsp::kComb, 90.0f, 0.0f);
        data.bands[6].on = 0;
        auto eq = std::make_unique<EqModule>();
        eq->prepare(data, kRate);
        eq->modulated[0] = true;
        eq->modulated[1] = true;
        eq->modulated[2] = true;
        auto ref = std::make_unique<std::array<std::array<test::ReferenceBandFilter, ui::kEqBands>, 2>>();
        for (auto& set : *ref)
            for (std::size_t b = 0; b < ui::kEqBands; ++b) set[b].configure(data.bands[b], kRate);
        int countdown = 0;
        for (int n = 0; n < 6000; ++n) {
            if (n % 16 == 0) {
                double const t = n / kRate;
                for (std::size_t b = 0; b < 3; ++b) {
                    eq->modulation[3 * b] =
                        static_cast<float>(0.3 * std::sin(9.0 * t + static_cast<double>(b)));
                    eq->modulation[3 * b + 1] =
                        static_cast<float>(0.2 * std::sin(5.0 * t + 2.0 * static_cast<double>(b)));
                    eq->modulation[3 * b + 2] = static_cast<float>(0.1 * std::cos(7.0 * t));
                }
                eq->control(data, kRate);
                // The module's own choice of design is checked elsewhere; here both get it.
                for (std::size_t b = 0; b < 3; ++b) {
                    dsp::BandFilter const& f = eq->filters[0][b];
                    BandData moved = data.bands[b];
                    if (f.comb) {
                        moved.freq = static_cast<float>(kRate / f.comb_delay);
                        (*ref)[0][b].delay = f.comb_delay;
                        if (c.side != 1) (*ref)[1][b].delay = f.comb_delay;
                        continue;
                    }
                    dsp::BandDesign d;
                    d.count = f.count;
                    for (std::size_t k = 0; k < static_cast<std::size_t>(f.count); ++k)
                        d.sections[k] = f.ramp_left > 0 ? f.ramp_target[k] : f.sections[k];
                    (*ref)[0][b].retarget(moved, kRate, d, f.ramp_left > 0 ? f.ramp_left : 1);
                    if (c.side != 1)
                        (*ref)[1][b].retarget(moved, kRate, d, f.ramp_left > 0 ? f.ramp_left : 1);
                }
            }
            if (n == 3000) {
                eq->split();
                for (std::size_t b = 0; b < ui::kEqBands; ++b) (*ref)[1][b] = (*ref)[0][b];
            }
            if (--countdown <= 0) {
                countdown = 64;
                for (auto& set : *ref)
                    for (test::ReferenceBandFilter& f : set) f.flush();
            }
            double const l = 0.5 * std::sin(0.021 * n) + (n % 500 == 0 ? 0.8 : 0.0);
            double const r = 0.4 * std::sin(0.013 * n + 1.0) - (n % 333 == 0 ? 0.7 : 0.0);
            Frame f{l, r, true};
            eq->process(data, f);
            double want_l = l;
            double want_r = r;
            if (c.side != 1) {
                for (std::size_t b = 0; b < ui::kEqBands; ++b) {
                    want_l = (*ref)[0][b].process(want_l);
                    want_r = (*ref)[1][b].process(want_r);
                }
            } else {
                auto const round = [&](double v) {
                    return c.variant ? static_cast<double>(static_cast<float>(v)) : v;
                };
                double const mid = (round(l) + round(r)) * 0.5;
                double side = (round(l) - round(r)) * 0.5;
                for (std::size_t b = 0; b < ui::kEqBands; ++b) side = (*ref)[0][b].process(side);
                want_l = round(mid + side);
                want_r = round(mid - side);
            }
            ASSERT_TRUE(same_bits(f.left, want_l))
                << c.name << ", left, sample " << n << ": " << f.left << " vs " << want_l;
            ASSERT_TRUE(same_bits(f.right, want_r))
                << c.name << ", right, sample " << n << ": " << f.right << " vs " << want_r;
        }
    }
}

// Tone, a silence of seven seconds (the 60 Hz cut takes about five to decay to its flush), the tone
// again and silence: an EQ whose memories have come to rest at +0.0
// gives +0.0 without filtering, and must sound bit for bit like the plain filters throughout, in
// stereo and side mode, with bands whose zeros keep a sign of their own (a notch, a cut) among them.
TEST(EqModule, AtRestOnSilenceItSoundsBitForBitLikeThePlainFilters) {
    for (int side : {0, 1}) {
        ui::ModuleData data = ui::make_module(ui::ModuleType::Eq, 5, 0);
        data.side = side;
        data.bands[0] = band(dsp::kBell, 300.0f, 9.0f, 2.0f, 2.0f);
        data.bands[1] = band(dsp::kLowCut, 60.0f, 0.0f, 0.7f, 3.0f);
        data.bands[2] = band(dsp::kHighShelf, 5000.0f, -4.0f);
        data.bands[3] = band(dsp::kNotch, 1000.0f, 0.0f, 3.0f);
        data.bands[4] = band(dsp::kHighCut, 9000.0f, 0.0f, 0.7f, 2.0f);
        auto eq = std::make_unique<EqModule>();
        eq->prepare(data, kRate);
        eq->reset(data, kRate);
        auto ref = std::make_unique<std::array<std::array<test::ReferenceBandFilter, ui::kEqBands>, 2>>();
        for (auto& set : *ref)
            for (std::size_t b = 0; b < ui::kEqBands; ++b) set[b].configure(data.bands[b], kRate);
        int countdown = 0;
        auto const sounding = [](int n) { return n < 4800 || (n >= 320000 && n < 330000); };
        for (int n = 0; n < 340000; ++n) {
            if (--countdown <= 0) {
                countdown = 64;
                for (auto& set : *ref)
                    for (test::ReferenceBandFilter& f : set) f.flush();
            }
            double const l = sounding(n) ? 0.5 * std::sin(0.021 * n) : 0.0;
            double const r = sounding(n) ? 0.4 * std::sin(0.013 * n + 1.0) : 0.0;
            Frame f{l, r, true};
            eq->process(data, f);
            double want_l = l;
            double want_r = r;
            if (side != 1) {
                for (std::size_t b = 0; b < ui::kEqBands; ++b) {
                    want_l = (*ref)[0][b].process(want_l);
                    want_r = (*ref)[1][b].process(want_r);
                }
            } else {
                double const mid = (l + r) * 0.5;
                double s = (l - r) * 0.5;
                for (std::size_t b = 0; b < ui::kEqBands; ++b) s = (*ref)[0][b].process(s);
                want_l = mid + s;
                want_r = mid - s;
            }
            ASSERT_TRUE(same_bits(f.left, want_l)) << "side " << side << ", left, sample " << n;
            ASSERT_TRUE(same_bits(f.right, want_r)) << "side " << side << ", right, sample " << n;
        }
    }
}

// The design of a modulated band needs scratch space; the first control update on a thread that
// never ran one before must not allocate it.
TEST(EqConcurrency, FirstControlUpdateOnAFreshThreadAllocatesNothing) {
    ChainRig rig;
    rig.route(2 * 3 + 1); // the MULTI PEAK band's frequency
    rig.route(0);
    rig.chain->commit(*rig.patch);
    long allocations = -1;
    std::thread audio([&] {
        test::AllocGuard guard;
        rig.eq().modulation[7] = 0.3f;
        rig.eq().modulation[0] = -0.2f;
        rig.eq().control(rig.data(), kRate);
        for (int n = 0; n < 64; ++n) {
            double l = 0.0, r = 0.0;
            rig.chain->process_stereo(0.1, -0.1, l, r);
        }
        rig.chain->route_eqs(true);
        allocations = guard.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace velmorant::rack
