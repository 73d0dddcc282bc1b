// What the EQ editor computes for its picture: the response curve against the band designer, the
// comb in closed form against the module's own comb filter, the frequency grid, the ghosts of
// modulated bands, the cache that keeps designs out of idle frames, the live signature's floor and
// the bands' link targets; then what it hands the renderer.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/band_filter.h"
#include "dsp/eq_design.h"
#include "engine/live_state.h"
#include "model/band_types.h"
#include "model/make_module.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/band_response.h"
#include "pages/point_editors/eq_editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr int kEqId = 5;
// The plane spans -36 to +48 dB, 84 dB over 168 px, so a decibel is 2 px and the 0 dB line lies at
// 20 + 96 = 116.
constexpr Rect kPlane{10, 20, 300, 168};
constexpr double kRate = 48000.0;

BandData band(int32_t type, float freq, float gain = 0.0f, float q = 1.0f) {
    BandData b = default_band();
    b.on = 1;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.slope = 1.0f;
    b.spread = 0.35f;
    b.comb_feedback = 0.6f;
    b.comb_mix = 0.5f;
    b.peaks = 3;
    b.spread_mode = 2;
    b.spread_dir = 2;
    return b;
}

// One of each type, spread over the plane.
std::vector<BandData> every_type() {
    std::vector<BandData> bands;
    float freq = 40.0f;
    for (BandType const& row : kBandTypes) {
        BandData b = band(row.id, freq, 7.5f, 2.0f);
        // Nine peaks and a steeper bell make these two types' designs larger than the helper's
        // defaults would.
        if (row.id == kMultiPeak) b.peaks = 9, b.spread = 0.6f;
        if (row.id == kBell) b.slope = 3.0f;
        bands.push_back(b);
        // A constant ratio spaces the bands evenly on a logarithmic axis: 40, 84, 176.4 Hz and so
        // on.
        freq *= 2.1f;
    }
    return bands;
}

// The level the band designer gives, the comb's closed form aside.
double designed_db(BandData const& b, double freq_hz) {
    // For a comb this is the function the display itself uses, so the curve test only shows that
    // add_response agrees with it. Whether the closed form is right is settled in the CombResponse
    // test, against the real filter.
    if (b.type == kComb) return band_response(b, freq_hz, kRate);
    dsp::BandDesign const d = dsp::design_band(b.type, b.freq, b.gain, b.q, b.slope, b.spread, kRate, b.peaks,
                                               b.spread_mode, b.spread_dir);
    return dsp::detail::response_db(d.sections.data(), d.count, freq_hz, kRate);
}

RouteData route(int source, int target, float depth, float offset = 0.0f) {
    RouteData r;
    r.source = source;
    r.target = target;
    r.depth = depth;
    r.offset = offset;
    return r;
}

// Each module owns a block of 64 target ids and each band three in a row: gain, frequency, Q. Band
// 3 of module 5 has its gain at 320 + 9 = 329 and its frequency at 330.
int gain_id(int b) {
    return kEqId * 64 + 3 * b;
}

// The model is declared before the editor because the editor is built from it. The editor also
// exists before SetUp puts the module into the rack, so nothing may be asked of it earlier than
// that.
struct EqDisplayTest : testing::Test {
    test::PageModel model;
    EqEditor editor{model, kEqId};

    void SetUp() override {
        model.patch.rack.count = 1;
        model.patch.rack.modules[0] = make_module(ModuleType::Eq, kEqId, 0);
        editor.rect = kPlane;
        editor.layer = 3;
    }
    ModuleData& eq() { return model.patch.rack.modules[0]; }
    void add_route(RouteData const& r) {
        // Writes at the old count, then raises it. Setting the count to 0 is enough to start a new
        // set of routes.
        model.patch.routes.items[std::size_t(model.patch.routes.count++)] = r;
    }
    // A note held, so every switched-on modulator counts as running with its value.
    LiveState& play() {
        // Keeps an engine that is already there, so modulator values stored earlier survive a
        // second call.
        LiveState& live = model.live_state ? *model.live_state : model.make_live();
        live.key_held.store(1);
        return live;
    }
};

