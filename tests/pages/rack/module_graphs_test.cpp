// The graphs of the DISTORTION and TAIL GATE cards and the EQ card's multi-peak panel, inside
// real cards of an offscreen editor: the transfer curves of the three modes, the gate scope's
// reading of the engine's display slots, and the panel's band edits, captions and visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "pages/point_editors/eq_editor.h"
#include "pages/rack/distortion_plot.h"
#include "pages/rack/gate_scope.h"
#include "pages/rack/module_card.h"
#include "pages/rack/multi_peak_panel.h"
#include "tests/pages/rack/graph_rig.h"
#include "widgets/button.h"
#include "widgets/field.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::GraphRig;
using test::rack_of;
using M = ModuleType;

// --- DistortionPlot ------------------------------------------------------------------------------

struct DistortionRig : GraphRig {
    DistortionRig() : GraphRig(test::patch_with(rack_of({M::Distortion}))) {}
    DistortionPlot& plot() { return get<DistortionPlot>("module.1.graph"); }
    // Writes straight into the patch, so no pointer or edit is involved: parameter 0 is the drive
    // in percent and parameter 1 the mode as a float.
    void set(float drive, float mode) {
        patch().rack.modules[0].params[0] = drive;
        patch().rack.modules[0].params[1] = mode;
    }
    // The drawn curve as (input, output) pairs in the plot's own units.
    std::vector<Point> curve() {
        // Inverts the plot's mapping. Half the width less a margin of 10 spans 1.2 units, so at a
        // width of 160 the scale is 70 / 1.2, and a point 70 right of the centre reads as input
        // 1.2. The y difference is reversed because screen y grows downwards.
        test::PointRecorder out = paint(plot());
        // The curve is told apart from the two-point grid lines by its number of points.
        auto const lines = out.lines_of(kDistortionCurvePoints);
        EXPECT_EQ(lines.size(), 1u);
        // The expectation above does not stop the test, so this return protects the access to the
        // first line.
        if (lines.empty()) return {};
        EXPECT_EQ(lines[0].width, 1.6);
        Rect const r = plot().rect;
        double const cx = r.x + r.w / 2.0;
        double const cy = r.y + r.h / 2.0;
        double const scale = (r.w / 2.0 - 10.0) / 1.2;
        std::vector<Point> io;
        for (Point const& p : lines[0].points) io.push_back({(p.x - cx) / scale, (cy - p.y) / scale});
        return io;
    }
};

TEST(DistortionPlot, DriveZeroIsTheIdentityInEveryMode) {
    DistortionRig rig;
    for (float mode : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(mode);
        rig.set(0.0f, mode);
        std::vector<Point> const io = rig.curve();
        ASSERT_EQ(io.size(), std::size_t(kDistortionCurvePoints));
        // The ends pin the drawn input range to -1.2 to 1.2, which also checks the scale used by
        // curve().
        EXPECT_NEAR(io.front().x, -1.2, 1e-9);
        EXPECT_NEAR(io.back().x, 1.2, 1e-9);
        for (Point const& p : io) EXPECT_NEAR(p.y, p.x, 1e-9);
    }
}

TEST(DistortionPlot, FullDriveHardClipIsFlatAtOneFromAnInputOfOne1024th) {
    DistortionRig rig;
    rig.set(100.0f, 2.0f);
    for (Point const& p : rig.curve()) {
        // Zero input has no side to clip to, so a magnitude of 1 cannot be asked of it.
        if (p.x == 0.0) continue;
        EXPECT_NEAR(std::abs(p.y), 1.0, 1e-9) << "at " << p.x;
    }
    // Full drive multiplies by 1024 before clipping: 1/1024 just reaches 1, while half of that
    // gives 0.5 and still lies on the straight part.
    EXPECT_DOUBLE_EQ(distortion_output(DistortionCurve::hard_clip, 100.0, 1.0 / 1024.0), 1.0);
    EXPECT_DOUBLE_EQ(distortion_output(DistortionCurve::hard_clip, 100.0, -1.0 / 1024.0), -1.0);
    EXPECT_NEAR(distortion_output(DistortionCurve::hard_clip, 100.0, 0.5 / 1024.0), 0.5, 1e-12);
}

