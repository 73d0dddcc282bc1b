// The envelope editor on the test model: the drawn curve against the engine's shape rule, editing
// as short gesture sequences (adding, dragging, snapping, segment kinds and the wheel), the grid
// and playhead as recorded drawing calls, the live signature, and one drag through an offscreen
// editor whose edit ring is full.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/shape_eval.h"
#include "model/apply_edit.h"
#include "model/edit_kinds.h"
#include "model/envelope.h"
#include "pages/point_editors/envelope_editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/page_model.h"
#include "tests/pages/page_picture.h"
#include "tests/support/recording_renderer.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr Rect kArea{100, 50, 200, 100}; // a sixteenth of 4 beats is 3.1 px: the grid is 1/8
// Choice keys such as snap.env4 and meter.env4 spell this index out, so they must change along
// with it. Index 0 would not do here, because that envelope can be taken over by its oscillator's
// own envelope.
constexpr int kEnv = 4;

// A segment takes its kind and curve from the point at its left end, so the arguments go on the
// first point and the second point's own kind shapes nothing.
EnvShape two_points(float y0, float y1, int kind, float curve) {
    EnvShape s;
    s.on = 1;
    s.count = 2;
    s.points[0] = {0.0f, y0, curve, kind};
    s.points[1] = {1.0f, y1, 0.0f, 1};
    return s;
}

// Gestures go into the editor, and the edits it sends show up both in model.edits and in the patch
// that shape() reads back. The model is declared first because the editor is constructed from it.
struct EnvelopeTest : testing::Test {
    test::PageModel model;
    EnvelopeEditor editor{model, kEnv};