TEST_F(EqDisplayTest, TheCurveIsTheSumOfEveryBandsDesignAtEveryGridFrequency) {
    std::vector<BandData> const bands = every_type();
    for (std::size_t i = 0; i < bands.size(); ++i) eq().bands[i] = bands[i];
    std::vector<double> const grid = editor.sample_frequencies();
    // A lower bound rather than an exact size, because bands with several peaks add their own
    // frequencies to the grid.
    ASSERT_GE(grid.size(), 1025u);

    std::vector<double> sum(grid.size(), 0.0);
    for (BandData const& b : bands) {
        SCOPED_TRACE(b.type);
        // Starts from zero for each band, so every design is checked alone before it goes into the
        // sum, and the trace names the type that fails.
        std::vector<double> one(grid.size(), 0.0);
        editor.add_response(b, grid, one);
        for (std::size_t k = 0; k < grid.size(); ++k) {
            ASSERT_NEAR(one[k], designed_db(b, grid[k]), 1e-9) << grid[k] << " Hz";
            sum[k] += one[k];
        }
    }
    std::vector<Point> const curve = editor.curve_points(eq().bands.data(), kEqBands);
    ASSERT_EQ(curve.size(), grid.size());
    for (std::size_t k = 0; k < grid.size(); ++k) {
        EXPECT_NEAR(curve[k].x, editor.x_at_freq(grid[k]), 1e-9);
        // The limits apply to the sum, not to the single bands: +60 and -20 dB give +40, while
        // clipping each first would give 48 - 20 = 28.
        EXPECT_NEAR(curve[k].y, editor.y_at_gain(std::clamp(sum[k], -36.0, 48.0)), 1e-9);
    }
}

TEST_F(EqDisplayTest, NoBandGivesTheZeroDecibelLineAndAnAbsentBandAddsNothing) {
    BandData absent = band(kBell, 1000.0f, 12.0f);
    // Keeps its 12 dB at 1 kHz, so a curve that ignored the switch would leave the 0 dB line.
    absent.on = 0;
    eq().bands[3] = absent;
    for (Point const& p : editor.curve_points(eq().bands.data(), kEqBands))
        ASSERT_DOUBLE_EQ(p.y, kPlane.y + 48.0 * kPlane.h / 84.0);
    EXPECT_EQ(band_response(absent, 1000.0, kRate), 0.0);
}

// The module's comb filter, fed a sine until it settles: its gain in dB at that frequency.
double measured_comb_db(BandData const& b, double freq_hz) {
    dsp::BandFilter filter;
    filter.configure(b, kRate, true);
    double in_sum = 0.0;
    double out_sum = 0.0;
    // One second to settle, one to measure. Even the longest comb delay, 2400 samples, goes round
    // 20 times before the measuring starts. The callers pass whole numbers of hertz, so the
    // measured second holds complete cycles and the power ratio isn't skewed by a cut one.
    int const settle = 48000;
    for (int n = 0; n < settle + 48000; ++n) {
        double const x = std::sin(2.0 * std::numbers::pi * freq_hz * n / kRate);
        double const y = filter.process(x);
        if (n >= settle) in_sum += x * x, out_sum += y * y;
    }
    // A ratio of powers, hence the factor 10 where amplitudes take 20.
    return 10.0 * std::log10(out_sum / in_sum);
}

