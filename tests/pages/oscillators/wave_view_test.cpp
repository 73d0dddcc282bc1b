// The wave preview's single-cycle values for each kind, the wavetable frames and harmonic counts
// read from a bank of the test's own, the 193-point curve and the stack of ten frames, and the
// layer key that decides when the cached drawing is redone.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "dsp/general_wave.h"
#include "pages/oscillators/wave_view.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_model.h"
#include "tests/support/recording_renderer.h"
#include "user/wavetable_pack.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sets only the kind, the wave and the on switch; the other settings keep their defaults, and
// tests change the ones they need.
Oscillator oscillator(OscKind kind, int wave) {
    Oscillator osc;
    osc.kind = kind;
    osc.wave = wave;
    osc.on = 1;
    return osc;
}

// A bank whose coefficients come from `amplitude(table, frame, k)`.
std::vector<double> box_of(Rect const& r) {
    // Turned into a vector so that EXPECT_EQ can compare two rectangles and print their numbers.
    return {r.x, r.y, r.w, r.h};
}

// Fills the bank with the table outermost, then the frame, then the harmonic, the order wave_value
// reads it in. `k` counts from 0, so coefficient k belongs to harmonic k + 1.
template <typename F> std::vector<float> bank_of(F amplitude) {
    std::vector<float> bank(kWavetableValues);
    for (int t = 0; t < kWavetables; ++t)
        for (int f = 0; f < kWavetableFrames; ++f)
            for (int k = 0; k < kWavetableHarmonics; ++k)
                bank[(static_cast<std::size_t>(t) * kWavetableFrames + f) * kWavetableHarmonics + k] =
                    amplitude(t, f, k);
    return bank;
}

TEST(WaveValue, SubSawRisesWithItsJumpSmoothedOverOneColumn) {
    Oscillator const saw = oscillator(OscKind::Sub, 2);
    // Away from the jump the saw is 2 * phase - 1: a quarter in gives -0.5, three quarters 0.5.
    EXPECT_NEAR(wave_value(saw, nullptr, 0.25), -0.5, 1e-12);
    EXPECT_NEAR(wave_value(saw, nullptr, 0.75), 0.5, 1e-12);
    EXPECT_NEAR(wave_value(saw, nullptr, 0.0), 0.0, 1e-12) << "the jump's middle at the cycle start";
    // Starts one column in, because at phase 0 the value is the middle of the jump and not yet on
    // the rising line.
    double previous = wave_value(saw, nullptr, kWaveStep);
    for (int i = 2; i < kWaveColumns; ++i) {
        double const s = wave_value(saw, nullptr, i * kWaveStep);
        EXPECT_GT(s, previous) << i;
        previous = s;
    }
    // Half a column before the wrap the plain line would be close to 1; the smoothing has already
    // pulled it down.
    EXPECT_LT(wave_value(saw, nullptr, 1.0 - kWaveStep / 2), 0.9) << "smoothed into the jump";
}