    void SetUp() override {
        model.size = {1200, 800};
        editor.rect = kArea;
        // With four beats across the area, a quarter of the phase is one beat, which the read-out
        // and grid tests count on.
        model.patch.envelopes[kEnv].length = 4.0f;
        model.choices["snap.env4"] = 1; // off unless a test turns it on
    }
    // Writes straight into the patch and sends no edit, so model.edits holds just what the editor
    // itself sent.
    void store(const EnvShape& s) { write_env(model.patch, kEnv, s); }
    // Copies without a bounds check, so the list must fit the shape's point array. Passing 0 for
    // on stores a switched-off modulator.
    void points(std::vector<ShapePt> const& pts, std::uint8_t on = 1) {
        EnvShape s;
        s.on = on;
        s.count = int(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) s.points[i] = pts[i];
        store(s);
    }
    EnvShape shape() const { return read_env(model.patch, kEnv); }
    // Phase 0.5 becomes x = 100 + 0.5 x 200 = 200 on the default area. The area is read from
    // kArea, so after a test changes editor.rect these helpers no longer match the editor.
    double px(double phase) const { return kArea.x + phase * kArea.w; }
    // Levels grow upwards while y grows downwards: level 0.25 is y = 50 + 0.75 x 100 = 125.
    double py(double level) const { return kArea.y + (1.0 - level) * kArea.h; }
    // Leaves the gesture open. A press on free ground adds a point and starts dragging it, so a
    // test that goes on to another gesture releases first.
    void right_click(double phase, double level) {
        EXPECT_TRUE(editor.press(test::at(px(phase), py(level), MouseButton::secondary)));
    }
    // Presses exactly on the point's handle and makes one move, so the target phase and level are
    // where the pointer ends up, with no grab offset to account for.
    void drag_point(int i, double phase, double level) {
        const Point at = editor.position(i);
        ASSERT_TRUE(editor.press(test::at(at.x, at.y)));
        editor.drag(test::at(px(phase), py(level)));
        editor.release(test::at(px(phase), py(level)));
    }
    // Turns the wheel with the pointer on the point's handle, which is how the editor knows which
    // segment is meant.
    bool wheel(int i, double delta, bool shift = false, bool ctrl = false) {
        const Point at = editor.position(i);
        WheelEvent e;
        e.x = at.x;
        e.y = at.y;
        e.delta = delta;
        e.shift = shift;
        e.ctrl = ctrl;
        return editor.wheel(e);
    }
    // Chooses the menu row of that label on point i's menu.
    void choose(int i, const std::string& label) {
        const Point at = editor.position(i);
        editor.press(test::at(at.x, at.y, MouseButton::secondary));
        ASSERT_FALSE(model.menus.empty());
        // Searches just the latest menu, since the model keeps the ones opened earlier in the same
        // test.
        for (const MenuItem& item : model.menus.back().items)
            if (item.label == label) {
                item.action();
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }
};

// ---- the drawn curve ----

struct CurveCase {
    const char* name;
    // The numbers stand for CURVE 0, LINEAR 1, S-CURVE 2, HOLD 3 and STAIRS 4, the same order as
    // the rows of the point menu.
    int kind;
    float curve;
    // Phases of the segment from (0, 0.25) to (1, 0.75) and the shaped position there, worked out
    // from the shape rule by hand.
    std::vector<std::pair<double, double>> shaped;
};

// Blends the straight line towards p^4 for a positive strength and towards its mirror image 1 - (1
// - p)^4 for a negative one. At p = 0.5, strength 0.6 gives 0.5 + (0.0625 - 0.5) x 0.6 = 0.2375,
// and -0.6 gives 0.7625.
double curve_rule(double p, double c) {
    return c > 0 ? p + (std::pow(p, 4) - p) * c : c < 0 ? p + (1 - std::pow(1 - p, 4) - p) * -c : p;
}
// Blends towards the smoothstep 3p^2 - 2p^3 for a positive strength and towards the inverse of
// that function for a negative one. At p = 0.25 with strength 0.7, smoothstep is 0.15625 and the
// result is 0.184375.
double s_rule(double p, double c) {
    return c >= 0 ? p + (p * p * (3 - 2 * p) - p) * c
                  : p + (0.5 - std::sin(std::asin(1 - 2 * p) / 3) - p) * -c;
}
std::vector<std::pair<double, double>> by(double (*rule)(double, double), double c) {
    std::vector<std::pair<double, double>> out;
    // Each phase is a whole multiple of 1/160, the spacing of the samples over the full curve, so
    // the test finds a sample exactly there. A phase such as 0.3333 would have none.
    for (const double p : {0.125, 0.25, 0.5, 0.75, 0.9}) out.push_back({p, rule(p, c)});
    return out;
}
// Each step's edges, 0.00001 either side.
std::vector<std::pair<double, double>> stair_edges(int n) {
    // With n steps, step k begins at phase k/n and lies at k/(n - 1), so the first is at 0 and the
    // last at 1. For n = 4 the edge at 0.25 goes from 0 to 1/3.
    std::vector<std::pair<double, double>> out;
    for (int k = 1; k < n; ++k) {
        out.push_back({double(k) / n - 0.00001, double(k - 1) / (n - 1)});
        out.push_back({double(k) / n + 0.00001, double(k) / (n - 1)});
    }
    // Expects an even n, for which 0.5 is itself an edge and belongs to the upper step: for n = 4
    // that is 2/3.
    out.push_back({0.5, double(n / 2) / (n - 1)});
    return out;
}

TEST_F(EnvelopeTest, TheDrawnCurveFollowsTheEngineRuleForEverySegmentKind) {
    // The strengths are floats widened to double, so the expected values use the very number the
    // shape stores. LINEAR is given a strength of 0.9 to show that it is ignored. For STAIRS the
    // curve field encodes the step count as 9 + 7 x curve, so -1 is 2 steps, -5/7 is 4 and 1 is
    // 16.
    const std::vector<CurveCase> cases = {
        {"CURVE +", 0, 0.6f, by(curve_rule, double{0.6f})},
        {"CURVE -", 0, -0.6f, by(curve_rule, double{-0.6f})},
        {"CURVE 0", 0, 0.0f, by(curve_rule, 0.0)},
        {"LINEAR", 1, 0.9f, by(curve_rule, 0.0)},
        {"S-CURVE +", 2, 0.7f, by(s_rule, double{0.7f})},
        {"S-CURVE -", 2, -0.7f, by(s_rule, double{-0.7f})},
        {"S-CURVE 0", 2, 0.0f, by(s_rule, 0.0)},
        {"HOLD", 3, 0.0f, {{0.5, 0.0}, {0.99999, 0.0}}},
        {"STAIRS 2", 4, -1.0f, stair_edges(2)},
        {"STAIRS 4", 4, -5.0f / 7.0f, stair_edges(4)},
        {"STAIRS 16", 4, 1.0f, stair_edges(16)},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvShape s = two_points(0.25f, 0.75f, c.kind, c.curve);
        const std::vector<Point> curve = sample_envelope_curve(s, editor, 0.0, 1.0);
        // 160 intervals give 161 samples; a stepped curve has more, because its corners are added.
        ASSERT_GE(curve.size(), 161u);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            // Goes back from the drawn x to a phase, so the engine is asked about the place where
            // the sample was really drawn.
            const double phase = (curve[i].x - kArea.x) / kArea.w;
            if (i > 0) {
                EXPECT_LE(curve[i - 1].x, curve[i].x) << "in phase order";
            }
            // No difference from the engine, sample by sample.
            EXPECT_NEAR(curve[i].y, py(dsp::shape_eval(s.points.data(), 2, phase)), 1e-9) << phase;
        }
        EXPECT_DOUBLE_EQ(curve.front().y, py(0.25));
        // This holds for HOLD as well: the level stays at the start value until phase 1 and jumps
        // there.
        EXPECT_DOUBLE_EQ(curve.back().y, py(0.75));
        for (const auto& [phase, shaped] : c.shaped) {
            // The samples beside a step edge lie 0.00001 of phase from it, which is 0.002 px here,
            // so the 1e-7 px tolerance still tells them apart.
            const Point* found = nullptr;
            for (const Point& p : curve)
                if (std::abs(p.x - px(phase)) < 1e-7) found = &p;
            ASSERT_NE(found, nullptr) << "a sample at phase " << phase;
            // The shaped position runs from 0 to 1 and is stretched over the segment's levels 0.25
            // to 0.75, hence the 0.5.
            EXPECT_NEAR(found->y, py(0.25 + 0.5 * shaped), 1e-6) << "phase " << phase;
        }
    }
}