TEST(DistortionPlot, ModeValuesChooseTheirCurve) {
    struct Case {
        float mode;
        DistortionCurve curve;
    };
    // The mode is rounded to the nearest whole number and held within 0 to 2: 0.4 gives 0, 0.6 and
    // 1.4 give 1, 1.6 gives 2, -3 ends at 0 and 7 at 2.
    Case const cases[] = {{0.4f, DistortionCurve::saturator},  {0.6f, DistortionCurve::tube},
                          {-3.0f, DistortionCurve::saturator}, {7.0f, DistortionCurve::hard_clip},
                          {1.4f, DistortionCurve::tube},       {1.6f, DistortionCurve::hard_clip}};
    DistortionRig rig;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(distortion_curve(c.mode), c.curve);
        rig.set(60.0f, c.mode);
        std::vector<Point> const io = rig.curve();
        ASSERT_EQ(io.size(), std::size_t(kDistortionCurvePoints));
        // Every 32nd point is compared with the function at the input recovered from the drawing,
        // so the shape between the ends is covered too.
        for (std::size_t j = 0; j < io.size(); j += 32)
            EXPECT_NEAR(io[j].y, distortion_output(c.curve, 60.0, io[j].x), 1e-9) << io[j].x;
    }
    // The three curves differ where the plot can see it.
    EXPECT_GT(std::abs(distortion_output(DistortionCurve::saturator, 60.0, 0.2) -
                       distortion_output(DistortionCurve::tube, 60.0, 0.2)),
              0.05);
    EXPECT_GT(std::abs(distortion_output(DistortionCurve::tube, 60.0, 0.2) -
                       distortion_output(DistortionCurve::hard_clip, 60.0, 0.2)),
              0.05);
}

TEST(DistortionPlot, GridLabelsAndHash) {
    DistortionRig rig;
    rig.set(25.0f, 0.0f);
    test::PointRecorder const out = rig.paint(rig.plot());
    EXPECT_EQ(out.calls.front().op, "fill");
    EXPECT_EQ(out.lines_of(2).size(), 10u) << "five vertical and five horizontal grid lines";
    EXPECT_TRUE(out.has_text("OUT"));
    EXPECT_TRUE(out.has_text("IN"));

    std::uint64_t const before = test::hash_of(rig.plot());
    rig.set(25.0f, 1.0f);
    EXPECT_NE(test::hash_of(rig.plot()), before);
    rig.set(25.5f, 1.0f);
    EXPECT_NE(test::hash_of(rig.plot()), before);
}

TEST(DistortionPlot, AMissingModuleDrawsAndHashesNothing) {
    DistortionRig rig;
    // No module has id 99. The plot is built outside the card tree, so nothing lays it out and its
    // rectangle is set by hand; an empty rectangle therefore cannot be the reason why nothing is
    // drawn.
    DistortionPlot stale(*rig.editor, 99);
    stale.rect = {0, 0, 160, 160};
    EXPECT_TRUE(rig.paint(stale).calls.empty());
    // Equal to a fresh hash, meaning that a plot without a module feeds nothing into it.
    EXPECT_EQ(test::hash_of(stale), Hash{}.value);
}

// --- GateScope -----------------------------------------------------------------------------------

// Writes one display entry the way the engine's gate does.
void write_entry(rack::GateDisplay& display, int id, float detector, float input, float output, float gain) {
    // The counter keeps growing and only the index wraps: with 128 entries, write number 130 lands
    // in entry 2. The entry is filled before the counter is raised, so the count covers finished
    // entries only.
    std::uint32_t const n = display.written.load();
    rack::GateDisplayEntry& e = display.entries[n % rack::kGateDisplayEntries];
    e.id = id;
    // The detector range is symmetric about zero, which is why the scope's segments reach equally
    // far up and down.
    e.key_min = -detector;
    e.key_max = detector;
    e.input_peak = input;
    e.output_peak = output;
    e.mean_gain = gain;
    display.written = n + 1;
}

