// The waveshaper curve editor on the test model: adding, dragging and removing points as gesture
// sequences, the module found by id (and the diagonal while it is missing), the bypassed look, the
// read-out, and the baked background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/edit_kinds.h"
#include "model/make_module.h"
#include "pages/point_editors/shaper_editor.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "tests/support/recording_renderer.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"
#include "widgets/sprite_needs.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Drives a ShaperEditor with made-up mouse events over a small test model and checks the curve
// that ends up in the patch. The fixture turns curve inputs and outputs into pointer positions,
// and the tests read the point count, the coordinates and the recorded edits back from the model.
// Editor and tests work on the same patch, so a curve written by the fixture is the one the next
// gesture meets. The drawing tests add a recording renderer and inspect the calls it collected
// instead of pixels.
constexpr Rect kArea{40, 20, 200, 100};
constexpr int kId = 3; // the classic signal page's waveshaper

struct ShaperTest : testing::Test {
    // Declared before the editor because members are constructed in declaration order and the
    // editor is built from the model.
    test::PageModel model;
    ShaperEditor editor{model, kId};

    void SetUp() override {
        model.size = {1200, 800};
        editor.rect = kArea;
        // Another waveshaper first, so an editor that took the first one would be caught.
        model.patch.rack.count = 2;
        model.patch.rack.modules[0] = make_module(ModuleType::Waveshaper, 9, 0);
        model.patch.rack.modules[1] = make_module(ModuleType::Waveshaper, kId, 0);
    }
    // Reads slot 1 directly, not by id, so it still reaches the data when the rack's count hides
    // that slot.
    ShaperData& stored() { return model.patch.rack.modules[1].shaper; }
    // Replaces the whole curve, so nothing of an earlier one survives. The points must fit the x
    // and y arrays and be given in rising input order, with the two end points first and last.
    void curve(std::vector<std::pair<float, float>> const& pts) {
        ShaperData c;
        c.count = int(pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            c.x[i] = pts[i].first;
            c.y[i] = pts[i].second;
        }
        stored() = c;
    }
    double px(double in) const { return kArea.x + in * kArea.w; }
    // Screen y grows downwards, so the output is flipped: output 0.6 lies at 20 + 0.4 * 100 = 60,
    // and output 0 on the bottom edge at 120.
    double py(double out) const { return kArea.y + (1.0 - out) * kArea.h; }
    // Presses exactly on the point's present position, then drags and releases at the target. A
    // refused press fails the test but returns from this helper only, so the lines after the call
    // still run.
    void drag_point(int i, double in, double out) {
        const Point at = editor.position(i);
        ASSERT_TRUE(editor.press(test::at(at.x, at.y)));
        editor.drag(test::at(px(in), py(out)));
        editor.release(test::at(px(in), py(out)));
    }
};

TEST_F(ShaperTest, PointsAreAddedBetweenTheEndsUpToEight) {
    ASSERT_TRUE(editor.press(test::at(px(0.3), py(0.6), MouseButton::secondary)));
    // The untouched curve has just its two end points, so the new one takes index 1 and pushes the
    // right end to index 2.
    ASSERT_EQ(stored().count, 3);
    EXPECT_FLOAT_EQ(stored().x[1], 0.3f);
    EXPECT_FLOAT_EQ(stored().y[1], 0.6f);
    EXPECT_FLOAT_EQ(stored().x[2], 1.0f);
    EXPECT_EQ(editor.drag_point, 1) << "the new point follows the pointer";
    EXPECT_EQ(model.last_edit().kind, kind_of(EditKind::ShaperCurve));
    EXPECT_EQ(model.last_edit().index, kId);
    EXPECT_EQ(model.patch.rack.modules[0].shaper, make_module(ModuleType::Waveshaper, 9, 0).shaper)
        << "the other waveshaper is left alone";
    editor.release(test::at(px(0.3), py(0.6)));

    // Inner points at 0.2 and 0.4 leave room to show that the insert position depends on the
    // input: 0.6 sorts behind both and gets index 3.
    curve({{0, 0}, {0.2f, 0.3f}, {0.4f, 0.5f}, {0.9f, 1}});
    editor.press(test::at(px(0.6), py(0.1), MouseButton::secondary));
    editor.release(test::at(px(0.6), py(0.1)));
    ASSERT_EQ(stored().count, 5);
    EXPECT_FLOAT_EQ(stored().x[3], 0.6f) << "after every inner point, before the last";
    // Input 0.95 lies beyond the last point at 0.9. The new point still goes before the last one,
    // so its input is cut to 0.9 and the two share it.
    editor.press(test::at(px(0.95), py(0.1), MouseButton::secondary));
    editor.release(test::at(px(0.95), py(0.1)));
    EXPECT_FLOAT_EQ(stored().x[4], 0.9f) << "capped at the last point's input";
    EXPECT_FLOAT_EQ(stored().x[5], 0.9f);

    // The curve holds six points by now, and these two fill it to the limit of eight.
    for (const double in : {0.5, 0.7}) {
        editor.press(test::at(px(in), py(0.9), MouseButton::secondary));
        editor.release(test::at(px(in), py(0.9)));
    }
    ASSERT_EQ(stored().count, 8);
    // Counted before the refused press, so the comparison below proves that a full curve sends no
    // edit at all.
    const std::size_t sent = model.edits.size();
    editor.press(test::at(px(0.1), py(0.9), MouseButton::secondary));
    EXPECT_EQ(editor.message, kNoRoomMessage);
    EXPECT_EQ(model.edits.size(), sent);
}