TEST(CombResponse, MatchesTheModulesCombAndItsDelay) {
    BandData comb = band(kComb, 100.0f);
    // The delay is the rate divided by the frequency, held between one sample and the line's
    // length: 48000 / 100 = 480, while 48000 / 60000 = 0.8 is raised to 1.
    EXPECT_EQ(comb_delay_samples(100.0, kRate), 480);
    EXPECT_EQ(comb_delay_samples(5.0, kRate), 2400) << "below 20 Hz the delay of 20 Hz";
    EXPECT_EQ(comb_delay_samples(60000.0, kRate), 1) << "above the rate one sample";
    EXPECT_EQ(comb_delay_samples(1.0, 1e9), dsp::kCombLine - 1) << "the line's length";

    // 480 samples: peaks of 0 dB at multiples of 100 Hz, dips of 0.5 + 0.2 / 1.6 between them
    // (near, as the stored feedback is a float).
    EXPECT_NEAR(band_response(comb, 100.0, kRate), 0.0, 1e-6);
    // At 50 Hz the delay is half a cycle, so the feedback comes back inverted: the wet half gives
    // 0.5 * 0.4 / 1.6 = 0.125, the dry half 0.5, together 0.625 or about -4.1 dB. At 100 Hz a full
    // cycle fits, the wet half is 0.5 * 0.4 / 0.4 = 0.5 and the sum is 1.
    EXPECT_NEAR(band_response(comb, 50.0, kRate), 20.0 * std::log10(0.625), 1e-6);
    for (double const f : {50.0, 100.0, 175.0, 1234.0})
        EXPECT_NEAR(band_response(comb, f, kRate), measured_comb_db(comb, f), 0.02) << f;

    // Lies below the 20 Hz limit, so the closed form and the filter must both fall back to 2400
    // samples. That is 1.5 cycles at 30 Hz, a dip, and 2.05 cycles at 41 Hz, close to a peak.
    BandData low = band(kComb, 8.0f);
    low.comb_feedback = 0.3f;
    for (double const f : {30.0, 41.0})
        EXPECT_NEAR(band_response(low, f, kRate), measured_comb_db(low, f), 0.02) << f;

    // With no wet part only the dry signal is left, so the response is flat at 0 dB.
    comb.comb_mix = 0.0f;
    for (double const f : {50.0, 100.0, 3000.0}) EXPECT_NEAR(band_response(comb, f, kRate), 0.0, 1e-12);
}

bool holds(std::vector<double> const& grid, double f) {
    // A tolerance instead of equality, as the peak frequencies come out of floating-point
    // arithmetic.
    return std::any_of(grid.begin(), grid.end(), [f](double g) { return std::abs(g - f) < 1e-9; });
}

TEST_F(EqDisplayTest, TheGridSamplesEveryPeakOfAMultiPeakBand) {
    BandData multi = band(kMultiPeak, 1000.0f, 6.0f);
    multi.peaks = 3;
    multi.spread = 1.0f;
    multi.spread_mode = 2; // LINEAR
    struct Case {
        int direction;
        std::vector<double> peaks;
        double not_there;
    };
    // With a spread of one octave, direction 0 stacks the peaks upwards from the band's frequency
    // and direction 2 centres them on it. not_there is a peak of the other direction, so a grid
    // that mixed the two up would fail.
    for (Case const& c :
         {Case{0, {1000.0, 2000.0, 4000.0}, 500.0}, Case{2, {500.0, 1000.0, 2000.0}, 4000.0}}) {
        SCOPED_TRACE(c.direction);
        multi.spread_dir = c.direction;
        eq().bands[2] = multi;
        std::vector<double> const grid = editor.sample_frequencies();
        for (double const f : c.peaks) EXPECT_TRUE(holds(grid, f)) << f;
        EXPECT_FALSE(holds(grid, c.not_there));
        // Looks for a neighbouring pair where the first is greater than or equal to the second;
        // finding none means strictly ascending.
        EXPECT_TRUE(std::adjacent_find(grid.begin(), grid.end(), std::greater_equal<>()) == grid.end())
            << "ascending without duplicates";
        // The added peaks must leave both ends of the range where they are.
        EXPECT_DOUBLE_EQ(grid.front(), 20.0);
        EXPECT_DOUBLE_EQ(grid.back(), 20000.0);
    }
}