// Two TAIL GATE modules with ids 1 and 2, so that slot choice can be tested. slot() reads the live
// block and may be called only on a rig built with one.
struct ScopeRig : GraphRig {
    explicit ScopeRig(bool with_live = true)
        : GraphRig(test::patch_with(rack_of({M::TailGate, M::TailGate}, {1, 2})), with_live) {}
    GateScope& scope(int id) { return get<GateScope>("module." + std::to_string(id) + ".scope"); }
    rack::GateDisplay& slot(int n) { return live->gate_displays[static_cast<std::size_t>(n)]; }
};

// The traces as the scope drew them: 128 detector segments, then input, output and gain.
struct Traces {
    std::vector<test::PointRecorder::Line> detector;
    std::vector<Point> input, output, gain;
};

// Sorts the recorded lines by shape. Detector segments are vertical two-point lines of width 1;
// the threshold lines are horizontal, so their differing x values keep them out. The long lines
// are told apart only by drawing order, so changing that order in the scope means changing it
// here. Without exactly three of them the long traces stay empty, and callers check a size before
// indexing.
Traces traces(test::PointRecorder const& out) {
    Traces t;
    for (auto const& line : out.lines_of(2))
        if (line.width == 1.0 && line.points[0].x == line.points[1].x) t.detector.push_back(line);
    auto const long_lines = out.lines_of(rack::kGateDisplayEntries);
    if (long_lines.size() == 3) {
        t.input = long_lines[0].points;
        t.output = long_lines[1].points;
        t.gain = long_lines[2].points;
    }
    return t;
}

TEST(GateScope, TenEntriesLandAtTheRightEndAfterSilence) {
    ScopeRig rig;
    // Ten writes with inputs rising from 0.1 to 1.0, while detector, output and gain stay
    // constant.
    for (int k = 0; k < 10; ++k) write_entry(rig.slot(0), 1, 0.5f, 0.1f * (k + 1), 0.01f, 0.25f);
    GateScope& scope = rig.scope(1);
    Rect const r = scope.rect;
    Traces const t = traces(rig.paint(scope));
    ASSERT_EQ(t.gain.size(), 128u);
    ASSERT_EQ(t.detector.size(), 128u);
    // The level lanes start 86 below the top and end 6 above the bottom. A level v is drawn at
    // base + lane * (1 - v), so 1 is at the top and 0 at the bottom.
    double const base = r.y + 86.0;
    double const lane = r.h - 92.0;
    for (std::size_t i = 0; i < 128; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t.gain[i].x, r.x + 6.0 + (r.w - 12.0) * double(i) / 127.0, 1e-9);
        // With 10 of 128 entries written, positions 0 to 117 have no data. They read as gain 1 and
        // zero level, and the first write appears at 118.
        if (i < 118) {
            EXPECT_DOUBLE_EQ(t.gain[i].y, base) << "gain 1";
            EXPECT_DOUBLE_EQ(t.input[i].y, base + lane) << "silence";
            EXPECT_DOUBLE_EQ(t.output[i].y, base + lane);
            EXPECT_DOUBLE_EQ(t.detector[i].points[0].y, t.detector[i].points[1].y);
        } else {
            // A gain of 0.25 is linear, not in decibels, so it sits three quarters of the way
            // down.
            EXPECT_DOUBLE_EQ(t.gain[i].y, base + lane * 0.75);
            // Position 118 holds the first write, 0.1, and position 127 the last, 1.0.
            double const input = 0.1 * double(i - 117);
            EXPECT_NEAR(t.input[i].y, base + lane * (1.0 - gate_scope_level(input)), 1e-6);
            // An output of 0.01 is -40 dB, which is 50 of the 90 decibels above the floor, hence
            // 5/9.
            EXPECT_NEAR(t.output[i].y, base + lane * (1.0 - 5.0 / 9.0), 1e-4) << "-40 dB";
            // The detector lane is centred 49 below the top with a half height of 27. A peak of
            // 0.5 is about -6 dB, level 0.933, so the segment reaches about 25.2 each way.
            double const reach = 27.0 * gate_scope_level(0.5);
            EXPECT_NEAR(t.detector[i].points[0].y, r.y + 49.0 - reach, 1e-6);
            EXPECT_NEAR(t.detector[i].points[1].y, r.y + 49.0 + reach, 1e-6);
        }
    }
}

