// The CHORD RESONATOR card's plot inside a real card of an offscreen editor: chord titles and key
// colours, presses on the keyboard strip (root, Custom mask, black and white key zones, refusals
// while following), the followed root turning a Custom mask, the peaks above the low cut and
// their alpha, and the live spectrum's drawing and hash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/chord_table.h"
#include "pages/rack/chord_plot.h"
#include "render/color.h"
#include "tests/pages/rack/graph_rig.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::GraphRig;
using test::rack_of;

// Builds an editor with a single chord resonator card and tests its plot from both ends:
// parameters are set in the patch and the recorded drawing calls are examined, or the pointer
// clicks the strip and the parameters are read back. The fixture repeats the plot's geometry, so
// the tests can aim at a key and pick its fill out of the recording. Tests that need a held note
// or a spectrum ask for a live block and write to it directly. The hashes are compared before and
// after a change to show which state makes the plot redraw. The constants are indices into the
// module's parameters.
constexpr int kChord = 0;
constexpr int kFollow = 1;
constexpr int kRoot = 2;
constexpr int kLowCut = 6;
// Holds one bit per pitch class, stored as a float: E is pitch class 4, so it alone gives 16, and
// all twelve give 4095.
constexpr int kMask = 9;

struct ChordRig : GraphRig {
    // Follow is switched off here because a following plot refuses presses on the strip; tests of
    // following switch it on themselves. Without with_live there is no live block to read a voice
    // or a spectrum from.
    explicit ChordRig(bool with_live = false)
        : GraphRig(test::patch_with(rack_of({ModuleType::ChordResonator})), with_live) {
        reveal(1);
        set(kFollow, 0.0f);
    }
    ChordPlot& plot() { return get<ChordPlot>("module.1.graph"); }
    ModuleData& module() { return patch().rack.modules[0]; }
    void set(int param, float value) { module().params[static_cast<std::size_t>(param)] = value; }
    float param(int p) { return module().params[static_cast<std::size_t>(p)]; }