TEST(WaveValue, SquaresAndTheQuarterPulse) {
    struct Case {
        int wave;
        double phase;
        double value;
    };
    // A phase right on a jump gives 0, the middle between the levels: wave 3 at 0.5, wave 5 at
    // 0.25. Wave 5 is the quarter pulse, high for the first quarter of the cycle and low for the
    // remaining three.
    Case const cases[] = {
        {3, 0.25, 1.0}, {3, 0.75, -1.0}, {7, 0.25, 1.0},   {7, 0.75, -1.0}, {9, 0.25, 1.0},
        {3, 0.5, 0.0},  {5, 0.125, 1.0}, {5, 0.375, -1.0}, {5, 0.75, -1.0}, {5, 0.25, 0.0},
        {0, 0.25, 1.0}, {4, 0.25, 1.0},  {6, 0.0, 0.0},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(wave_value(oscillator(OscKind::Sub, c.wave), nullptr, c.phase), c.value, 1e-9)
            << "wave " << c.wave << " at " << c.phase;
    // An empty slot draws like a SUB.
    EXPECT_NEAR(wave_value(oscillator(OscKind::Empty, 2), nullptr, 0.25), -0.5, 1e-12);
    // The triangle peaks at 1 a quarter in.
    EXPECT_NEAR(wave_value(oscillator(OscKind::Sub, 1), nullptr, 0.25), 1.0, 0.02);
}

TEST(WaveValue, BlendIsTheEnginesOwnFormula) {
    Oscillator osc = oscillator(OscKind::Blend, 4);
    osc.blend = 0.5f;
    for (int i = 0; i < kWaveColumns; i += 7) {
        double const phase = i * kWaveStep;
        // 0.5 is exact as a float, so the field and the literal hand the formula the same number
        // and the results can be compared this tightly.
        EXPECT_DOUBLE_EQ(wave_value(osc, nullptr, phase), dsp::general_wave(4, phase, kWaveStep, 0.5)) << i;
    }
}

TEST(WaveValue, WavetablePositionsPickFramesAndTheirMix) {
    // Frame f is the single harmonic f + 1.
    std::vector<float> const bank = bank_of([](int, int f, int k) { return k == f ? 1.0f : 0.0f; });
    // The expected wave is a mix of two sines, the second with `weight` and the first with the
    // rest.
    struct Case {
        float position;
        int first_harmonic;
        int second_harmonic;
        double weight; // of the second
    };
    // Positions are clamped to 0..1 and multiplied by 32: 0.5 is frame 16, harmonic 17. 0.25 + 0.5
    // / 32 falls half way between frames 8 and 9, so harmonics 9 and 10 count half each. -0.3 and
    // 1.7 give the first and the last frame.
    Case const cases[] = {
        {0.5f, 17, 18, 0.0}, {1.0f, 33, 32, 0.0}, {0.0f, 1, 2, 0.0},
        {-0.3f, 1, 2, 0.0},  {1.7f, 33, 32, 0.0}, {0.25f + 0.5f / 32, 9, 10, 0.5},
    };
    for (Case const& c : cases) {
        Oscillator osc = oscillator(OscKind::Wavetable, 5);
        osc.wt_position = c.position;
        // Different harmonics can agree at a single phase; several phases tell them apart.
        for (double phase : {0.013, 0.1, 0.37, 0.8}) {
            double const want = (1 - c.weight) * std::sin(kTwoPi * c.first_harmonic * phase) +
                                c.weight * std::sin(kTwoPi * c.second_harmonic * phase);
            EXPECT_NEAR(wave_value(osc, bank.data(), phase), want, 1e-9) << c.position << " at " << phase;
        }
    }
}

TEST(WaveValue, TheFirstFourTablesUseTwentyFourHarmonics) {
    // Harmonics 24 and 25 (coefficients 23 and 24) everywhere, with the table's own amplitude.
    std::vector<float> const bank = bank_of([](int t, int, int k) {
        // Coefficient 23 grows with the table number, so reading the wrong table shows in the sum;
        // coefficient 24 is the first one that the low tables leave out.
        return k == 23 ? 1.0f + t : k == 24 ? 0.5f : 0.0f;
    });
    // At this phase harmonic 24 is near its peak, sin(2 pi * 0.24) = 0.998, and harmonic 25 is at
    // it, sin(2 pi * 0.25) = 1, so a wrongly kept or dropped one changes the sum clearly.
    double const phase = 0.01;
    for (int table = 0; table < kWavetables; ++table) {
        Oscillator osc = oscillator(OscKind::Wavetable, table);
        double const low = (1.0 + table) * std::sin(kTwoPi * 24 * phase);
        // Tables 0 to 3 stop after 24 harmonics, so the 0.5 of harmonic 25 is missing there.
        // Further down, index 40 ends at table 11, whose amplitude is 1 + 11 = 12.
        double const high = table < 4 ? 0.0 : 0.5 * std::sin(kTwoPi * 25 * phase);
        EXPECT_NEAR(wave_value(osc, bank.data(), phase), low + high, 1e-9) << table;
    }
    // Table indexes beyond the bank use the nearest table.
    EXPECT_NEAR(wave_value(oscillator(OscKind::Wavetable, 40), bank.data(), phase),
                12.0 * std::sin(kTwoPi * 24 * phase) + 0.5 * std::sin(kTwoPi * 25 * phase), 1e-9);
}

TEST(WaveValue, ASineBankDrawsSines) {
    // All frames hold the same sine, so mixing any two of them gives that sine back and the
    // position must not matter.
    std::vector<float> const bank = bank_of([](int, int, int k) { return k == 0 ? 1.0f : 0.0f; });
    for (int table : {0, 6, 11})
        for (float position : {0.0f, 0.4f, 1.0f}) {
            Oscillator osc = oscillator(OscKind::Wavetable, table);
            osc.wt_position = position;
            EXPECT_NEAR(wave_value(osc, bank.data(), 0.3), std::sin(kTwoPi * 0.3), 1e-12);
        }
    // The process-wide bank is there once a preview asked for it, and stays the same.
    float const* bank_now = preview_bank();
    ASSERT_NE(bank_now, nullptr);
    // A second call returns the same pointer, and the shared variable holds it too, so a pointer
    // taken by one preview stays usable beside those of others.
    EXPECT_EQ(preview_bank(), bank_now);
    EXPECT_EQ(detail::wavetable_bank.load(), bank_now);
}

TEST(WaveCurve, OneClosedCycleInTheMiddleNinetyPerCent) {
    Oscillator const sine = oscillator(OscKind::Sub, 0);
    std::vector<Point> points;
    // The curve is inset by 6 on all sides: x runs from 106 to 298, one unit for each of the 192
    // steps, and the inner height is 80 from y = 56.
    Rect const area{100, 50, 204, 92};
    wave_cycle_points(sine, nullptr, area, points);
    ASSERT_EQ(points.size(), 193u);
    EXPECT_DOUBLE_EQ(points.front().x, 106);
    EXPECT_DOUBLE_EQ(points.back().x, 298);
    EXPECT_DOUBLE_EQ(points.back().y, points.front().y) << "the last point repeats the first phase";
    // Point 48 of 192 is a quarter of the cycle, where the sine is 1. Full scale takes the middle
    // 90 % of the height, so the peak is at 56 + 4 = 60 and the trough, at point 144, at 132.
    EXPECT_DOUBLE_EQ(points[48].y, 56 + 80 * 0.05) << "the peak, 5 % below the top";
    EXPECT_DOUBLE_EQ(points[144].y, 56 + 80 * 0.95);
    // Values beyond -1..1 are flattened there too.
    Oscillator loud = oscillator(OscKind::Blend, 4);
    loud.blend = 1.0f;
    wave_cycle_points(loud, nullptr, area, points);
    // The small allowance is for rounding only; a value over 1 must end on the same line as the
    // peak.
    for (Point const& p : points) EXPECT_GE(p.y, 56 + 80 * 0.05 - 1e-9);

    // A stack frame at position 1 sits 16 right and 20/43 of the inner height lower.
    std::vector<float> const bank = bank_of([](int, int, int k) { return k == 0 ? 1.0f : 0.0f; });
    Oscillator table = oscillator(OscKind::Wavetable, 2);
    Rect const stack{0, 0, 236, 98}; // inner height 86
    wave_frame_points(table, bank.data(), stack, 0.0, points);
    EXPECT_DOUBLE_EQ(points[0].x, 10);
    // The base line of position 0 is 9/43 of the inner height down, 18 of 86, and full scale is
    // 17/86 of it, so the peak at point 48 is 17 higher.
    EXPECT_DOUBLE_EQ(points[0].y, 6 + 18);
    EXPECT_DOUBLE_EQ(points[48].y, 6 + 18 - 17);
    // A frame is 200 wide in a view of 236: 10 are kept free at either side, and 16 go to the
    // shift between the first and the last frame.
    EXPECT_DOUBLE_EQ(points[192].x, 10 + 200);
    wave_frame_points(table, bank.data(), stack, 1.0, points);
    EXPECT_DOUBLE_EQ(points[0].x, 26);
    EXPECT_DOUBLE_EQ(points[0].y, 6 + 18 + 40);
}

TEST(WaveCurve, TheStackFramesDrawTheValuesOfTheirPositions) {
    float const* bank = preview_bank();
    Rect const stack{0, 0, 236, 98};
    double const e = 86;
    std::vector<Point> points;
    for (int table : {1, 7})
        for (double position : {0.0, 0.3, 0.77, 1.0}) {
            Oscillator osc = oscillator(OscKind::Wavetable, table);
            wave_frame_points(osc, bank, stack, position, points);
            // Set only after the points were made, so they must have come from the position passed
            // in and not from the oscillator's own.
            osc.wt_position = static_cast<float>(position);
            for (int i : {0, 5, 50, 101, 191, 192}) {
                // Index 192 wraps to phase 0, since the last point closes the cycle. Values are
                // clamped before they are scaled, as the curve does.
                double const s = std::clamp(wave_value(osc, bank, (i % 192) / 192.0), -1.0, 1.0);
                // With e = 86 this is 6 + 18 + 40 * position - 17 * s; at position 0.3 a value of
                // 1 lands at 19.
                double const y = 6 + (9.0 / 43) * e + (20.0 / 43) * e * position - (17.0 / 86) * e * s;
                EXPECT_NEAR(points[i].y, y, 1e-9) << table << " at " << position << ", point " << i;
            }
        }
}

struct WaveViewDrawing : testing::Test {
    test::PageModel model;
    // A shared pointer, so that a test can swap in another skin; paint() uses whichever is set at
    // the time.
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, {400, 300});

    // The last test also calls this directly to undo the changes of its previous case.
    void SetUp() override {
        model.patch.oscillators[0] = oscillator(OscKind::Sub, 2);
        model.patch.oscillators[1] = oscillator(OscKind::Wavetable, 4);
        model.patch.oscillators[1].wt_position = 0.3f;
    }
    test::RecordingRenderer paint(WaveView& view) {
        test::RecordingRenderer out;
        Painter painter(out, *skin, false);
        view.paint(painter);
        return out;
    }
};