TEST_F(EnvelopeTest, APartOfTheCurveKeepsItsCornersAndAShapeWithoutPointsLiesOnTheBottom) {
    const EnvShape stairs = two_points(0.0f, 1.0f, 4, -5.0f / 7.0f);
    // 48 intervals make 49 samples, and the edge at 0.5 adds one on either side. The edges at 0.25
    // and 0.75 fall outside the part and add nothing.
    const std::vector<Point> part = sample_envelope_curve(stairs, editor, 0.3, 0.6);
    EXPECT_EQ(part.size(), 48u + 1u + 2u) << "160 x 0.3 samples and the corner at 0.5";
    EXPECT_DOUBLE_EQ(part.front().x, px(0.3));
    EXPECT_DOUBLE_EQ(part.back().x, px(0.6));

    // A default shape has no points to read from, and it must still give a line to draw, at level
    // 0.
    for (const Point& p : sample_envelope_curve(EnvShape{}, editor, 0.0, 1.0)) EXPECT_DOUBLE_EQ(p.y, py(0.0));
}

// ---- editing ----

TEST_F(EnvelopeTest, ANewPointSplitsItsSegmentAndRightOfTheLastPointLandsBeforeIt) {
    // The last point is stored at 0.75 rather than 1, which leaves room to click to its right.
    points({{0.0f, 0.0f, 0.3f, 2}, {0.75f, 1.0f, 0.0f, 1}}, 0);
    right_click(0.4, 0.5);
    EnvShape s = shape();
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.points[1], (ShapePt{0.4f, 0.5f, 0.3f, 2})) << "the segment's kind and curve";
    EXPECT_EQ(s.on, 1) << "the first edit switches the modulator on";
    EXPECT_EQ(editor.drag_point, 1) << "the new point follows the pointer";
    EXPECT_EQ(model.last_edit().kind, kind_of(EditKind::EnvelopeShape));
    EXPECT_EQ(model.last_edit().index, kEnv);
    // Ends the drag that the press began, so that the next press starts a gesture of its own.
    editor.release(test::at(px(0.4), py(0.5)));

    // The click at 0.9 lies past the last point. The new point goes in at index 2 with its phase
    // capped to 0.75, and the old last point moves to index 3.
    right_click(0.9, 0.25);
    s = shape();
    ASSERT_EQ(s.count, 4);
    EXPECT_FLOAT_EQ(s.points[2].x, 0.75f) << "capped at the last point";
    EXPECT_FLOAT_EQ(s.points[2].y, 0.25f);
    EXPECT_EQ(s.points[3], (ShapePt{0.75f, 1.0f, 0.0f, 1})) << "the last point stays last";
}

TEST_F(EnvelopeTest, InnerDragsStopAtTheNeighboursAndEndPointsChangeLevelOnly) {
    points({{0.0f, 0.0f, 0, 1}, {0.3f, 0.5f, 0, 1}, {0.6f, 0.5f, 0, 1}, {1.0f, 1.0f, 0, 1}});
    // Pulled to 0.8, the point stops at its right neighbour's 0.6; equal phases are allowed. The
    // level has no such limit and follows to 0.9.
    drag_point(1, 0.8, 0.9);
    EXPECT_FLOAT_EQ(shape().points[1].x, 0.6f);
    EXPECT_FLOAT_EQ(shape().points[1].y, 0.9f);
    // The two points share phase 0.6 but sit at levels 0.9 and 0.5, 40 px apart, so the press
    // takes hold of point 2. Its left neighbour now keeps it from moving left at all.
    drag_point(2, 0.1, 0.2); // point 1 now sits at 0.6 as well; point 2 is the later one there
    EXPECT_FLOAT_EQ(shape().points[2].x, 0.6f);

    // The pointer moves to the middle, yet the end point keeps its phase and takes only the level.
    drag_point(0, 0.5, 0.75);
    EXPECT_EQ(shape().points[0], (ShapePt{0.0f, 0.75f, 0, 1}));
    drag_point(3, 0.5, 1.5);
    EXPECT_EQ(shape().points[3], (ShapePt{1.0f, 1.0f, 0, 1})) << "level clamped to 1";
}

TEST_F(EnvelopeTest, SnappingPlacesPointsOnTheGrid) {
    // Choice 0 turns snapping on, the opposite of what the fixture sets.
    model.choices["snap.env4"] = 0;
    ASSERT_DOUBLE_EQ(editor.grid_step(), 0.125);
    points({{0.0f, 0.0f, 0, 1}, {1.0f, 1.0f, 0, 1}});
    // A step of 1/8 beat over four beats is 1/32 of the phase, so these land on 0, 6, 10, 16 and
    // 25 thirty-seconds. The first shares phase 0 with the start point and still counts as a
    // point, which gives seven.
    for (const double phase : {0.013, 0.2, 0.31, 0.5156, 0.77}) {
        right_click(phase, 0.5);
        editor.release(test::at(px(phase), py(0.5)));
    }
    const EnvShape s = shape();
    ASSERT_EQ(s.count, 7);
    for (int i = 0; i < s.count; ++i) {
        // Thirty-seconds are exact in a float, so a point on the grid gives a whole number with no
        // rounding error.
        const double in_32nds = double{s.points[std::size_t(i)].x} * 32.0;
        EXPECT_DOUBLE_EQ(in_32nds, std::round(in_32nds)) << "point " << i;
    }
    EXPECT_FLOAT_EQ(s.points[3].x, 10.0f / 32.0f) << "0.31 snaps to 10/32";
    // 0.49 is 15.68 thirty-seconds and snaps to 16, which is just where the right neighbour
    // stands.
    drag_point(3, 0.49, 0.5);
    EXPECT_FLOAT_EQ(shape().points[3].x, 0.5f) << "a drag snaps too, within its neighbours";

    editor.rect.w = 400; // a sixteenth is 6.25 px wide now
    EXPECT_DOUBLE_EQ(editor.grid_step(), 0.0625);
}