    // The strip is seven white keys wide, with no separate width for the black ones.
    double key_width() { return plot().rect.w / 7.0; }
    double strip_top() { return plot().rect.y + plot().rect.h - 24.0; }
    // A click at a point of the strip through the editor's routing; what the editor's patch holds
    // afterwards shows whether it was taken.
    bool click(double x, double y, MouseButton button = MouseButton::primary) {
        test::Pointer pointer{*editor};
        pointer.time = editor->now();
        // The press goes through the editor, so the result also shows whether the plot was the
        // component that took it, not just whether it would have.
        Component* const taker = pointer.press(x, y, button);
        pointer.release(x, y, button);
        return taker == &plot();
    }
    // The centre of the white key (lower zone) of a pitch class.
    Point white_key(int pitch_class) {
        // Black keys map to -1, so pass white pitch classes only. E (4) has index 2 and its centre
        // lies 2.5 key widths in; 20 below the strip's top is clear of the black keys, which end
        // at 14.4.
        static constexpr int kIndex[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
        return {plot().rect.x + key_width() * (kIndex[pitch_class] + 0.5), strip_top() + 20.0};
    }
    std::string title() {
        // The title is recognised by how it is drawn, as the first text of height 10 at full
        // alpha. The result is empty when no call matches.
        test::PointRecorder const out = paint(plot());
        for (auto const& c : out.calls)
            if (c.op == "text" && c.rect.h == 10.0 && c.color.a == 1.0 && c.value == 0.0) return c.text;
        return {};
    }
};

Color pitch_colour(int p) {
    // Spreads the hues evenly over the twelve pitch classes, so C is at 0 and E at 4 / 12.
    return from_hsv({p / 12.0, 0.55, 1.0});
}

// Leaves alpha out, so a key's colour can be checked whatever its strength.
bool same_rgb(Color const& a, Color const& b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9;
}

// The fills of the seven white keys, C to B.
std::vector<Color> white_key_fills(test::PointRecorder const& out, Rect const& plot) {
    // White keys are told from other fills by starting at the strip's top and filling its full
    // height of 24. Callers check that there are seven before indexing.
    std::vector<Color> fills;
    double const top = plot.y + plot.h - 24.0;
    for (auto const& c : out.calls)
        if (c.op == "fill" && c.rect.y == top && c.rect.h == 24.0) fills.push_back(c.color);
    return fills;
}

TEST(ChordPlot, CustomMaskTogglesPitchClasses) {
    ChordRig rig;
    rig.set(kChord, float(dsp::kCustomChord));
    rig.set(kMask, 0.0f);
    EXPECT_TRUE(rig.paint(rig.plot()).has_text("NO NOTES: CLICK KEYS BELOW"));
    EXPECT_EQ(chord_notes(rig.module(), nullptr).count, 0);

    // The first click sets bit 4, giving 16, and the second clears it again. With the Custom chord
    // a press edits the mask and leaves the root alone.
    Point const e = rig.white_key(4);
    EXPECT_TRUE(rig.click(e.x, e.y));
    EXPECT_EQ(rig.param(kMask), 16.0f);
    EXPECT_FALSE(rig.paint(rig.plot()).has_text("NO NOTES: CLICK KEYS BELOW"));
    EXPECT_TRUE(rig.click(e.x, e.y));
    EXPECT_EQ(rig.param(kMask), 0.0f);
    EXPECT_EQ(rig.param(kRoot), 0.0f) << "the root stays";
}

TEST(ChordPlot, MajorOnCIsTitledAndPressingGMovesTheRoot) {
    ChordRig rig;
    rig.set(kChord, 0.0f);
    rig.set(kRoot, 0.0f);
    EXPECT_EQ(rig.title(), "C Major");
    std::vector<Color> const fills = white_key_fills(rig.paint(rig.plot()), rig.plot().rect);
    ASSERT_EQ(fills.size(), 7u);
    // C major is C, E and G: white keys 0, 2 and 4, but pitch classes 0, 4 and 7.
    for (int i : {0, 2, 4})
        EXPECT_TRUE(same_rgb(fills[std::size_t(i)], pitch_colour(i == 0 ? 0 : i == 2 ? 4 : 7))) << i;
    for (int i : {1, 3, 5, 6}) EXPECT_NEAR(fills[std::size_t(i)].a, 0.14, 1e-9) << "not in the chord";

    // With a chord other than Custom the same press moves the root instead, and the mask stays as
    // it was.
    Point const g = rig.white_key(7);
    EXPECT_TRUE(rig.click(g.x, g.y));
    EXPECT_EQ(rig.param(kRoot), 7.0f);
    EXPECT_EQ(rig.param(kMask), 0.0f);
    EXPECT_EQ(rig.title(), "G Major");
}

TEST(ChordPlot, FollowingRefusesPressesAndTurnsTheCustomMask) {
    ChordRig rig(true);
    rig.set(kFollow, 1.0f);
    rig.set(kChord, float(dsp::kCustomChord));
    rig.set(kRoot, 0.0f);
    rig.set(kMask, 16.0f);    // E over C
    rig.live->voice_key = 68; // G#
    // The voice key gives the root: 68 modulo 12 is 8. The stored E is turned up by 8, and 4 + 8 =
    // 12 wraps round to 0.
    test::PointRecorder const out = rig.paint(rig.plot());
    EXPECT_TRUE(out.has_text("FOLLOWING"));
    ChordNotes const notes = chord_notes(rig.module(), rig.live.get());
    EXPECT_EQ(notes.root, 8);
    ASSERT_EQ(notes.count, 1);
    EXPECT_EQ(notes.pitch_classes[0], 0) << "E moved up 8 semitones is C";
    std::vector<Color> const fills = white_key_fills(out, rig.plot().rect);
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_TRUE(same_rgb(fills[0], pitch_colour(0)));
    EXPECT_EQ(rig.title(), "G# Custom");

    Point const e = rig.white_key(4);
    // The refused click must leave the stored mask at 16; the turn is applied when the notes are
    // worked out and is never written back.
    EXPECT_FALSE(rig.click(e.x, e.y));
    EXPECT_EQ(rig.param(kMask), 16.0f);

    rig.live->voice_key = -1; // no note held: the stored root, the mask as stored
    ChordNotes const idle = chord_notes(rig.module(), rig.live.get());
    EXPECT_EQ(idle.root, 0);
    ASSERT_EQ(idle.count, 1);
    EXPECT_EQ(idle.pitch_classes[0], 4);
}

TEST(ChordPlot, KeyZonesOfTheStrip) {
    ChordRig rig;
    Rect const r = rig.plot().rect;
    double const k = rig.key_width();
    double const top = rig.strip_top();
    struct Case {
        double x;
        double y;
        int pitch_class;
    };
    // A black key is centred on the boundary between two white keys and reaches 0.3 key widths to
    // each side, in the upper 14.4 of the strip's 24. At 1.8 widths the boundary at 2 is 0.2 away,
    // so y 5 gives D# and y 20 gives D.
    Case const cases[] = {
        {r.x + 2 * k - 0.2 * k, top + 5.0, 3},  // D#: within 0.3 K of the boundary, upper part
        {r.x + 2 * k - 0.2 * k, top + 20.0, 2}, // the same x below the black keys: D
        {r.x + 2 * k + 0.2 * k, top + 5.0, 3},
        {r.x + 2 * k + 0.2 * k, top + 20.0, 4},
        {r.x + k - 0.35 * k, top + 5.0, 0}, // beyond 0.3 K: the white key
        {r.x + 6 * k, top + 1.0, 10},
        {r.x + 6.5 * k, top + 10.0, 11},
        {r.x + 0.1, top + 23.0, 0},
        {r.x + r.w - 0.1, top + 23.0, 11},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pitch_class);
        EXPECT_EQ(chord_key_at(r.x, r.w, c.x, c.y < top + 14.4), c.pitch_class);
        // No key stands for 5.5, so a root equal to the expected pitch class proves that this
        // click wrote it.
        rig.set(kRoot, 5.5f);
        EXPECT_TRUE(rig.click(c.x, c.y));
        EXPECT_EQ(rig.param(kRoot), float(c.pitch_class));
    }
    // Outside the strip, or with the secondary button, nothing is taken.
    rig.set(kRoot, 1.0f);
    // One pixel above the strip the plot does not even count as hit, so the click there goes past
    // it.
    EXPECT_FALSE(rig.plot().hit(r.x + 10.0, top - 1.0));
    EXPECT_FALSE(rig.click(r.x + 10.0, top - 1.0));
    EXPECT_FALSE(rig.click(r.x + 10.0, top + 20.0, MouseButton::secondary));
    EXPECT_EQ(rig.param(kRoot), 1.0f);
}