TEST(GateScope, AFullRingShowsTheNewest128OldestFirst) {
    ScopeRig rig;
    // 300 writes wrap the ring more than twice, and each gain encodes its write number, so the
    // trace shows which entries were read and in what order.
    for (int k = 0; k < 300; ++k) write_entry(rig.slot(0), 1, 0.0f, 0.0f, 0.0f, float(k) / 300.0f);
    GateScope& scope = rig.scope(1);
    Traces const t = traces(rig.paint(scope));
    ASSERT_EQ(t.gain.size(), 128u);
    double const base = scope.rect.y + 86.0;
    double const lane = scope.rect.h - 92.0;
    // Writes 172 to 299 survive, so position i must show write 172 + i: position 0 has gain
    // 172/300 and position 126 has 298/300.
    for (std::size_t i = 0; i < 128; i += 9)
        EXPECT_NEAR(t.gain[i].y, base + lane * (1.0 - double(172 + i) / 300.0), 1e-5) << i;
}

TEST(GateScope, EachGateFindsTheSlotWhoseNewestEntryIsItsOwn) {
    ScopeRig rig;
    write_entry(rig.slot(0), 2, 0.0f, 0.0f, 0.0f, 0.1f); // an older writer of slot 0
    // Slot 0 now contains entries of both gates but belongs to gate 1, the newest writer. Gate 2
    // has to pass it over and take slot 1, or it would not show the gain of 0.6.
    write_entry(rig.slot(0), 1, 0.0f, 0.0f, 0.0f, 0.2f);
    write_entry(rig.slot(1), 2, 0.0f, 0.0f, 0.0f, 0.6f);
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        GateScope& scope = rig.scope(id);
        Traces const t = traces(rig.paint(scope));
        ASSERT_EQ(t.gain.size(), 128u);
        double const base = scope.rect.y + 86.0;
        double const lane = scope.rect.h - 92.0;
        EXPECT_NEAR(t.gain[127].y, base + lane * (1.0 - (id == 1 ? 0.2 : 0.6)), 1e-5);
        // Slot 0's older entry of gate 2 counts as silence for gate 1.
        if (id == 1) {
            // Position 126 holds gate 2's gain of 0.1, which must be drawn as 1 here.
            EXPECT_DOUBLE_EQ(t.gain[126].y, base);
        }
        EXPECT_DOUBLE_EQ(t.gain[125].y, base);
    }
    // A gate that no slot's newest entry names draws no traces.
    rig.slot(1).written = 0;
    // Slot 0 still has an old entry of gate 2, but its newest names gate 1, so gate 2 may not fall
    // back on it.
    write_entry(rig.slot(0), 1, 0.0f, 0.0f, 0.0f, 0.2f);
    EXPECT_EQ(traces(rig.paint(rig.scope(2))).gain.size(), 0u);
}

TEST(GateScope, ACounterStepChangesTheLiveHash) {
    ScopeRig rig;
    GateScope& scope = rig.scope(1);
    std::uint64_t const before = test::live_hash_of(scope);
    // Without a write in between the hash must repeat; otherwise the changes checked below would
    // prove nothing.
    EXPECT_EQ(test::live_hash_of(scope), before);
    // Every slot's counter has to enter the hash. Gate 7 is not in the rack, so ownership cannot
    // be what changes it.
    for (int n = 0; n < rack::kGateDisplayCount; ++n) {
        SCOPED_TRACE(n);
        std::uint64_t const was = test::live_hash_of(scope);
        write_entry(rig.slot(n), 7, 0.0f, 0.0f, 0.0f, 1.0f); // any gate's write repaints
        EXPECT_NE(test::live_hash_of(scope), was);
    }
    std::vector<Rect> rects;
    scope.live_rects(rects);
    // The whole scope is reported as one live area, so a counter step repaints all of it.
    ASSERT_EQ(rects.size(), 1u);
    test::expect_rect(rects[0], scope.rect);
}