TEST_F(EnvelopeTest, StairsStartAtFourStepsAndTheWheelKeepsThemWithinTwoAndSixteen) {
    // The segment starts with a strength of 0.5, which must not be read as a step count when the
    // kind changes.
    points({{0.0f, 0.0f, 0.5f, 0}, {1.0f, 1.0f, 0, 1}});
    choose(0, "STAIRS");
    EXPECT_FLOAT_EQ(shape().points[0].curve, -5.0f / 7.0f);
    EXPECT_EQ(stair_steps(shape().points[0].curve), 4);
    // One wheel notch is one step: 4 becomes 5.
    EXPECT_TRUE(wheel(0, 1));
    EXPECT_EQ(stair_steps(shape().points[0].curve), 5);
    EXPECT_NE(editor.describe(0).value.find("5 STEPS"), std::string::npos) << editor.describe(0).value;
    // Twenty notches are more than the whole range of 14 steps, so both loops run into a limit and
    // must stay there.
    for (int i = 0; i < 20; ++i) wheel(0, 1);
    EXPECT_EQ(stair_steps(shape().points[0].curve), 16);
    EXPECT_FLOAT_EQ(shape().points[0].curve, 1.0f);
    for (int i = 0; i < 20; ++i) wheel(0, -1);
    EXPECT_EQ(stair_steps(shape().points[0].curve), 2);
    EXPECT_FLOAT_EQ(shape().points[0].curve, -1.0f);

    // The field holds -1 at this point, meaning two steps. Carried over as a strength it would
    // bend the curve fully the other way.
    choose(0, "S-CURVE");
    EXPECT_FLOAT_EQ(shape().points[0].curve, 0.7f) << "leaving STAIRS resets, and S-CURVE starts at 0.7";
    choose(0, "CURVE");
    EXPECT_FLOAT_EQ(shape().points[0].curve, 0.7f) << "the strength carries over";
}

TEST_F(EnvelopeTest, AWheelTurnBendsRisingAndFallingCurvesTheSameWayOnScreen) {
    // The sign of the strength works along the segment, not up the screen: a positive one holds
    // the shaped position back, which lowers a rising segment and raises a falling one. The wheel
    // therefore has to use opposite signs in the two cases, and the strength is compared by its
    // absolute value.
    for (const auto& [y0, y1] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}}) {
        SCOPED_TRACE(y0 < y1 ? "rising" : "falling");
        store(two_points(y0, y1, 0, 0.0f));
        EXPECT_TRUE(wheel(0, 1));
        const std::vector<Point> curve = sample_envelope_curve(shape(), editor, 0.0, 1.0);
        const Point* middle = nullptr;
        // An exact match works because phase 0.5 is sample 80 of 160 and x = 200 has no rounding.
        for (const Point& p : curve)
            if (p.x == px(0.5)) middle = &p;
        ASSERT_NE(middle, nullptr);
        EXPECT_LT(middle->y, py(0.5)) << "above the straight line";
        EXPECT_NEAR(std::abs(shape().points[0].curve), 0.08f, 1e-6);
        // A notch is 0.08, so with ctrl it is 0.02 and the strength goes from 0.08 to 0.1.
        wheel(0, 1, false, true);
        EXPECT_NEAR(std::abs(shape().points[0].curve), 0.1f, 1e-6) << "ctrl: a quarter step";
    }
}

TEST_F(EnvelopeTest, TheLastPointAddressesTheSegmentBeforeIt) {
    // The last point has a kind of its own, HOLD, which differs from the STAIRS of the segment
    // before it, so the menu shows which of the two it reads.
    points({{0.0f, 0.0f, 0, 1}, {0.5f, 1.0f, -5.0f / 7.0f, 4}, {1.0f, 0.5f, 0, 3}});
    const Point last = editor.position(2);
    editor.press(test::at(last.x, last.y, MouseButton::secondary));
    ASSERT_EQ(model.menus.size(), 1u);
    const test::PageModel::Menu& menu = model.menus.back();
    EXPECT_EQ(menu.title, "POINT 3  \u00b7  STAIRS (BEFORE)");
    // The rows follow the numbers of the kinds, so items[4] is STAIRS and items[1] is LINEAR. An
    // inner point would have a Delete row after them.
    ASSERT_EQ(menu.items.size(), 5u) << "an end point: no Delete";
    EXPECT_TRUE(menu.items[4].current);
    EXPECT_FALSE(menu.items[3].current) << "not the last point's own HOLD";

    const std::size_t sent = model.edits.size();
    menu.items[4].action();
    EXPECT_EQ(model.edits.size(), sent) << "choosing the current kind sends nothing";
    menu.items[1].action();
    // The choice is written to point 1, where the segment begins. The step count is reset to 0
    // along with it, and the last point's own kind is left alone.
    EXPECT_EQ(shape().points[1].kind, 1);
    EXPECT_FLOAT_EQ(shape().points[1].curve, 0.0f);
    EXPECT_EQ(shape().points[2].kind, 3);
}