TEST(ChordPlot, LowCutFourHundredStartsThePeaksOnNote68) {
    ChordRig rig;
    rig.set(kChord, float(dsp::kCustomChord));
    rig.set(kMask, 4095.0f); // every pitch class
    rig.set(kLowCut, 400.0f);
    Rect const r = rig.plot().rect;
    // The strip takes 24 of the lower 30, which leaves a gap of 6 between the plot area and the
    // keys.
    double const plot_h = r.h - 30.0;
    // A logarithmic axis from 20 Hz at the left edge to 20 * 800 = 16000 Hz at the right, clamped
    // at both ends.
    auto axis = [&](double f) {
        return r.x + r.w * std::clamp(std::log(f / 20.0) / std::log(800.0), 0.0, 1.0);
    };
    test::PointRecorder const out = rig.paint(rig.plot());
    double lowest = 1e9;
    int peaks = 0;
    for (auto const& line : out.lines_of(2)) {
        // Of the lines with two points, a peak is one that is vertical and starts one pixel above
        // the bottom of the plot area; the others are skipped.
        bool const peak = line.points[0].y == r.y + plot_h - 1.0 && line.points[0].x == line.points[1].x;
        if (!peak) continue;
        ++peaks;
        lowest = std::min(lowest, line.points[0].x);
        EXPECT_LE(line.points[0].x, axis(12000.0) + 1e-9) << "nothing above 12 kHz";
    }
    // Note 68 is a semitone below the 440 Hz A. Note 67, at about 392 Hz, falls under the cut.
    EXPECT_NEAR(lowest, axis(440.0 * std::exp2(-1.0 / 12.0)), 1e-9) << "415.3 Hz";
    // Notes 68 to 126 lie between 400 Hz and 12 kHz: 59 peaks.
    EXPECT_EQ(peaks, 59);
    // The shading must start at the left edge, cover the full plot height and end exactly where
    // 400 Hz lies on the axis.
    bool shaded = false;
    for (auto const& c : out.calls)
        if (c.op == "fill" && c.rect.x == r.x && c.rect.h == plot_h &&
            std::abs(c.rect.w - (axis(400.0) - r.x)) < 1e-9)
            shaded = true;
    EXPECT_TRUE(shaded) << "the region left of 400 Hz";
}

TEST(ChordPlot, ABypassDimsThePeaksButNotTheKeys) {
    ChordRig rig;
    rig.set(kChord, 0.0f);
    // Collects the peaks' alphas and the key fills from one painting, so the lit and the bypassed
    // state can be compared item by item.
    auto peaks_and_keys = [&] {
        test::PointRecorder const out = rig.paint(rig.plot());
        std::vector<double> alphas;
        Rect const r = rig.plot().rect;
        for (auto const& line : out.lines_of(2))
            if (line.points[0].y == r.y + r.h - 31.0 && line.points[0].x == line.points[1].x)
                alphas.push_back(line.color.a);
        return std::make_pair(alphas, white_key_fills(out, r));
    };
    auto const [lit, lit_keys] = peaks_and_keys();
    std::uint64_t const lit_hash = test::hash_of(rig.plot());
    rig.module().enabled = 0;
    auto const [dim, dim_keys] = peaks_and_keys();
    ASSERT_FALSE(lit.empty());
    ASSERT_EQ(lit.size(), dim.size());
    // Compares ratios, so the check does not depend on how strong each peak is: a bypass swaps a
    // factor of 0.9 for 0.35.
    for (std::size_t i = 0; i < lit.size(); ++i) EXPECT_NEAR(dim[i] / lit[i], 0.35 / 0.9, 1e-9);
    ASSERT_EQ(lit_keys.size(), dim_keys.size());
    for (std::size_t i = 0; i < lit_keys.size(); ++i) EXPECT_DOUBLE_EQ(lit_keys[i].a, dim_keys[i].a);
    // The hash has to change with the bypass, or the dimmed peaks would not be noticed as a new
    // picture.
    EXPECT_NE(test::hash_of(rig.plot()), lit_hash);
}