TEST_F(ShaperTest, DragsStopAtTheNeighboursAndEndPointsMoveOnlyUpAndDown) {
    curve({{0, 0}, {0.3f, 0.3f}, {0.6f, 0.6f}, {1, 1}});
    drag_point(1, 0.9, 0.8);
    EXPECT_FLOAT_EQ(stored().x[1], 0.6f);
    EXPECT_FLOAT_EQ(stored().y[1], 0.8f);
    // Puts the curve back, because the drag above left point 1 at 0.6 and point 2 should now meet
    // a neighbour at 0.3.
    curve({{0, 0}, {0.3f, 0.3f}, {0.6f, 0.6f}, {1, 1}});
    drag_point(2, 0.1, 0.2);
    EXPECT_FLOAT_EQ(stored().x[2], 0.3f);
    drag_point(0, 0.5, 0.4);
    EXPECT_FLOAT_EQ(stored().x[0], 0.0f);
    EXPECT_FLOAT_EQ(stored().y[0], 0.4f);
    // Output -0.5 is y 170, below the area's bottom edge at 120, so the stored output stops at 0
    // while the input stays at 1.
    drag_point(3, 0.5, -0.5);
    EXPECT_FLOAT_EQ(stored().x[3], 1.0f);
    EXPECT_FLOAT_EQ(stored().y[3], 0.0f) << "clamped";
}

TEST_F(ShaperTest, ADoubleClickRemovesAnInnerPointAndDragsAnEndPoint) {
    curve({{0, 0}, {0.5f, 0.2f}, {1, 1}});
    MouseEvent twice = test::at(px(0.5), py(0.2));
    twice.clicks = 2;
    editor.press(twice);
    EXPECT_EQ(stored().count, 2);

    // The same double click on the left end point: it cannot be removed, so the press starts an
    // ordinary drag instead.
    twice.x = px(0);
    twice.y = py(0);
    ASSERT_TRUE(editor.press(twice));
    EXPECT_EQ(editor.drag_point, 0);
    editor.drag(test::at(px(0.1), py(0.5)));
    EXPECT_FLOAT_EQ(stored().y[0], 0.5f);
    EXPECT_EQ(stored().count, 2);

    const std::size_t menus = model.menus.size();
    editor.press(test::at(px(1), py(1), MouseButton::secondary));
    EXPECT_EQ(model.menus.size(), menus) << "an end point has no menu";
}

TEST_F(ShaperTest, AMissingModuleShowsTheDiagonalAndEditsChangeNothing) {
    model.patch.rack.count = 1; // the module of id 3 lies past the count
    // A copy of the whole patch, so the comparison at the end would also notice a write to the
    // hidden slot or to the other waveshaper.
    const Patch before = model.patch;
    EXPECT_EQ(editor.module().type, ModuleType::Waveshaper);
    EXPECT_EQ(editor.module().enabled, 1);
    ASSERT_TRUE(editor.present(1));
    EXPECT_FALSE(editor.present(2));
    EXPECT_DOUBLE_EQ(editor.position(0).x, kArea.x);
    EXPECT_DOUBLE_EQ(editor.position(0).y, kArea.y + kArea.h);
    EXPECT_DOUBLE_EQ(editor.position(1).x, kArea.x + kArea.w);
    EXPECT_DOUBLE_EQ(editor.position(1).y, kArea.y);

    // The gesture is taken and edits are sent, but with no module of that id in the rack they find
    // nothing to change.
    drag_point(1, 1, 0.5);
    editor.press(test::at(px(0.5), py(0.5), MouseButton::secondary));
    EXPECT_FALSE(model.edits.empty());
    EXPECT_TRUE(model.patch == before);
    // Compares addresses: editors with different missing ids must hand out the same default
    // object, not a copy each.
    EXPECT_EQ(&ShaperEditor(model, 77).module(), &editor.module()) << "one shared default";
}