TEST(GateScope, WithoutALiveBlockOnlyTheLanesAndLabels) {
    ScopeRig rig(false);
    Patch& patch = rig.patch();
    patch.rack.modules[0].params[0] = -45.0f; // halfway down the scale
    GateScope& scope = rig.scope(1);
    test::PointRecorder const out = rig.paint(scope);
    // The two polylines are the threshold pair; none of the traces may appear.
    EXPECT_EQ(out.ops(),
              (std::vector<std::string>{"fill", "polyline", "polyline", "text", "text", "text", "text"}));
    EXPECT_EQ(out.texts(), (std::vector<std::string>{"DETECTOR / THRESHOLD", "GAIN", "INPUT", "OUTPUT"}));
    auto const lines = out.lines_of(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].points[0].y, scope.rect.y + 49.0 - 13.5, 1e-4);
    EXPECT_NEAR(lines[1].points[0].y, scope.rect.y + 49.0 + 13.5, 1e-4);
    // With no counters to read, the live hash stays that of an empty one, so it gives no cause to
    // repaint.
    EXPECT_EQ(test::live_hash_of(scope), Hash{}.value);

    GateScope stale(*rig.editor, 99);
    stale.rect = scope.rect;
    EXPECT_TRUE(rig.paint(stale).calls.empty());
}

TEST(GateScope, LevelsMapOntoNinetyDecibels) {
    struct Case {
        double linear;
        double level;
    };
    // The level is (dB + 90) / 90, held between 0 and 1. 0.001 is -60 dB and gives 1/3; 0.1 is -20
    // dB and gives 7/9; 3.1e-5 lies just under -90 dB and gives 0; 4.0 is held at 1. NaN must come
    // out as 0, as it would otherwise spread into the drawn coordinates.
    Case const cases[] = {{0.0, 0.0},       {1e-6, 0.0}, {3.1e-5, 0.0}, {0.001, 1.0 / 3.0},
                          {0.1, 7.0 / 9.0}, {1.0, 1.0},  {4.0, 1.0},    {std::nan(""), 0.0}};
    for (Case const& c : cases) EXPECT_NEAR(gate_scope_level(c.linear), c.level, 1e-9) << c.linear;
}

// --- MultiPeakPanel ------------------------------------------------------------------------------

struct PanelRig : GraphRig {
    PanelRig() : GraphRig(test::patch_with(rack_of({M::Eq}))) { reveal(1); }
    ModuleCard& card() { return get<ModuleCard>("module.1"); }
    MultiPeakPanel& panel() { return get<MultiPeakPanel>("module.1.multi_peak"); }
    EqEditor& eq() { return get<EqEditor>("module.1.graph"); }
    BandData& band(int b) { return patch().rack.modules[0].bands[static_cast<std::size_t>(b)]; }
    // Band 2 as a MULTI PEAK band, made the EQ editor's active band.
    BandData& multi_peak(int peaks, int mode, int direction) {
        BandData& b = band(2);
        b.on = 1;
        b.type = kMultiPeak;
        b.peaks = peaks;
        b.spread_mode = mode;
        b.spread_dir = direction;
        eq().active_band = 2;
        // Visibility and button state follow the band on a tick, so without this step the panel
        // would still be hidden when a test clicks it.
        editor->tick(editor->now() + 0.02);
        return b;
    }
    std::string caption(std::string const& suffix) {
        return get<Button>("module.1.multi_peak" + suffix).label_fn();
    }
    // Clicks the centre of a child through the editor's own pointer path, so a hidden, misplaced
    // or covered button fails on the taker check. The pointer takes the editor's time because the
    // rig has already ticked forward.
    void click(std::string const& suffix) {
        Component& c = get<Component>("module.1.multi_peak" + suffix);
        test::Pointer pointer{*editor};
        pointer.time = editor->now();
        Component* const taker = pointer.press(c.rect.x + c.rect.w / 2.0, c.rect.y + c.rect.h / 2.0);
        EXPECT_EQ(taker, &c) << suffix << " at " << c.rect.x << "," << c.rect.y << " visible " << c.visible;
        pointer.release(c.rect.x + c.rect.w / 2.0, c.rect.y + c.rect.h / 2.0);
    }
};