TEST_F(EnvelopeTest, TheReadOutNamesTheSegmentAndItsSetting) {
    // With four beats, phase 0.5 reads as 2.00 beats. The -5/7 on the STAIRS segment has to appear
    // as 4 STEPS and not as a strength.
    points({{0.0f, 0.0f, 0.25f, 0}, {0.5f, 1.0f, -5.0f / 7.0f, 4}, {0.75f, 1.0f, 0, 1}, {1.0f, 0, 0, 1}});
    using Readout = PointEditor::Readout;
    const std::vector<std::pair<int, Readout>> cases = {
        {0,
         {"POINT 1  \u00b7  CURVE", "0.00 beats   0.00   STRENGTH +0.25",
          "scroll: strength   right-click: type"}},
        {1,
         {"POINT 2  \u00b7  STAIRS", "2.00 beats   1.00   4 STEPS",
          "scroll: steps   right-click: type   double-click: delete"}},
        {2, {"POINT 3  \u00b7  LINEAR", "3.00 beats   1.00", "right-click: type   double-click: delete"}},
        {3, {"POINT 4  \u00b7  LINEAR (BEFORE)", "4.00 beats   0.00", "right-click: type"}},
    };
    // A LINEAR segment has nothing to set, so it gets neither a third value nor a scroll hint, and
    // the end points get no delete hint.
    for (const auto& [point, want] : cases) {
        const Readout got = editor.describe(point);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.hint, want.hint);
    }
}

TEST_F(EnvelopeTest, RefusalsSendNothing) {
    points({{0.0f, 0.0f, 0, 1}, {0.5f, 1.0f, 0, 1}, {1.0f, 0.0f, 0, 3}});
    // The wheel counts as handled even when nothing can change: the editor returns true and
    // explains itself in its message.
    EXPECT_TRUE(wheel(1, 1));
    EXPECT_EQ(editor.message, kNothingToAdjustMessage) << "LINEAR";
    // Shift asks for a second setting, and that is refused with a message of its own.
    EXPECT_TRUE(wheel(0, 1, true));
    EXPECT_EQ(editor.message, kNoSecondSettingMessage);
    editor.remove(0);
    editor.remove(2);
    EXPECT_TRUE(model.edits.empty()) << "end points are never removed";

    EnvShape full;
    full.on = 1;
    full.count = 16;
    for (int i = 0; i < 16; ++i) full.points[std::size_t(i)] = {float(i) / 15.0f, 0.5f, 0, 1};
    store(full);
    // 0.52 lies between the points at 7/15 and 8/15, and level 0.1 is 40 px below them, so the
    // press misses the handles and asks for a seventeenth point.
    right_click(0.52, 0.1);
    EXPECT_EQ(editor.message, kNoRoomMessage);
    EXPECT_TRUE(model.edits.empty());

    points({{0.0f, 0.0f, 0, 1}});
    // With a single point there is no segment to split, and add_at reports that by returning -1 in
    // place of an index.
    EXPECT_EQ(editor.add_at(px(0.5), py(0.5)), -1) << "fewer than two points";
}

// ---- drawing ----

struct EnvelopeDrawing : EnvelopeTest {
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});
    test::RecordingRenderer recorder;
    const Theme& theme() const { return skin->theme; }
    void draw() {
        // Each draw starts from an empty record, so indexes and counts refer to that one paint.
        recorder.calls.clear();
        Painter painter(recorder, *skin, true);
        editor.paint(painter);
    }
    // The pointers lead into recorder.calls, so they must not be used after the next draw() has
    // cleared it.
    std::vector<const test::RecordingRenderer::Call*> all(const std::string& op) const {
        std::vector<const test::RecordingRenderer::Call*> out;
        for (const auto& c : recorder.calls)
            if (c.op == op) out.push_back(&c);
        return out;
    }
};