TEST_F(WaveViewDrawing, OneCurveOrNineGhostsAndTheCurrentFrame) {
    WaveView cycle(model, 0, 1, false);
    cycle.rect = {10, 10, 200, 80};
    cycle.layer = 7;
    test::RecordingRenderer const one = paint(cycle);
    ASSERT_FALSE(one.calls.empty());
    EXPECT_EQ(one.calls[0].op, "cached");
    EXPECT_EQ(one.calls[0].id, 7);
    // The cached layer reaches 2 beyond the view on all sides: 10 - 2 = 8 and 200 + 4 = 204.
    EXPECT_EQ(box_of(one.calls[0].rect), box_of({8, 8, 204, 84}));
    StaticScene scene;
    cycle.scene(scene);
    // The view adds one well to the static scene and no card.
    ASSERT_EQ(scene.wells.size(), 1u);
    EXPECT_TRUE(scene.cards.empty());

    WaveView stack(model, 1, 2, true);
    stack.rect = {10, 100, 236, 98};
    test::RecordingRenderer const drawn = paint(stack);
    // A polyline records its line width as the call's value. Ten are expected: nine thin ghosts
    // and then the current frame, twice as wide.
    std::vector<double> widths;
    std::vector<double> alphas;
    for (auto const& c : drawn.calls)
        if (c.op == "polyline") {
            widths.push_back(c.value);
            alphas.push_back(c.color.a);
        }
    ASSERT_EQ(widths.size(), 10u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(widths[i], 1.0);
    EXPECT_EQ(widths[9], 2.0);
    EXPECT_NEAR(alphas[0], 0.16 * skin->theme.text.a, 1e-9);
    // The current frame is the last call of all, so it lies over the ghosts; its colour is the
    // theme's tertiary.
    Color const& last = drawn.calls.back().color;
    EXPECT_EQ(std::vector<double>({last.r, last.g, last.b}),
              std::vector<double>({skin->theme.tertiary.r, skin->theme.tertiary.g, skin->theme.tertiary.b}));
}

TEST_F(WaveViewDrawing, OnlyTheFourShapeSettingsChangeTheLayerKey) {
    Oscillator const base = model.patch.oscillators[1];
    std::uint64_t const key = wave_layer_key(base);
    // FNV-1a over the little-endian bytes of kind, wave, blend bits and position bits.
    std::uint64_t fnv = 0x14650fb0739d0383ull;
    // Takes a word from its lowest byte up, mixing the byte in before multiplying. Swapping those
    // two steps or the byte order would give another key.
    auto feed = [&fnv](std::uint32_t word) {
        for (int i = 0; i < 4; ++i) fnv = (fnv ^ ((word >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    };
    // The order is part of the key: kind 3, wave 4, then the bits of the untouched blend and of
    // the position. The floats go in as bits, so the slightest change of either counts.
    feed(3);
    feed(4);
    feed(std::bit_cast<std::uint32_t>(0.0f));
    feed(std::bit_cast<std::uint32_t>(0.3f));
    EXPECT_EQ(key, fnv);
    // Changes that leave the drawn shape alone, such as the level or the envelope, must keep the
    // key, or the cached drawing would be redone for nothing.
    Oscillator other = base;
    other.level = 0.1f;
    other.octave = 2.0f;
    other.adsr_on = 1;
    other.attack = 900.0f;
    other.on = 0;
    EXPECT_EQ(wave_layer_key(other), key);
    Oscillator changed = base;
    changed.wave = 5;
    EXPECT_NE(wave_layer_key(changed), key);
    // Back to the base before the next change, so that one setting at a time is shown to alter the
    // key.
    changed = base;
    changed.wt_position = 0.31f;
    EXPECT_NE(wave_layer_key(changed), key);
    changed = base;
    changed.blend = 0.2f;
    EXPECT_NE(wave_layer_key(changed), key);
    changed = base;
    changed.kind = OscKind::Sub;
    EXPECT_NE(wave_layer_key(changed), key);

    // The key reaches the cached layer: the same for a level change, new for a position change.
    WaveView view(model, 1, 0, false);
    view.rect = {0, 0, 236, 98};
    WaveView stack(model, 1, 0, true);
    stack.rect = view.rect;
    // The first call is the cached layer, and its value carries the key.
    double const first = paint(view).calls.at(0).value;
    test::RecordingRenderer const stack_first = paint(stack);
    model.patch.oscillators[1].level = 0.9f;
    model.patch.oscillators[1].octave = -1.0f;
    EXPECT_EQ(paint(view).calls.at(0).value, first);
    Hash before;
    // The stack's hash must follow the position even though its layer key does not; otherwise the
    // moved frame on top would not be redrawn.
    stack.hash(before);
    model.patch.oscillators[1].wt_position = 0.8f;
    EXPECT_NE(paint(view).calls.at(0).value, first);
    Hash after;
    stack.hash(after);
    EXPECT_NE(before.value, after.value);
    // The stack's ghosts stand still while the position moves: their layer keeps its key and only
    // the frame on top, drawn after it, moves.
    test::RecordingRenderer const stack_moved = paint(stack);
    EXPECT_EQ(stack_moved.calls.at(0).value, stack_first.calls.at(0).value);
    EXPECT_NE(stack_moved.calls.back().rect.y, stack_first.calls.back().rect.y);
}

// The stack keeps its ghosts in a layer across frames; whatever they are drawn from must show in the
// next frame as it would in a first one, and a position change must move the frame on top.
TEST_F(WaveViewDrawing, EveryChangeOfTheStackShowsInTheNextFrame) {
    // A change gets the test as well as the view, since it may touch the model, the skin or the
    // view's own rect.
    struct Case {
        char const* name;
        std::function<void(WaveViewDrawing&, WaveView&)> change;
    };
    ThemeSpec light{};
    // Without a break the last light theme of the list is taken; if none were light, the default
    // spec would stay.
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) light = builtin_themes()[i].spec;
    Case const cases[] = {
        {"the position",
         [](WaveViewDrawing& t, WaveView&) { t.model.patch.oscillators[1].wt_position = 0.7f; }},
        {"the table", [](WaveViewDrawing& t, WaveView&) { t.model.patch.oscillators[1].wave = 8; }},
        {"the theme",
         [light](WaveViewDrawing& t, WaveView&) {
             t.skin = flat_skin(light, 100, {400, 300});
         }},
        {"the size", [](WaveViewDrawing&, WaveView& v) { v.rect.h -= 20.0; }},
    };
    // Draws the view on a cleared surface and returns a copy of its bytes, so that a later frame
    // on the same surface cannot alter an earlier result.
    auto frame = [](WaveView& view, Skin const& look, CairoRenderer& renderer, cairo_surface_t* surface) {
        renderer.clear(look.theme.background);
        view.paint(Painter(renderer, look, false));
        // Cairo may still hold drawing back; the flush has to come before the pixels are read.
        cairo_surface_flush(surface);
        int const bytes = cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(data, data + bytes);
    };
    for (Case const& c : cases) {
        // Brings back the oscillators, and the next line the skin, that the previous case may have
        // changed.
        SetUp();
        skin = flat_skin(ThemeSpec{}, 100, {400, 300});
        WaveView view(model, 1, 0, true);
        view.rect = {16.3, 20, 268, 108};
        view.layer = 3;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 150);
        cairo_surface_t* fresh_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 150);
        {
            // The renderers live in this inner block so that they are gone before the surfaces
            // they draw on are destroyed.
            CairoRenderer renderer(surface, 1.0);
            // This first frame fills the renderer's layer, which the frame after the change then
            // meets.
            std::vector<unsigned char> const before = frame(view, *skin, renderer, surface);
            c.change(*this, view);
            std::vector<unsigned char> const after = frame(view, *skin, renderer, surface);
            // A second renderer that has kept nothing from before. Its picture is what a first
            // frame looks like, and the one drawn with the kept layer must match it byte for byte.
            CairoRenderer fresh(fresh_surface, 1.0);
            EXPECT_TRUE(after == frame(view, *skin, fresh, fresh_surface)) << c.name;
            // Guards the comparison above: two equal pictures prove nothing if the change had no
            // visible effect.
            EXPECT_FALSE(after == before) << c.name << " changes the picture";
        }
        cairo_surface_destroy(fresh_surface);
        cairo_surface_destroy(surface);
    }
}

} // namespace