TEST_F(ShaperTest, TheReadOutNamesTheInputAndOutput) {
    curve({{0, 0.13f}, {0.5f, 0.25f}, {1, 1}});
    // Titles count from 1 while point indices count from 0. Only the inner point offers deletion.
    const std::vector<std::pair<int, PointEditor::Readout>> cases = {
        {0, {"POINT 1", "IN 0.00   OUT 0.13", "end point"}},
        {1, {"POINT 2", "IN 0.50   OUT 0.25", "double-click: delete"}},
        {2, {"POINT 3", "IN 1.00   OUT 1.00", "end point"}},
    };
    for (const auto& [point, want] : cases) {
        const PointEditor::Readout got = editor.describe(point);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.hint, want.hint);
    }
    const Point at = editor.position(1);
    WheelEvent notch;
    notch.x = at.x;
    notch.y = at.y;
    notch.delta = 1;
    // The wheel event over a point is taken even though a shaper point has nothing to adjust; the
    // message tells the user so.
    EXPECT_TRUE(editor.wheel(notch));
    EXPECT_EQ(editor.message, kNothingToAdjustMessage);
}

struct ShaperDrawing : ShaperTest {
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, Size{});
    test::RecordingRenderer recorder;
    void draw() {
        recorder.calls.clear();
        // With true the painter issues the curve's own calls, which the tests need to see; with
        // false the curve arrives as one cached layer.
        Painter painter(recorder, *skin, true);
        editor.paint(painter);
    }
};

TEST_F(ShaperDrawing, ABypassedModuleIsFaintAndStillEdits) {
    for (const std::uint8_t enabled : {1, 0}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(enabled));
        model.patch.rack.modules[1].enabled = enabled;
        draw();
        const double want = enabled ? 1.0 : 0.42;
        int lines = 0;
        for (const auto& c : recorder.calls)
            if (c.op == "polyline") {
                EXPECT_DOUBLE_EQ(c.color.a, want);
                ++lines;
            }
        EXPECT_EQ(lines, 1);
        // Point 1 is the right end of the default two-point curve, so only its output can follow
        // the drag.
        drag_point(1, 1, 0.25);
        EXPECT_FLOAT_EQ(stored().y[1], 0.25f);
    }
}

TEST_F(ShaperDrawing, TheBackgroundHoldsTheWellTheGridAndTheDiagonal) {
    StaticScene scene;
    editor.scene(scene);
    ASSERT_EQ(scene.wells.size(), 1u);
    // The well reaches past the area by 8 on the left and right and by 6 above and below: 40 - 8 =
    // 32, 200 + 16 = 216, 100 + 12 = 112.
    EXPECT_DOUBLE_EQ(scene.wells[0].x, 32);
    EXPECT_DOUBLE_EQ(scene.wells[0].y, 14);
    EXPECT_DOUBLE_EQ(scene.wells[0].w, 216);
    EXPECT_DOUBLE_EQ(scene.wells[0].h, 112);

    Painter painter(recorder, *skin, true);
    editor.decorate(painter);
    ASSERT_EQ(recorder.ops().size(), 11u) << "five lines each way and the diagonal";
    // Vertical and horizontal lines alternate, so calls 2 and 3 are the second of each: a quarter
    // of 200 and of 100 along, less half a pixel.
    EXPECT_DOUBLE_EQ(recorder.calls[2].rect.x, 40 + 50 - 0.5);
    EXPECT_DOUBLE_EQ(recorder.calls[3].rect.y, 20 + 25 - 0.5);
    EXPECT_EQ(recorder.calls[10].op, "polyline");
    EXPECT_DOUBLE_EQ(recorder.calls[10].rect.x, 40);
    EXPECT_DOUBLE_EQ(recorder.calls[10].rect.y, 120) << "from the bottom-left corner";
    EXPECT_DOUBLE_EQ(recorder.calls[10].color.a, 0.28);
}

} // namespace

namespace {

TEST_F(ShaperDrawing, TheCurveLayerFollowsTheCurveAndTheBypassOnly) {
    // Returns the key under which the curve layer is cached. A changed key means the layer is
    // drawn anew. ADD_FAILURE is used because ASSERT macros cannot be used in a lambda that
    // returns a value.
    const auto key = [&] {
        recorder.calls.clear();
        Painter painter(recorder, *skin, false);
        editor.paint(painter);
        for (const auto& c : recorder.calls)
            if (c.op == "cached") return c.value;
        ADD_FAILURE() << "no layer";
        return 0.0;
    };
    const double first = key();
    editor.hover_point = 1;
    editor.glows[1] = 1.0;
    EXPECT_EQ(key(), first) << "hover and glow are drawn over the layer";
    model.patch.rack.modules[1].enabled = 0;
    const double bypassed = key();
    EXPECT_NE(bypassed, first);
    // The module is still bypassed here, so the key is compared with the bypassed one and only the
    // curve differs.
    stored().y[1] = 0.5f;
    EXPECT_NE(key(), bypassed);
}

} // namespace