TEST_F(EnvelopeDrawing, AThreeFourBarOverFourBeatsDrawsOneBarLineAndCountsTheBeatsInBars) {
    // 400 px over four beats makes a beat 100 px, so the 3/4 bar line after three beats belongs at
    // x = 100 + 300 = 400.
    editor.rect = {100, 50, 400, 100}; // grid 1/16
    points({{0.0f, 0.0f, 0, 1}, {1.0f, 1.0f, 0, 1}});
    struct Case {
        int choice;
        std::vector<double> bar_lines;
        std::vector<std::string> labels;
        double missing_grid_beat; // no thin line where the bar line goes
    };
    // Choice 2 is 3/4 and choice 3 is 4/4. In 4/4 the next bar would begin at the right edge,
    // where no line is drawn; the -1 turns into x = 0, which no grid line has.
    for (const Case& c : {Case{2, {400}, {"1/3", "2/3", "3/3", "1/3"}, 3.0},
                          Case{3, {}, {"1/4", "2/4", "3/4", "4/4"}, -1.0}}) {
        SCOPED_TRACE(c.choice);
        model.choices["meter.env4"] = c.choice;
        draw();
        std::vector<double> bars;
        std::vector<double> thin;
        for (const auto* f : all("fill")) {
            // Bar lines and grid lines are both plain fills and are told apart by width: 1.5 px
            // against 1 px.
            if (f->rect.w == 1.5) bars.push_back(f->rect.x);
            if (f->rect.w == 1.0) thin.push_back(f->rect.x);
        }
        EXPECT_EQ(bars, c.bar_lines);
        EXPECT_EQ(thin.size(), c.choice == 2 ? 62u : 63u) << "63 sixteenths inside, less the bar line";
        for (const double x : thin) {
            EXPECT_NE(x, 100 + c.missing_grid_beat * 100);
        }
        std::vector<std::string> labels;
        for (const auto* t : all("text")) labels.push_back(t->text);
        EXPECT_EQ(labels, c.labels);
    }
    // Strength of the thin lines: beats and quarters 0.23, eighths 0.11, sixteenths 0.055.
    model.choices["meter.env4"] = 3;
    draw();
    // In 4/4 no bar line comes between, so fills[i] is the line at (i + 1) sixteenths of a beat:
    // index 1 is an eighth and index 3 a quarter.
    const auto fills = all("fill");
    EXPECT_DOUBLE_EQ(fills[0]->color.a, 0.055) << "1/16";
    EXPECT_DOUBLE_EQ(fills[1]->color.a, 0.11) << "1/8";
    EXPECT_DOUBLE_EQ(fills[3]->color.a, 0.23) << "1/4";
}

// Drawn for real: the first beat label sits where a curve rising from silence passes, so the label
// gets a chip of the well under it; a curve lying on the bottom edge still shows below the chip.
TEST_F(EnvelopeDrawing, TheBeatLabelStaysReadableWhereTheCurveCrossesIt) {
    struct Case {
        const char* name;
        float end_level;      // the line runs from level 0 at the start to this level at the end
        bool curve_in_label;  // whether the curve may show through the first label's glyph box
        bool curve_under_box; // whether the curve shows just under the label, on the bottom edge
    };
    for (const Case& c : {Case{"a rise through the label", 1.0f, false, false},
                          Case{"silence along the bottom edge", 0.0f, false, true}}) {
        SCOPED_TRACE(c.name);
        points({{0.0f, 0.0f, 0, 1}, {1.0f, c.end_level, 0, 1}});
        test::Picture picture(Size{400, 200});
        const Color curve = theme().env(kEnv);
        {
            CairoRenderer renderer(picture.surface, 1.0);
            // Paints the whole picture in the well colour first, so that curve and text are
            // blended onto a known ground.
            renderer.fill({0, 0, 400, 200}, 0.0, theme().well);
            Painter painter(renderer, *skin, true);
            editor.paint(painter);
        }
        // Cairo may still hold drawing back, so the surface is flushed before its pixels are read.
        cairo_surface_flush(picture.surface);
        test::write_png(picture,
                        std::string("envelope-label-") + (c.end_level > 0 ? "rise" : "flat") + ".png");

        // "1/4" starts 5 px right of the first beat, on the baseline 5 px above the bottom edge.
        CairoRenderer measure(picture.surface, 1.0);
        const double width = measure.text_width("1/4", TextStyle{8.0, theme().text, 0, 0});
        const double baseline = kArea.y + kArea.h - 5.0;
        // The box reaches from y = 139 to the baseline at 145, so it ends well above the curve
        // that lies on the bottom edge at 150.
        const Rect glyphs{kArea.x + 5.0, baseline - 6.0, width, 6.0};
        EXPECT_EQ(picture.holds(glyphs, curve, 0.3), c.curve_in_label);
        EXPECT_TRUE(picture.holds(glyphs, mix(theme().well, theme().text, 0.78), 0.3)) << "the label itself";
        // The lowest pixel row of the area, under the label, where a silent curve must still be
        // seen.
        const Rect bottom{kArea.x + 5.0, kArea.y + kArea.h - 1.0, width, 1.0};
        EXPECT_EQ(picture.holds(bottom, curve, 0.3), c.curve_under_box);
    }
}