TEST_F(EqDisplayTest, GhostsFollowTheModulationAsTheModuleMapsIt) {
    eq().bands[1] = band(kBell, 1000.0f, 6.0f);
    eq().bands[3] = band(kLowCut, 200.0f);
    // A source's number picks both its envelope and its entry in modulator_values, so each source
    // needs the switch here and the value below.
    model.patch.envelopes[2].on = 1;
    model.patch.envelopes[4].on = 1;
    LiveState& live = play();
    live.modulator_values[2].store(0.5f);
    live.modulator_values[4].store(1.0f);

    struct Case {
        const char* name;
        std::vector<RouteData> routes;
        std::vector<int> bands; // ghosted, in order
    };
    // A ghost needs a shift that isn't zero, from value * depth + offset; that is why an offset
    // alone is enough and a route with both at 0 is not.
    Case const cases[] = {
        {"no route", {}, {}},
        {"depth and offset 0", {route(2, gain_id(1), 0.0f, 0.0f)}, {}},
        {"offset alone", {route(2, gain_id(1), 0.0f, 0.25f)}, {1}},
        {"band order, whatever the route order",
         {route(4, gain_id(3) + 1, 0.2f), route(2, gain_id(1), 1.0f)},
         {1, 3}},
        {"a band beyond the band count", {route(2, gain_id(8), 1.0f)}, {}},
    };
    // Switched on, so that only the band count can be what keeps its ghost away.
    eq().bands[8] = band(kBell, 3000.0f);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        model.patch.routes.count = 0;
        for (RouteData const& r : c.routes) add_route(r);
        std::vector<int> got;
        for (EqEditor::Ghost const& g : editor.ghosts()) got.push_back(g.band);
        EXPECT_EQ(got, c.bands);
    }

    // Gain +24 per unit, frequency 5 octaves per unit, Q 4 octaves per unit.
    model.patch.routes.count = 0;
    add_route(route(2, gain_id(1), 1.0f));      // 0.5 -> +12 dB
    add_route(route(2, gain_id(1) + 1, 0.2f));  // 0.1 -> half an octave
    add_route(route(2, gain_id(1) + 2, -0.5f)); // -0.25 -> one octave down
    std::vector<EqEditor::Ghost> const ghosts = editor.ghosts();
    ASSERT_EQ(ghosts.size(), 1u);
    // Gain shifts add up, while frequency and Q are multiplied by powers of two: 6 + 12 = 18 dB,
    // 1000 * 2^0.5 = about 1414 Hz and 1 * 2^-1 = 0.5.
    EXPECT_FLOAT_EQ(ghosts[0].data.gain, 18.0f);
    EXPECT_FLOAT_EQ(ghosts[0].data.freq, float(1000.0 * std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(ghosts[0].data.q, 0.5f);
    EXPECT_DOUBLE_EQ(ghosts[0].point.x, editor.x_at_freq(double(ghosts[0].data.freq)));

    // From here each condition is broken alone and put back before the next, so every empty result
    // has a single cause.
    live.modulator_values[2].store(-1.0f);
    EXPECT_TRUE(editor.ghosts().empty()) << "a source at -1 is off";
    live.modulator_values[2].store(0.5f);
    model.patch.envelopes[2].on = 0;
    EXPECT_TRUE(editor.ghosts().empty()) << "a switched-off source";
    model.patch.envelopes[2].on = 1;
    eq().enabled = 0;
    EXPECT_TRUE(editor.ghosts().empty()) << "a bypassed EQ";
    eq().enabled = 1;
    live.key_held.store(0);
    EXPECT_TRUE(editor.ghosts().empty()) << "nothing live";
}

TEST_F(EqDisplayTest, AModulatedGainStopsAtTheGainLimitAndThePointAtTheTop) {
    eq().bands[0] = band(kBell, 1000.0f, 6.0f);
    model.patch.envelopes[0].on = 1;
    play().modulator_values[0].store(1.0f);
    // (1.0 * 16 + 16 / 3) * 24 = 512 dB on top of the band's own 6.
    add_route(route(0, gain_id(0), 16.0f, 16.0f / 3.0f)); // +512 dB asked
    std::vector<EqEditor::Ghost> ghosts = editor.ghosts();
    ASSERT_EQ(ghosts.size(), 1u);
    // Two separate limits: the value stops at the module's gain limit of 96 dB, the point at the
    // plane's upper edge, which is +48 dB.
    EXPECT_FLOAT_EQ(ghosts[0].data.gain, 96.0f);
    EXPECT_DOUBLE_EQ(ghosts[0].point.y, kPlane.y);
    // The limit works in both directions: 6 - 16 * 24 = -378 dB is held at -30. The single route
    // is changed in place, so the count stays 1.
    eq().gain_limit = 30.0f;
    model.patch.routes.items[0].depth = -16.0f;
    model.patch.routes.items[0].offset = 0.0f;
    ghosts = editor.ghosts();
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_FLOAT_EQ(ghosts[0].data.gain, -30.0f);
}

// Counts every design the display asks for.
int g_designs = 0;
// Passes on to band_design, so the picture stays the same while the calls are counted. As a plain
// function it can't capture anything, which is why the counter is a global.
dsp::BandDesign counting_design(BandData const& b, double rate) {
    ++g_designs;
    return band_design(b, rate);
}

TEST_F(EqDisplayTest, OnlyModulatedAndGlowingBandsAreDesignedPerFrame) {
    for (int b = 0; b < 8; ++b)
        eq().bands[std::size_t(b)] = band(b % 2 ? kBell : kMultiPeak, 60.0f * float(b + 1), 3.0f);
    for (int s = 0; s < 3; ++s) {
        model.patch.envelopes[std::size_t(s)].on = 1;
        // Sources 0, 1 and 2 go to bands 1, 3 and 5, which leaves five of the eight bands
        // unmodulated.
        add_route(route(s, gain_id(2 * s + 1), 0.5f));
    }
    editor.designer = &counting_design;
    LiveState& live = model.make_live();
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 340, 220);
    {
        CairoRenderer renderer(surface, 1.0);
        Painter const painter(renderer, *skin, false);
        auto frame = [&] {
            // Reset here, so each result counts the designs of one frame only.
            g_designs = 0;
            editor.paint(painter);
            return g_designs;
        };
        EXPECT_EQ(frame(), 8) << "the first frame draws the static curve";
        EXPECT_EQ(frame(), 0) << "idle";

        live.key_held.store(1);
        for (int s = 0; s < 3; ++s) live.modulator_values[std::size_t(s)].store(0.3f);
        // The live curve is the kept sum of the five bands at rest plus the three ghosts. The sum
        // is built once, when modulation starts; the ghosts are designed in each frame.
        EXPECT_EQ(frame(), 5 + 3) << "modulation starts: the other five once, the ghosts";
        for (int s = 0; s < 3; ++s) live.modulator_values[std::size_t(s)].store(0.7f);
        EXPECT_EQ(frame(), 3) << "the three ghosted bands";
        // Band 6 isn't modulated, so its glow costs exactly one design more.
        editor.glows[6] = 1.0;
        EXPECT_EQ(frame(), 4) << "and the glowing band";
        editor.glows.clear();

        // Band 4 is one of the five at rest, so the edit makes both kept results stale: 8 designs
        // for the static curve, 5 for the sum of the rest and 3 for the ghosts, 16 in all.
        send_band_edit(model, kEqId, 4, band(kBell, 900.0f, -4.0f));
        EXPECT_EQ(frame(), 8 + 5 + 3) << "after an edit: the static curve, the rest, the ghosts";
        // The modulator values haven't moved since the last frame, yet the ghosts are designed
        // again; only the two sums are kept.
        EXPECT_EQ(frame(), 3);

        live.key_held.store(0);
        // The static curve kept from the edit still holds, so going back to it needs no design.
        EXPECT_EQ(frame(), 0) << "idle again";
    }
    cairo_surface_destroy(surface);
}