TEST(MultiPeakPanel, PeakCountSendsTheBandWithOnlyTheCountChanged) {
    PanelRig rig;
    BandData const band = rig.multi_peak(2, 1, 0);
    // Reading the edits also empties the queue; this call drops anything left from the setup, so
    // the count below covers the click alone.
    rig.edits();
    rig.click(".count.up");
    std::vector<Edit> edits = rig.edits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, kind_of(EditKind::EqBand));
    // The index is the module's id, 1, not its rack position, which is 0; the sub index is the
    // band.
    EXPECT_EQ(edits[0].index, 1);
    EXPECT_EQ(edits[0].sub, 2);
    BandData want = band;
    want.peaks = 3;
    // Comparing the whole band catches an edit that sends the right count but loses the mode,
    // direction or another field.
    EXPECT_TRUE(edits[0].band == want);
    EXPECT_EQ(rig.band(2).peaks, 3) << "applied to the editor's patch";

    // Straight from 2 to 9, as the field's setter is asked.
    rig.band(2).peaks = 2;
    EXPECT_EQ(rig.panel().count_field->set(9), "") << "accepted";
    edits = rig.edits();
    ASSERT_EQ(edits.size(), 1u);
    want.peaks = 9;
    EXPECT_TRUE(edits[0].band == want);
    rig.editor->tick(rig.editor->now() + 0.02);
    // At the upper limit the plus button has no action at all. The check follows a tick, which
    // gives the field a chance to update its buttons.
    EXPECT_FALSE(static_cast<bool>(rig.panel().count_field->plus->action)) << "9 is the most";
}

TEST(MultiPeakPanel, ModeAndDirectionStepThroughTheirNames) {
    struct Case {
        int stored;
        char const* mode;
        int next_mode;
        char const* direction;
        int next_direction;
    };
    // Each row uses one stored number for both mode and direction. Values outside 0 to 2 are held
    // to the nearest end before the name is chosen and the step taken: 5 reads as 2 and steps
    // round to 0, and -4 reads as 0 and steps to 1.
    Case const cases[] = {{0, "EXPONENTIAL", 1, "UP", 1},
                          {1, "LOGARITHMIC", 2, "DOWN", 2},
                          {2, "LINEAR", 0, "CENTERED", 0},
                          {5, "LINEAR", 0, "CENTERED", 0},
                          {-4, "EXPONENTIAL", 1, "UP", 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stored);
        PanelRig rig;
        BandData const band = rig.multi_peak(4, c.stored, c.stored);
        rig.edits();
        EXPECT_EQ(rig.caption(".mode"), c.mode);
        EXPECT_EQ(rig.caption(".direction"), c.direction);

        rig.click(".mode");
        std::vector<Edit> edits = rig.edits();
        ASSERT_EQ(edits.size(), 1u);
        BandData want = band;
        want.spread_mode = c.next_mode;
        EXPECT_TRUE(edits[0].band == want);

        // The first click has already changed the mode in the patch. Without putting the band
        // back, the direction edit would carry that new mode and differ from the expected band.
        rig.band(2) = band;
        rig.click(".direction");
        edits = rig.edits();
        ASSERT_EQ(edits.size(), 1u);
        want = band;
        want.spread_dir = c.next_direction;
        EXPECT_TRUE(edits[0].band == want);
    }
}