TEST_F(EnvelopeDrawing, ASwitchedOffModulatorIsFaintWithoutPlayheadAndALegacyOneTakesNoPress) {
    ui::LiveState& live = model.make_live();
    // Key, position and value are set as for a sounding note, so a missing playhead can only be
    // due to the modulator being off.
    live.key_held.store(1);
    live.modulator_positions[kEnv].store(0.25f);
    live.modulator_values[kEnv].store(0.5f);
    points({{0.0f, 0.0f, 0, 1}, {1.0f, 1.0f, 0, 1}}, 0);
    draw();
    for (const auto* p : all("polyline")) EXPECT_DOUBLE_EQ(p->color.a, 0.42);
    for (const auto* c : all("circle")) EXPECT_DOUBLE_EQ(c->value, 5) << "dots only, no playhead";

    // Any edit switches the modulator on, so this drag of the end point is also what brings the
    // playhead back.
    drag_point(1, 1.0, 0.8);
    EXPECT_EQ(shape().on, 1);
    draw();
    const auto circles = all("circle");
    ASSERT_EQ(circles.size(), 4u) << "two dots and the playhead's two circles";
    // A recorded circle has its radius in value and its bounding box in rect, so the corner plus 9
    // is the centre.
    EXPECT_DOUBLE_EQ(circles[2]->value, 9);
    EXPECT_DOUBLE_EQ(circles[2]->rect.x + 9, 150) << "a quarter across";
    // The height comes from the live value 0.5. The curve now ends at 0.8 and would be at 0.2
    // here, which is y = 130.
    EXPECT_DOUBLE_EQ(circles[2]->rect.y + 9, 100) << "half way up";
    EXPECT_DOUBLE_EQ(circles[2]->color.a, 0.2);
    EXPECT_DOUBLE_EQ(circles[3]->value, 4.5);
    bool line = false;
    for (const auto* f : all("fill"))
        if (f->rect.x == 149.5 && f->rect.w == 1 && f->rect.h == 100 && std::abs(f->color.a - 0.45) < 1e-12)
            line = true;
    EXPECT_TRUE(line) << "the playhead line";

    // Envelope 0 follows oscillator 0's own envelope.
    EnvelopeEditor legacy(model, 0);
    legacy.rect = kArea;
    // The shape is stored as switched on, so the faint drawing below is due to the legacy state
    // and not to the on flag.
    write_env(model.patch, 0, two_points(0, 1, 1, 0));
    model.patch.oscillators[0].adsr_mode = 1;
    EXPECT_TRUE(legacy.legacy());
    // The press lands right on the first point's handle and is still refused.
    EXPECT_FALSE(legacy.press(test::at(kArea.x, kArea.y + kArea.h)));
    // Full glows are forced in to show that painting ignores them while the envelope is legacy.
    legacy.glows[0] = legacy.glows[1] = 1.0;
    live.key_held.store(0); // no playhead either
    recorder.calls.clear();
    Painter painter(recorder, *skin, true);
    legacy.paint(painter);
    for (const auto* c : all("circle")) EXPECT_DOUBLE_EQ(c->value, 5) << "no glow on its dots";
    for (const auto* p : all("polyline")) EXPECT_DOUBLE_EQ(p->color.a, 0.42);
    model.patch.oscillators[0].adsr_mode = 0;
    EXPECT_FALSE(legacy.legacy());
}

TEST_F(EnvelopeDrawing, TheHotSegmentIsDrawnWideAndTheLastPointLightsTheSegmentBeforeIt) {
    points({{0.0f, 0.0f, 0, 1}, {0.5f, 1.0f, 0, 1}, {1.0f, 0.0f, 0, 1}});
    // The last point starts no segment, so hovering it must light the one from point 1 to point 2.
    editor.hover_point = 2;
    editor.glows[2] = 0.5;
    draw();
    const auto lines = all("polyline");
    ASSERT_EQ(lines.size(), 3u) << "the curve, then the wide and the narrow stroke";
    EXPECT_DOUBLE_EQ(lines[1]->value, 9);
    EXPECT_DOUBLE_EQ(lines[1]->color.a, 0.15);
    // The whole curve would start at x = 100; 200 shows that the stroke covers the second segment
    // alone.
    EXPECT_DOUBLE_EQ(lines[1]->rect.x, px(0.5)) << "from point 1";
    EXPECT_DOUBLE_EQ(lines[2]->value, 2.6);
    EXPECT_DOUBLE_EQ(lines[2]->color.a, 0.5);
}

TEST_F(EnvelopeTest, TheLiveSignatureOnlyFollowsThePlayheadWhileItShows) {
    const auto live_value = [&] {
        Hash h;
        editor.live_hash(h);
        return h.value;
    };
    EXPECT_EQ(live_value(), Hash{}.value) << "no engine: nothing";
    ui::LiveState& live = model.make_live();
    // A single zero byte is the signature of a playhead that does not show. It differs from the
    // empty hash, which means there is no engine at all.
    Hash zero;
    zero.byte(0);
    points({{0.0f, 0.0f, 0, 1}, {1.0f, 1.0f, 0, 1}}, 0);
    // A position is set while no key is held and nothing is previewed, so it must not reach the
    // signature.
    live.modulator_positions[kEnv].store(0.3f);
    EXPECT_EQ(live_value(), zero.value);
    live.preview_modulator.store(kEnv + 1);
    EXPECT_EQ(live_value(), zero.value) << "another modulator's preview";

    // Previewing this very modulator lets the position into the signature although it is stored as
    // switched off.
    live.preview_modulator.store(kEnv);
    const std::uint64_t previewing = live_value();
    EXPECT_NE(previewing, zero.value) << "the enabled flag is not consulted";
    live.modulator_positions[kEnv].store(0.4f);
    EXPECT_NE(live_value(), previewing);
    // Takes the preview away, so the held key alone has to make the signature follow the playhead.
    live.preview_modulator.store(-1);
    live.key_held.store(1);
    EXPECT_NE(live_value(), zero.value);

    std::vector<Rect> rects;
    editor.live_rects(rects);
    ASSERT_EQ(rects.size(), 1u);
    // The area grown by 10 px on each side: 100 - 10 = 90 and 200 + 20 = 220. That leaves room for
    // the playhead's circle of radius 9 when it stands on the border.
    EXPECT_DOUBLE_EQ(rects[0].x, 90);
    EXPECT_DOUBLE_EQ(rects[0].y, 40);
    EXPECT_DOUBLE_EQ(rects[0].w, 220);
    EXPECT_DOUBLE_EQ(rects[0].h, 120);
}