TEST_F(EqDisplayTest, SpectrumLevelsBelowTheFloorOrNotFiniteLeaveTheLiveSignature) {
    model.make_live();
    std::vector<double> const levels = {-120.0,
                                        -80.0,
                                        -56.0,
                                        -56.1,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
    // Only entry 17 differs between calls, so two signatures can differ through that level alone.
    auto signature = [&](double level) {
        model.spectrum_buffer.levels_db.fill(-30.0);
        model.spectrum_buffer.levels_db[17] = level;
        Hash h;
        editor.live_hash(h);
        return h.value;
    };
    std::uint64_t const floor = signature(-56.0);
    // Positive infinity counts as silence too, unlike a huge but finite level further down.
    for (double const level : levels) EXPECT_EQ(signature(level), floor) << level;
    EXPECT_NE(signature(-55.7), floor);
    // Steps of a quarter decibel above the -56 dB floor: -20.1 and -20.2 are 143.6 and 143.2 steps
    // up, both in step 143, while -20.3 is 142.8 and falls into step 142.
    EXPECT_EQ(signature(-20.1), signature(-20.2)) << "quarter decibels";
    EXPECT_NE(signature(-20.1), signature(-20.3));
    EXPECT_NE(signature(1e300), floor) << "a huge finite level is as loud as it gets";

    // With the engine gone the hash must keep its starting value, even though the spectrum buffer
    // is still filled.
    model.live_state.reset();
    Hash none;
    editor.live_hash(none);
    EXPECT_EQ(none.value, Hash{}.value) << "nothing without an engine";
}

TEST_F(EqDisplayTest, ASpectrumOfBrokenOrSilentLevelsDrawsNothing) {
    model.make_live();
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    auto images = [&] {
        test::RecordingRenderer recorder;
        Painter const painter(recorder, *skin, false);
        editor.paint_spectrum(painter);
        std::vector<std::string> const ops = recorder.ops();
        return std::count(ops.begin(), ops.end(), "image");
    };
    // Exactly at the floor counts as silent, the same limit the live signature uses.
    model.spectrum_buffer.levels_db.fill(-56.0);
    EXPECT_EQ(images(), 0);
    model.spectrum_buffer.levels_db.fill(std::numeric_limits<double>::quiet_NaN());
    model.spectrum_buffer.levels_db[40] = std::numeric_limits<double>::infinity();
    model.spectrum_buffer.levels_db[41] = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(images(), 0);
    // One usable level is enough for the image, even with an infinite neighbour at 41 and the rest
    // not a number.
    model.spectrum_buffer.levels_db[42] = -20.0;
    EXPECT_EQ(images(), 1);
}

TEST_F(EqDisplayTest, LinkTargetsOfEveryPresentBand) {
    eq().bands[0] = band(kNotch, 500.0f);
    eq().bands[1] = band(kComb, 120.0f);
    eq().bands[2] = band(kBell, 2000.0f, 5.0f);
    eq().bands[3] = band(kMultiPeak, 4000.0f, 5.0f);
    // Switched on but past the count, so it is listed without being linkable: the fifth target,
    // inactive and with no ids.
    eq().bands[9] = band(kBell, 8000.0f); // at or above the band count of 7
    std::string const name = module_short_name(model.patch.rack, kEqId);

    std::vector<LinkTarget> targets;
    editor.link_targets(targets);
    ASSERT_EQ(targets.size(), 5u);
    using Flags = std::vector<bool>;
    // One flag each for gain, frequency and Q, in the order of the target ids. A notch has no gain
    // to modulate, a comb neither gain nor Q.
    Flags const expected[] = {
        {false, true, true}, {false, true, false}, {true, true, true}, {true, true, true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        LinkTarget const& t = targets[std::size_t(i)];
        EXPECT_TRUE(t.active);
        // The three ids are listed even where a flag is false, so flags and targets always pair up
        // by index.
        EXPECT_EQ(t.targets, (std::vector<int>{gain_id(i), gain_id(i) + 1, gain_id(i) + 2}));
        EXPECT_EQ(t.flags, expected[i]);
        // Labels count from 1, indices from 0, so band 9 ends up as 10 below.
        EXPECT_EQ(t.label, name + " " + std::to_string(i + 1));
        EXPECT_EQ(t.note, "");
        EXPECT_DOUBLE_EQ(t.radius, 9.0);
        EXPECT_DOUBLE_EQ(t.x, editor.position(i).x);
        EXPECT_DOUBLE_EQ(t.y, editor.position(i).y);
    }
    EXPECT_FALSE(targets[4].active);
    EXPECT_TRUE(targets[4].targets.empty());
    EXPECT_TRUE(targets[4].flags.empty());
    EXPECT_EQ(targets[4].label, name + " 10");

    eq().enabled = 0;
    targets.clear();
    editor.link_targets(targets);
    // Bypassing leaves the targets in place and only adds the note; the inactive band doesn't get
    // one.
    EXPECT_EQ(targets[2].targets.size(), 3u);
    EXPECT_EQ(targets[2].note, "this EQ is bypassed");
    EXPECT_EQ(targets[4].note, "");
}

// ---- what reaches the renderer ----

struct Drawn {
    std::vector<test::RecordingRenderer::Call> calls;
    // Keeps the drawing order, which the tests use through back() and front().
    std::vector<test::RecordingRenderer::Call> of(std::string const& op) const {
        std::vector<test::RecordingRenderer::Call> out;
        for (auto const& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
};

// Each call has a new recorder, so the result holds one pass only, decorate or paint. The calls
// are copied out, since recorder and skin end with this function.
Drawn draw(EqEditor& editor, bool decorate, bool direct = false) {
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    test::RecordingRenderer recorder;
    Painter const painter(recorder, *skin, direct);
    if (decorate)
        editor.decorate(painter);
    else
        editor.paint(painter);
    return {recorder.calls};
}

bool same(Color const& a, Color const& b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
           std::abs(a.a - b.a) < 1e-9;
}

TEST_F(EqDisplayTest, TheStaticCurveInTheAccentThinAndDimWhenBypassed) {
    auto const skin = flat_skin(ThemeSpec{}, 100, Size{});
    Theme const& theme = skin->theme;
    struct Case {
        const char* name;
        int side;
        int enabled;
        Color colour;
        double width;
    };
    Case const cases[] = {
        {"main", 0, 1, theme.primary, 2.0},
        {"side", 1, 1, theme.secondary, 2.0},
        {"bypassed", 0, 0, {theme.text_dim.r, theme.text_dim.g, theme.text_dim.b, 0.55}, 1.4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        eq().side = c.side;
        eq().enabled = c.enabled;
        Drawn const d = draw(editor, false);
        std::vector<test::RecordingRenderer::Call> const lines = d.of("polyline");
        // Guards back() below. The static curve is taken from the last polyline drawn.
        ASSERT_FALSE(lines.empty());
        auto const& last = lines.back();
        EXPECT_TRUE(same(last.color, c.colour));
        EXPECT_DOUBLE_EQ(last.value, c.width);
        // No band is set up here, so the whole curve lies at 0 dB, y = 116.
        EXPECT_DOUBLE_EQ(last.rect.y, kPlane.y + 48.0 * kPlane.h / 84.0) << "the flat line at 0 dB";
        EXPECT_EQ(d.of("area").size(), c.enabled ? 1u : 0u) << "the fill";
    }
}

TEST_F(EqDisplayTest, TheTopLabelNeedsAHeightOf170) {
    // 168 is the plane's usual height, just under the limit, and 170 is the limit itself, which
    // must already show the label.
    for (double const h : {168.0, 170.0}) {
        editor.rect.h = h;
        Drawn const d = draw(editor, true);
        std::vector<std::string> labels;
        for (auto const& t : d.of("text")) labels.push_back(t.text);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "+48"), h >= 170.0 ? 1 : 0) << h;
        // The gain labels are drawn from the bottom up, so the lowest one comes first.
        EXPECT_EQ(labels.front(), "-36");
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "+0"), 1);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "10k"), 1);
    }
}

TEST_F(EqDisplayTest, TheSpectrumIsDrawnOnlyOverABakedBackdropWithAnEngine) {
    // Filled before there is an engine, so the first check can only come out empty for want of
    // one.
    model.spectrum_buffer.levels_db.fill(-20.0);
    EXPECT_TRUE(draw(editor, false).of("image").empty()) << "no engine";
    model.make_live();
    EXPECT_EQ(draw(editor, false).of("image").size(), 1u);
    EXPECT_TRUE(draw(editor, false, true).of("image").empty()) << "no backdrop";
    // The model notes the ids it is asked for a spectrum; the latest must be this EQ's.
    EXPECT_EQ(model.spectrum_ids.back(), kEqId);
}

} // namespace