TEST(MultiPeakPanel, WithoutAMultiPeakBandItShowsDefaultsAndSendsNothing) {
    PanelRig rig;
    rig.band(2).on = 1;
    rig.band(2).type = 0; // a plain band is active
    // A count of 7, unlike the default of 3, shows whether the panel wrongly reads a band of
    // another type.
    rig.band(2).peaks = 7;
    rig.eq().active_band = 2;
    rig.editor->tick(1.0);
    MultiPeakPanel& panel = rig.panel();
    EXPECT_EQ(panel.count_field->get(), 3);
    EXPECT_EQ(rig.caption(".mode"), "LINEAR");
    EXPECT_EQ(rig.caption(".direction"), "CENTERED");
    rig.edits();
    EXPECT_EQ(panel.count_field->set(5), "");
    // The actions are called directly because the panel is hidden for a plain band and a pointer
    // could not reach its buttons.
    panel.mode_button->action();
    panel.direction_button->action();
    EXPECT_TRUE(rig.edits().empty());

    MultiPeakPanel stale(*rig.editor, rig.eq(), 99);
    // The real module now has an active band with 5 peaks in mode 0, so the default of 3 can only
    // come from the missing id 99.
    rig.multi_peak(5, 0, 0);
    EXPECT_EQ(stale.count_field->get(), 3) << "a module that is gone";
    stale.mode_button->action();
    EXPECT_TRUE(rig.edits().empty());
}

TEST(MultiPeakPanel, TheCardShowsItOnlyWhileTheBandIsMultiPeak) {
    PanelRig rig;
    MultiPeakPanel& panel = rig.panel();
    EXPECT_FALSE(panel.visible);
    for (auto const& child : panel.children) EXPECT_FALSE(child->visible);

    rig.multi_peak(3, 2, 2);
    EXPECT_TRUE(panel.visible);
    // The children carry visible flags of their own, so the panel's flag has to be passed on to
    // them.
    for (auto const& child : panel.children) EXPECT_TRUE(child->visible);
    std::uint64_t const shown = test::hash_of(panel);

    rig.band(2).type = 0;
    rig.editor->tick(rig.editor->now() + 0.02);
    EXPECT_FALSE(panel.visible);
    // The minus button is a child of the count field, so hiding must reach two levels down, not
    // just the panel's direct children.
    EXPECT_FALSE(panel.count_field->minus->visible);
    EXPECT_NE(test::hash_of(panel), shown);

    rig.band(2).type = kMultiPeak;
    // The type stays MULTI PEAK here, so only the cleared on flag can hide the panel.
    rig.band(2).on = 0; // no longer present
    rig.editor->tick(rig.editor->now() + 0.02);
    EXPECT_FALSE(panel.visible);
}

TEST(MultiPeakPanel, ChildrenIdsAndPlaces) {
    PanelRig rig;
    rig.multi_peak(3, 2, 2);
    MultiPeakPanel& panel = rig.panel();
    Rect const p = panel.rect;
    Rect const card = rig.card().rect;
    // The panel is at most 412 wide and centred. In a 600 wide card that leaves 188, so it starts
    // 94 from the left; its height of 44, placed 54 above the card's bottom, leaves a gap of 10
    // below.
    double const g = std::min(card.w - 32.0, 412.0);
    test::expect_rect(p, {card.x + std::floor((card.w - g) / 2.0), card.y + card.h - 54.0, g, 44.0});
    struct Case {
        char const* suffix;
        Rect at;
    };
    // The count buttons sit 4 inside their field: 96 - 18 - 4 gives the 74 for the upper one. The
    // fields are 12 apart, so the mode starts at 10 + 96 + 12 = 118 and the direction at 118 + 150
    // + 12 = 280.
    Case const cases[] = {
        {".count", {p.x + 10, p.y + 16, 96, 26}},         {".count.down", {p.x + 14, p.y + 20, 18, 18}},
        {".count.up", {p.x + 10 + 74, p.y + 20, 18, 18}}, {".mode", {p.x + 118, p.y + 16, 150, 26}},
        {".direction", {p.x + 280, p.y + 16, 118, 26}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.suffix);
        test::expect_rect(test::rect_of(*rig.editor, std::string("module.1.multi_peak") + c.suffix), c.at);
    }
    test::PointRecorder const out = rig.paint(panel);
    EXPECT_TRUE(out.has_text("SPREAD"));
    EXPECT_TRUE(out.has_text("DIRECTION"));
}

} // namespace