// ---- through the editor ----

TEST(EnvelopeThroughTheEditor, ADragOnAFullRingLeavesOnePendingEditAndTheEngineCatchesUp) {
    test::EditorPage page;
    // Copied before any edit is sent, so replaying the ring onto it shows what the engine would
    // end up with.
    const Patch engine_start = page.patch();
    auto& editor =
        page.place(std::make_unique<EnvelopeEditor>(page.model(), 1), "env.1.graph", {100, 100, 400, 200});
    // Snapping is off so that the point's phase can be worked out from the pointer alone.
    page.model().choice("snap.env1") = 1;
    EnvShape s = two_points(0.0f, 1.0f, 1, 0.0f);
    s.count = 3;
    // The end point is copied to index 2 before index 1 is overwritten; in the other order it
    // would be lost.
    s.points[2] = s.points[1];
    s.points[1] = {0.5f, 0.5f, 0.0f, 1};
    send_envelope_edit(page.model(), 1, s);
    Edit filler;
    filler.kind = 200; // does nothing
    // Pushes until the ring refuses, so whatever the drag sends next finds no room.
    while (page.ring->push(filler)) {
    }

    const Point start = editor.position(1);
    page.press(start.x, start.y);
    // Seventeen moves with the ring full must merge into one pending edit rather than queue up one
    // by one.
    for (int i = 1; i <= 17; ++i) page.drag(start.x + 3.0 * i, start.y - 2.0 * i);
    page.release(start.x + 51, start.y - 34);
    const std::vector<Edit>& pending = page.editor->pending_edits();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].kind, kind_of(EditKind::EnvelopeShape));
    // The point starts at x = 300, so the pending edit must hold (351 - 100) / 400 = 0.6275, the
    // last position. It carries a whole shape, so the skipped ones in between are not missed.
    EXPECT_FLOAT_EQ(pending[0].shape.points[1].x, float((start.x + 51 - 100) / 400));

    Patch engine = engine_start;
    // Taking the edits out makes room in the ring, the tick then sends the pending edit, and the
    // second loop picks it up. Without this first loop the tick would find the ring still full.
    for (const Edit& e : page.ring_edits()) apply_edit(engine, e);
    page.tick(1.0);
    for (const Edit& e : page.ring_edits()) apply_edit(engine, e);
    EXPECT_TRUE(page.editor->pending_edits().empty());
    EXPECT_TRUE(engine == page.patch());
}

} // namespace

namespace {

// The layer's key: what the grid and curve are drawn from, and nothing that moves every frame.
TEST_F(EnvelopeDrawing, TheCachedLayerIsRedrawnOnlyWhenTheGridOrTheCurveChanges) {
    editor.layer = 7;
    points({{0.0f, 0.0f, 0, 1}, {0.5f, 1.0f, 0, 2}, {1.0f, 0.0f, 0, 1}});
    // Paints once and returns the key recorded with the cached layer. The layer's box reaches 8 px
    // past the editor on the left and right.
    const auto key = [&] {
        recorder.calls.clear();
        Painter painter(recorder, *skin, false);
        editor.paint(painter);
        for (const auto& c : recorder.calls)
            if (c.op == "cached") {
                EXPECT_EQ(c.id, 7);
                EXPECT_DOUBLE_EQ(c.rect.x, editor.rect.x - 8);
                EXPECT_DOUBLE_EQ(c.rect.w, editor.rect.w + 16);
                return c.value;
            }
        ADD_FAILURE() << "no layer";
        return 0.0;
    };
    const double first = key();
    LiveState& live = model.make_live();
    live.key_held.store(1);
    live.modulator_positions[kEnv].store(0.7f);
    editor.hover_point = 1;
    editor.glows[1] = 0.6;
    model.choices["snap.env4"] = 0;
    EXPECT_EQ(key(), first) << "playhead, hover, glow and snapping";

    // The changes add up and none is undone, so each key is compared with the one just before it
    // and not with the first.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"meter", [&] { model.choices["meter.env4"] = 2; }},
        {"length", [&] { model.patch.envelopes[kEnv].length = 2.0f; }},
        {"width and grid step", [&] { editor.rect.w = 400; }},
        {"switched off", [&] { model.patch.envelopes[kEnv].on = 0; }},
        {"a curve", [&] { model.patch.envelopes[kEnv].points[1].curve = 0.5f; }},
        {"a kind", [&] { model.patch.envelopes[kEnv].points[0].kind = 4; }},
    };
    double previous = key();
    for (const auto& [name, change] : changes) {
        change();
        const double now = key();
        EXPECT_NE(now, previous) << name;
        previous = now;
    }

    // Without points the editor must paint without asking for a layer, even though its layer id is
    // still set.
    points({}, 1);
    recorder.calls.clear();
    Painter painter(recorder, *skin, false);
    editor.paint(painter);
    for (const auto& c : recorder.calls) EXPECT_NE(c.op, "cached") << "no points: no layer";
}

} // namespace