// Writes a whole ring of a sine of the amplitude into the tap labelled with the module's id, after
// what it holds, moving its counts as the engine does.
void feed_tap(LiveState& live, int id, double amplitude) {
    rack::ScopeTap& tap = live.scope_taps[0];
    tap.id = id;
    // Goes on from the running count, which is not reset between calls. The phase uses the same
    // count, so the sine continues smoothly while the index wraps round the ring.
    std::uint64_t const from = tap.left_written;
    for (std::uint64_t n = from; n < from + rack::kScopeTapLength; ++n) {
        auto const s =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / 48000.0));
        tap.left[n % rack::kScopeTapLength] = s;
        tap.right[n % rack::kScopeTapLength] = s;
    }
    // Both counts move on by one ring length, which marks every sample in the ring as new.
    tap.left_written = from + rack::kScopeTapLength;
    tap.right_written = from + rack::kScopeTapLength;
}

TEST(ChordPlot, TheSpectrumLineAndItsLiveHash) {
    ChordRig rig(true);
    ChordPlot& plot = rig.plot();
    // Fills the tap and then ticks 60 times by 0.02, which is 1.2 seconds, so the displayed
    // spectrum has time to come to rest before it is hashed.
    auto settle = [&](double amplitude) {
        feed_tap(*rig.live, 1, amplitude);
        for (int i = 0; i < 60; ++i) rig.editor->tick(rig.editor->now() + 0.02);
    };
    settle(0.0);
    std::uint64_t const silent = test::live_hash_of(plot);
    settle(1e-5); // -100 dB: on the bottom line
    EXPECT_EQ(test::live_hash_of(plot), silent);
    settle(0.5);
    // Half of full scale lifts the line off the bottom, so the live hash must differ from silence.
    EXPECT_NE(test::live_hash_of(plot), silent);

    // The spectrum is found as the one line with 160 points. It is drawn over the baked backdrop
    // only, so painting directly leaves it out.
    EXPECT_EQ(rig.paint(plot, false).lines_of(160).size(), 1u) << "with the baked backdrop in use";
    EXPECT_TRUE(rig.paint(plot, true).lines_of(160).empty()) << "drawing directly";

    rig.set(kFollow, 1.0f);
    rig.live->voice_key = 61;
    // Nothing ticks between the two hashes, so the new voice key alone, C# to D, makes the
    // difference.
    std::uint64_t const following = test::live_hash_of(plot);
    rig.live->voice_key = 62;
    EXPECT_NE(test::live_hash_of(plot), following) << "the followed root";

    std::vector<Rect> rects;
    // The area reported for live redrawing is the whole plot, keys included, since the followed
    // root changes them too.
    plot.live_rects(rects);
    ASSERT_EQ(rects.size(), 1u);
    test::expect_rect(rects[0], plot.rect);

    ChordRig offline;
    EXPECT_TRUE(offline.paint(offline.plot(), false).lines_of(160).empty()) << "no live block";
}

TEST(ChordPlot, AMissingModuleDrawsNothingAndRefusesPresses) {
    ChordRig rig;
    // No module has id 99. The plot is built by hand outside the editor's own components, so its
    // press is called directly and not through the pointer.
    ChordPlot stale(*rig.editor, 99);
    stale.rect = rig.plot().rect;
    EXPECT_TRUE(rig.paint(stale).calls.empty());
    // Equal to a fresh hash, so a plot without its module mixes nothing in.
    EXPECT_EQ(test::hash_of(stale), Hash{}.value);
    MouseEvent press;
    press.x = stale.rect.x + 10.0;
    // Five pixels above the bottom is well inside the key strip, so the refusal comes from the
    // missing module and not from the position.
    press.y = stale.rect.y + stale.rect.h - 5.0;
    EXPECT_FALSE(stale.press(press));
    EXPECT_TRUE(rig.edits().empty());
}

} // namespace
