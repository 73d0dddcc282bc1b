// The shared base of the graph editors on a vector of points: picking, the gestures as short
// sequences, the point menu, the glow clock, the static signature, and one gesture through an
// offscreen editor's pointer capture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/edit_kinds.h"
#include "render/skin.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/page_model.h"
#include "tests/pages/point_editors/vector_editor.h"
#include "tests/support/recording_renderer.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::VectorEditor;

// Drives the shared base of the graph editors with pointer, wheel and tick calls, on a
// VectorEditor that logs each add, move, remove and adjust as a string in `calls`. Most tests
// place points by hand, play a short gesture and compare that log with the editor's hover, drag,
// menu and selection state. Time comes only from model.clock and the arguments of tick, so glows
// and message lifetimes can be worked out exactly. The last two tests put the same editor into an
// EditorPage, where pointer capture, popup and patch edits take part. This rectangle spans x 50 to
// 250 and y 50 to 150, and the coordinates in the fixture's tests depend on it.
constexpr Rect kArea{50, 50, 200, 100};

// The editor starts with four free slots. put() fills one directly and leaves no entry in `calls`,
// so the log shows only what a gesture did.
struct PointEditorTest : testing::Test {
    test::PageModel model;
    VectorEditor editor{model, 4};

    void SetUp() override { editor.rect = kArea; }
    void put(int i, double x, double y) { editor.points[std::size_t(i)] = Point{x, y}; }
    MouseEvent right(double x, double y) { return test::at(x, y, MouseButton::secondary); }
    // A double click reaches the editor as one press with clicks = 2, so no first press comes
    // before it in these tests.
    MouseEvent twice(double x, double y) {
        MouseEvent e = test::at(x, y);
        e.clicks = 2;
        return e;
    }
    WheelEvent notch(double x, double y, bool shift = false) {
        WheelEvent e;
        e.x = x;
        e.y = y;
        e.delta = 1;
        e.shift = shift;
        return e;
    }
};

// `picked` is the slot expected, or -1 for none. `hit` says whether the editor claims the pointer
// there, which can be true inside the rect with no point picked.
struct PickCase {
    const char* name;
    std::vector<std::optional<Point>> points;
    bool editable;
    Point at;
    int picked;
    bool hit;
};

TEST_F(PointEditorTest, PickingFindsTheNearestPointInReachAndHitReachesPastTheRect) {
    // The reach is 18 px and includes its end: from x = 100 to 118 is taken, to 118.01 is not.
    // Outside the rect the editor claims the pointer only where an editable point is in reach, and
    // x = 250, the right edge, already counts as outside.
    const std::vector<PickCase> cases = {
        {"nearest of two", {Point{100, 100}, Point{130, 100}}, true, {104, 100}, 0, true},
        {"a tie goes to the higher index", {Point{100, 100}, Point{120, 100}}, true, {110, 100}, 1, true},
        {"a tie of three", {Point{100, 90}, Point{100, 110}, Point{100, 110}}, true, {100, 100}, 2, true},
        {"exactly at the radius", {Point{100, 100}}, true, {118, 100}, 0, true},
        {"just past the radius", {Point{100, 100}}, true, {118.01, 100}, -1, true},
        {"a free slot is skipped", {std::nullopt, Point{100, 100}}, true, {100, 100}, 1, true},
        {"not editable", {Point{100, 100}}, false, {100, 100}, -1, true},
        {"outside the rect, a point in reach", {Point{50, 60}}, true, {40, 60}, 0, true},
        {"outside the rect, no point in reach", {Point{50, 60}}, true, {40, 130}, -1, false},
        {"outside the rect, not editable", {Point{50, 60}}, false, {40, 60}, -1, false},
        {"the rect is half open", {}, true, {250, 100}, -1, false},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        editor.points = c.points;
        // Fills the rest of the slots with empty ones, since the rows list only the points they
        // care about.
        editor.points.resize(4);
        editor.can_edit = c.editable;
        EXPECT_EQ(editor.pick(c.at.x, c.at.y), c.picked);
        EXPECT_EQ(editor.hit(c.at.x, c.at.y), c.hit);
        EXPECT_EQ(editor.interactive(), c.editable);
    }
}

TEST_F(PointEditorTest, AClickWithinTwoPixelsMovesNothingAndTheFirstDragKeepsTheGrab) {
    put(0, 100, 100);
    ASSERT_TRUE(editor.press(test::at(103, 102)));
    EXPECT_EQ(editor.drag_point, 0);
    // The grab is the point minus the pointer, (100 - 103, 100 - 102), and is added to every later
    // pointer position.
    EXPECT_DOUBLE_EQ(editor.grab.x, -3);
    EXPECT_DOUBLE_EQ(editor.grab.y, -2);
    editor.drag(test::at(104, 103)); // 1.4 px from the press
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_FALSE(editor.moved);

    editor.drag(test::at(110, 102));
    // 7 px from the press is past the threshold, and 110 - 3 = 107 with 102 - 2 = 100. Without the
    // grab the point would jump to the pointer.
    ASSERT_EQ(editor.calls, (std::vector<std::string>{"move 0 107.000 100.000"}))
        << "the point keeps its offset from the pointer";
    EXPECT_TRUE(editor.moved);
    editor.drag(test::at(110.5, 102)); // past the threshold once, every step moves
    EXPECT_EQ(editor.calls.size(), 2u);

    editor.release(test::at(110.5, 102));
    EXPECT_EQ(editor.drag_point, -1);
    // The release picks afresh: the point is now at (107.5, 100), within reach of the pointer.
    EXPECT_EQ(editor.hover_point, 0);

    editor.calls.clear();
    editor.press(test::at(108, 100));
    editor.release(test::at(109, 100));
    EXPECT_TRUE(editor.calls.empty()) << "a click moves nothing";
}

TEST_F(PointEditorTest, ADoubleClickRemovesARemovablePointAndDragsAFixedOne) {
    put(0, 100, 100);
    put(1, 110, 100);
    // Both points are in reach, 8 and 2 px away, so the nearer one, slot 1, is removed.
    ASSERT_TRUE(editor.press(twice(108, 100)));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"remove 1"}));
    // With slot 1 gone, point 0 is still 8 px from the pointer and takes over the hover.
    EXPECT_EQ(editor.hover_point, 0) << "picked again after the removal";
    EXPECT_EQ(editor.drag_point, -1);

    editor.fixed = {0};
    editor.calls.clear();
    // A point that cannot be removed treats the double click as an ordinary press, and the drag
    // that follows moves it.
    ASSERT_TRUE(editor.press(twice(100, 100)));
    EXPECT_EQ(editor.drag_point, 0);
    editor.drag(test::at(100, 120));
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"move 0 100.000 120.000"}));
}

TEST_F(PointEditorTest, ARightPressInFreeSpaceAddsAPointThatFollowsAtOnce) {
    put(0, 100, 100);
    editor.selection = {0};
    // Nothing lies within reach of (200, 80), so the press adds a point in the first free slot,
    // here 1.
    ASSERT_TRUE(editor.press(right(200, 80)));
    EXPECT_EQ(editor.drag_point, 1);
    EXPECT_EQ(editor.hover_point, 1);
    EXPECT_TRUE(editor.selection.empty()) << "adding drops the selection";
    // Adding a point already counts as movement, so this drag of 1 px is not held back as it would
    // be for a point that was there before.
    editor.drag(test::at(201, 80, MouseButton::secondary)); // under the threshold, but already moving
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"add 1", "move 1 201.000 80.000"}));

    EXPECT_FALSE(editor.press(right(300, 80))) << "outside the rect with nothing in reach";
}

TEST_F(PointEditorTest, AFullEditorShowsItsMessageForOnePointFourSeconds) {
    // Occupies all four slots, so the right press below finds free space but no free slot.
    for (int i = 0; i < 4; ++i) put(i, 60 + 40 * i, 60);
    model.clock = 10.0;
    ASSERT_TRUE(editor.press(right(200, 120)));
    EXPECT_EQ(editor.message, "NO ROOM FOR ANOTHER POINT");
    // The clock's 10.0 plus 1.4. The end is exclusive: at 11.39 the message still stands, at 11.4
    // it is gone.
    EXPECT_DOUBLE_EQ(editor.message_until, 11.4);
    EXPECT_DOUBLE_EQ(editor.message_at.x, 200);
    EXPECT_EQ(editor.drag_point, -1);
    EXPECT_TRUE(editor.overlaying());
    editor.tick(11.39);
    EXPECT_FALSE(editor.message.empty());
    editor.tick(11.4);
    EXPECT_TRUE(editor.message.empty());
    EXPECT_FALSE(editor.overlaying());
}

TEST_F(PointEditorTest, TheSelectionBoxStopsEightPixelsOutAndTakesPointsOnItsEdges) {
    editor.can_select = true;
    // The box may reach 8 px past the rect, to 258 on the right and 158 at the bottom. Its edges
    // belong to it, so slots 0 and 1 count and 258.5 does not.
    put(0, 258, 158);   // the box's far corner
    put(1, 120, 158);   // on its bottom edge
    put(2, 258.5, 100); // just past its right edge
    put(3, 70, 45);     // up and left of the anchor
    ASSERT_TRUE(editor.press(test::at(90, 90)));
    EXPECT_TRUE(editor.selecting);
    editor.drag(test::at(400, 300));
    EXPECT_DOUBLE_EQ(editor.box_end.x, 258);
    EXPECT_DOUBLE_EQ(editor.box_end.y, 158);
    EXPECT_EQ(editor.selection, (std::set<int>{0, 1}));

    editor.drag(test::at(0, 0)); // up and left: the box is refilled from the anchor the other way
    EXPECT_DOUBLE_EQ(editor.box_end.x, 42);
    EXPECT_DOUBLE_EQ(editor.box_end.y, 42);
    // Each drag works out the selection anew from the current box, so the two points taken before
    // are dropped.
    EXPECT_EQ(editor.selection, (std::set<int>{3}));

    editor.release(test::at(0, 0));
    EXPECT_FALSE(editor.selecting);
    EXPECT_EQ(editor.selection, (std::set<int>{3})) << "the selection outlives the gesture";

    editor.can_select = false;
    // With selection off, a left press in free space has nothing to start and is refused.
    EXPECT_FALSE(editor.press(test::at(200, 120))) << "no box without selection";
}

TEST_F(PointEditorTest, AGroupDragIsMeasuredFromThePressAndAnUnselectedPressDropsTheSelection) {
    put(0, 100, 100);
    put(1, 150, 100);
    put(2, 200, 130);
    editor.selection = {0, 1};
    // Pressing a point that belongs to the selection moves all of it, and `group` holds the
    // members for this gesture.
    ASSERT_TRUE(editor.press(test::at(102, 100)));
    EXPECT_TRUE(editor.group_move);
    EXPECT_EQ(editor.group, (std::set<int>{0, 1}));
    editor.drag(test::at(107, 100));
    editor.drag(test::at(112, 104));
    // The second entry is the whole way from the press, 112 - 102 = 10, and not the 5 px since the
    // last drag. Point 1 thus ends at 150 + 10 = 160; adding up the steps from the press would
    // give 165.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"group 5.000 0.000", "group 10.000 4.000"}));
    EXPECT_DOUBLE_EQ(editor.position(1).x, 160);
    editor.release(test::at(112, 104));
    EXPECT_FALSE(editor.group_move);

    // Point 2 is not in the selection, so pressing it starts a single drag and empties the
    // selection.
    ASSERT_TRUE(editor.press(test::at(200, 130)));
    EXPECT_FALSE(editor.group_move);
    EXPECT_TRUE(editor.selection.empty());
}

TEST_F(PointEditorTest, TheWheelAdjustsThePointOrSaysWhyNot) {
    put(0, 100, 100);
    model.clock = 3.0;
    EXPECT_FALSE(editor.wheel(notch(200, 140))) << "no point in reach";

    // `adjusts` is the answer the editor gives when asked to adjust a point; true means that
    // something changed, and no message is shown.
    editor.adjusts = true;
    ASSERT_TRUE(editor.wheel(notch(101, 100)));
    EXPECT_EQ(editor.hover_point, 0);
    EXPECT_TRUE(editor.message.empty());

    editor.adjusts = false;
    // The turn is taken even when nothing can be adjusted, and the message then stands for 0.9 s,
    // from 3.0 to 3.9.
    ASSERT_TRUE(editor.wheel(notch(101, 100)));
    EXPECT_EQ(editor.message, "NOTHING TO ADJUST");
    EXPECT_DOUBLE_EQ(editor.message_until, 3.9);
    ASSERT_TRUE(editor.wheel(notch(101, 100, true)));
    EXPECT_EQ(editor.message, "NO SECOND SETTING");
    EXPECT_EQ(editor.calls.back(), "adjust 0 1.000 shift");

    editor.press(test::at(100, 100));
    editor.calls.clear();
    // No point lies near (240, 140), where the wheel would otherwise be refused; a drag in
    // progress decides the point before any picking.
    editor.wheel(notch(240, 140)); // far away, but the dragged point is the one adjusted
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"adjust 0 1.000"}));
}

TEST_F(PointEditorTest, ANonEditableEditorTakesNoPress) {
    put(0, 100, 100);
    editor.can_edit = false;
    // Selection is allowed here, so the refused press in free space at (200, 130) is due to the
    // editor not being editable.
    editor.can_select = true;
    EXPECT_FALSE(editor.press(test::at(100, 100)));
    EXPECT_FALSE(editor.press(right(150, 100)));
    EXPECT_FALSE(editor.press(test::at(200, 130)));
    EXPECT_FALSE(editor.wheel(notch(100, 100)));
    EXPECT_TRUE(editor.calls.empty());
}

TEST_F(PointEditorTest, ThePointMenuListsTheTypesThenDelete) {
    put(0, 100, 100);
    // A fixed point has no Delete entry, and without type entries the menu would be empty, so none
    // is opened.
    editor.fixed = {0};
    ASSERT_TRUE(editor.press(right(100, 100))) << "the press is taken even when nothing opens";
    EXPECT_TRUE(model.menus.empty());
    EXPECT_EQ(editor.menu_point, -1);

    editor.fixed.clear();
    editor.readout.title = "BAND 3";
    // Pressed a little beside the point, to show that the menu opens at the pointer, (101, 99),
    // and not at the point.
    editor.press(right(101, 99));
    ASSERT_EQ(model.menus.size(), 1u);
    const test::PageModel::Menu& alone = model.menus.back();
    EXPECT_EQ(alone.title, "BAND 3");
    EXPECT_DOUBLE_EQ(alone.x, 101);
    EXPECT_DOUBLE_EQ(alone.y, 99);
    ASSERT_EQ(alone.items.size(), 1u);
    const MenuItem& del = alone.items[0];
    EXPECT_EQ(del.label, "Delete");
    EXPECT_FALSE(del.separator) << "no separator without type entries above";
    EXPECT_TRUE(del.destructive);
    // One unbroken line that draws an X: along the first diagonal, back to the centre, out to the
    // third corner and across to the fourth.
    const std::vector<Point> cross = {{0.2, 0.15}, {0.8, 0.85}, {0.5, 0.5}, {0.8, 0.15}, {0.2, 0.85}};
    ASSERT_EQ(del.icon.size(), cross.size());
    for (std::size_t i = 0; i < cross.size(); ++i) {
        EXPECT_DOUBLE_EQ(del.icon[i].x, cross[i].x);
        EXPECT_DOUBLE_EQ(del.icon[i].y, cross[i].y);
    }
    EXPECT_EQ(editor.menu_point, 0);

    editor.types = {"BELL", "SHELF"};
    editor.press(right(100, 100));
    // Taken afresh after the press, because each opened menu adds an entry to model.menus.
    const std::vector<MenuItem>& items = model.menus.back().items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "BELL");
    EXPECT_EQ(items[2].label, "Delete");
    EXPECT_TRUE(items[2].separator);

    // Now the fixed point loses only Delete, and the two type entries remain.
    editor.fixed = {0};
    editor.press(right(100, 100));
    EXPECT_EQ(model.menus.back().items.size(), 2u) << "type entries alone still open a menu";
}

TEST_F(PointEditorTest, DeleteRemovesThePointAndTheTickAfterTheMenuClosedClearsItsPoint) {
    put(0, 100, 100);
    put(1, 160, 100);
    editor.selection = {0, 1};
    editor.press(right(100, 100));
    ASSERT_TRUE(model.menu_open());
    // A tick clears the menu point once the menu is closed, so here it must find the menu open and
    // leave it alone.
    editor.tick(1.0);
    EXPECT_EQ(editor.menu_point, 0) << "kept while the menu is open";
    EXPECT_EQ(editor.hot(), 0);

    // Runs the action as a click on the entry would. It drops the whole selection, not just the
    // removed point, and clears the menu point without waiting for a tick.
    model.menus.back().items.back().action();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"remove 0"}));
    EXPECT_TRUE(editor.selection.empty());
    EXPECT_EQ(editor.menu_point, -1);

    editor.press(right(160, 100));
    // The entry remembers its slot from the time the menu opened, so the action has to check that
    // the slot is still taken.
    editor.points[1].reset(); // gone before Delete was chosen
    model.menus.back().items.back().action();
    EXPECT_EQ(editor.calls.size(), 1u) << "a point that is gone is not removed again";
    editor.points[1] = Point{160, 100};
    editor.press(right(160, 100));
    // A popup that is on its way out already counts as closed, but the menu point stays until the
    // next tick notices.
    model.popup->closing = true;
    EXPECT_EQ(editor.menu_point, 1);
    editor.tick(1.1);
    EXPECT_EQ(editor.menu_point, -1);
}

TEST_F(PointEditorTest, AGlowRisesInTwelveHundredthsOfASecondAndItsEntryGoesAtZero) {
    put(0, 100, 100);
    put(1, 160, 100);
    editor.hover(100, 100);
    EXPECT_TRUE(editor.hovered);
    // There is no earlier tick to measure from, so the entry for the hovered point is created at
    // 0, and a glow of 0 does not count as overlaying.
    editor.tick(5.0);
    ASSERT_EQ(editor.glows.count(0), 1u);
    EXPECT_DOUBLE_EQ(editor.glow(0), 0.0) << "the first tick advances nothing";
    EXPECT_FALSE(editor.overlaying());

    // Half a second has passed but only 0.1 s of it counts, which gives 0.1 / 0.12 = 0.833. The
    // next 0.03 s would make 1.083 and is capped at 1.
    editor.tick(5.5);
    EXPECT_NEAR(editor.glow(0), 0.1 / 0.12, 1e-12) << "a long pause counts as 0.1 s";
    editor.tick(5.53);
    EXPECT_DOUBLE_EQ(editor.glow(0), 1.0);
    EXPECT_TRUE(editor.overlaying());

    editor.hover(160, 100);
    // 0.06 s is half of 0.12: the old point falls from 1 to 0.5 while the new one rises from 0 to
    // 0.5.
    editor.tick(5.59);
    EXPECT_NEAR(editor.glow(0), 0.5, 1e-9);
    EXPECT_NEAR(editor.glow(1), 0.5, 1e-9);
    editor.leave();
    EXPECT_FALSE(editor.hovered);
    // 0.11 s counts as 0.1, enough to fall by 0.833, so both glows pass 0 and their entries are
    // erased.
    editor.tick(5.7);
    EXPECT_TRUE(editor.glows.empty()) << "both reached 0 and went";
    editor.tick(5.69);
    EXPECT_TRUE(editor.glows.empty()) << "time going back advances nothing";

    editor.hover(100, 100);
    editor.tick(6.0);
    EXPECT_GT(editor.glow(0), 0.0);
    // Unlike leave(), which lets the glows fade, cancel() drops them at once.
    editor.cancel();
    EXPECT_TRUE(editor.glows.empty());
    EXPECT_FALSE(editor.hovered);
}

TEST_F(PointEditorTest, HotFollowsDragThenMenuThenHoverAndIgnoresFreeSlots) {
    put(0, 100, 100);
    put(1, 160, 100);
    editor.hover_point = 1;
    EXPECT_EQ(editor.hot(), 1);
    editor.menu_point = 0;
    EXPECT_EQ(editor.hot(), 0);
    editor.drag_point = 1;
    EXPECT_EQ(editor.hot(), 1);
    editor.drag_point = 3; // a free slot
    // The dragged slot wins even when it is free: the result is -1, without falling back to the
    // menu point or the hover, which are both still set.
    EXPECT_EQ(editor.hot(), -1);
    editor.drag_point = 9; // past the slots
    // The index is checked against the number of slots before the slot is looked at.
    EXPECT_EQ(editor.hot(), -1);
    editor.drag(test::at(0, 0));
    EXPECT_TRUE(editor.calls.empty()) << "a drag of a free slot does nothing";
}

// `seen` is true when the change must alter the signature and false when it must leave it as it
// was.
struct HashCase {
    const char* name;
    std::function<void(PointEditor&)> change;
    bool seen;
};

TEST_F(PointEditorTest, TheSignatureFollowsWhatItFeedsAndNothingElse) {
    // Glow entries count by slot and exact amount, so an entry at 0 or a change in the seventh
    // decimal is noticed. The false rows hold bookkeeping of a gesture and positions that the
    // signature leaves out; a field newly fed into it needs its row switched to true.
    const std::vector<HashCase> cases = {
        {"hovered", [](PointEditor& e) { e.hovered = true; }, true},
        {"hover point", [](PointEditor& e) { e.hover_point = 1; }, true},
        {"drag point", [](PointEditor& e) { e.drag_point = 1; }, true},
        {"menu point", [](PointEditor& e) { e.menu_point = 1; }, true},
        {"message", [](PointEditor& e) { e.message = "NOTHING TO ADJUST"; }, true},
        {"a glow entry at 0", [](PointEditor& e) { e.glows[2] = 0.0; }, true},
        {"a glow amount", [](PointEditor& e) { e.glows[0] = 0.5000001; }, true},
        {"the glowing point",
         [](PointEditor& e) {
             e.glows = {{1, 0.5}};
         },
         true},
        {"selection", [](PointEditor& e) { e.selection.insert(3); }, true},
        {"selecting", [](PointEditor& e) { e.selecting = true; }, true},
        {"box end x", [](PointEditor& e) { e.box_end.x = 1e-9; }, true},
        {"box end y", [](PointEditor& e) { e.box_end.y = 1.0; }, true},
        {"moved", [](PointEditor& e) { e.moved = true; }, false},
        {"group move", [](PointEditor& e) { e.group_move = true; }, false},
        {"anchor",
         [](PointEditor& e) {
             e.anchor = {3, 4};
         },
         false},
        {"grab",
         [](PointEditor& e) {
             e.grab = {3, 4};
         },
         false},
        {"last tick", [](PointEditor& e) { e.last_tick = 8; }, false},
        {"message until", [](PointEditor& e) { e.message_until = 8; }, false},
        {"message at",
         [](PointEditor& e) {
             e.message_at = {3, 4};
         },
         false},
        {"rect", [](PointEditor& e) { e.rect.x = 7; }, false},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each row keeps the changes apart. It starts with one glow entry, so
        // that the rows on glow have something to alter.
        VectorEditor subject(model, 4);
        subject.glows = {{0, 0.5}};
        const std::uint64_t before = test::hash_of(subject);
        c.change(subject);
        EXPECT_EQ(test::hash_of(subject) != before, c.seen);
    }
}

TEST(PointEditorInEditor, ARightPressAddsAPointThatTheHeldRightButtonDrags) {
    test::EditorPage page;
    VectorEditor& editor =
        page.place(std::make_unique<VectorEditor>(page.model(), 3), "test.graph", {300, 300, 300, 200});
    editor.points[0] = Point{320, 320};
    // Each move sets the ideal note to a tenth of the point's x, so the patch shows where it went.
    editor.on_change = [&](int i) {
        Edit edit;
        edit.kind = kind_of(EditKind::IdealNote);
        // The drags to x = 520 and x = 700 thus send 52 and then 70, which ties the final patch
        // value to the last drag.
        edit.value = float(std::floor(editor.position(i).x / 10.0));
        page.model().send(edit);
    };

    // Gives the glow clock its starting time; the tick at 1.05 can then advance by 0.05 s.
    page.tick(1.0);
    EXPECT_EQ(page.move(322, 321), &editor);
    EXPECT_EQ(editor.hover_point, 0);
    page.tick(1.05);
    EXPECT_GT(editor.glow(0), 0.0) << "the editor's tick reaches the page";
    EXPECT_NE(page.move(900, 700), &editor);
    EXPECT_EQ(editor.hover_point, -1);

    EXPECT_EQ(page.press(450, 400, MouseButton::secondary), &editor);
    EXPECT_EQ(editor.drag_point, 1);
    // The right press captured the pointer, so later drags reach this editor although (700, 700)
    // is outside its rect.
    EXPECT_EQ(page.drag(520, 410), &editor) << "the editor holds the pointer";
    EXPECT_EQ(page.drag(700, 700), &editor) << "also far outside it";
    EXPECT_EQ(page.release(700, 700, MouseButton::secondary), &editor);
    EXPECT_EQ(editor.calls,
              (std::vector<std::string>{"add 1", "move 1 520.000 410.000", "move 1 700.000 700.000"}));
    EXPECT_EQ(editor.drag_point, -1);

    // The patch holds the new value before the ring is read; the ring is looked at only after
    // another tick.
    EXPECT_EQ(page.patch().ideal_note, 70);
    page.tick(1.02);
    const std::vector<Edit> sent = page.ring_edits();
    ASSERT_FALSE(sent.empty());
    EXPECT_FLOAT_EQ(sent.back().value, 70.0f) << "the newest edit reached the ring";
    // The edit reaches the patch and the ring, and no host value is recorded for it.
    EXPECT_TRUE(page.host_values.empty());

    // A press at the widget's centre, found by its id: free space, so nothing is taken.
    EXPECT_EQ(editor.hit(page.centre("test.graph").x, page.centre("test.graph").y), true);
    editor.points[2] = Point{450, 400};
    EXPECT_EQ(page.press("test.graph"), &editor);
    // The rect's centre is (450, 400), exactly where slot 2 was just placed, so the same press now
    // takes a point.
    EXPECT_EQ(editor.drag_point, 2);
}

TEST(PointEditorInEditor, APointMenuOpensInTheEditorsPopupAndHidesTheCardUntilItCloses) {
    test::EditorPage page;
    VectorEditor& editor =
        page.place(std::make_unique<VectorEditor>(page.model(), 3), "test.graph", {300, 300, 300, 200});
    editor.points[0] = Point{400, 400};
    editor.readout.title = "POINT 1";
    page.tick(1.0);
    page.move(401, 400);
    // 0.1 s after the first tick the glow is 0.1 / 0.12 = 0.83, well above the 0.01 a card needs.
    // The card must be visible first, or its absence later would prove nothing.
    page.tick(1.1);
    ASSERT_GT(editor.glow(0), 0.01);

    test::RecordingRenderer recorder;
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    Painter painter(recorder, *skin, true);
    editor.paint_overlay(painter);
    EXPECT_FALSE(recorder.calls.empty()) << "the card of the hovered point";

    page.press(401, 400, MouseButton::secondary);
    // The popup belongs to the page, not to the graph editor, which only remembers the slot the
    // menu was opened for.
    PopupMenu* const shown = page.popup();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(page.held(), shown) << "the menu takes over the press";
    EXPECT_TRUE(page.model().menu_open());
    EXPECT_EQ(editor.menu_point, 0);
    // Letting go of the button that opened the menu must not close it, and the tick after it must
    // keep the menu point.
    page.release(401, 400, MouseButton::secondary);
    page.tick(1.2);
    EXPECT_EQ(editor.menu_point, 0);
    // The recorder adds to its list on each painting, so the calls of the first card have to go
    // before the check for none.
    recorder.calls.clear();
    editor.paint_overlay(painter);
    EXPECT_TRUE(recorder.calls.empty()) << "no card while the menu is open";

    // Escape closes the popup without telling the graph editor, which lets go of its menu point on
    // the next tick. After that the hover decides again which point is hot.
    ASSERT_TRUE(page.editor->escape());
    EXPECT_FALSE(page.model().menu_open());
    page.tick(1.3);
    EXPECT_EQ(editor.menu_point, -1);
    EXPECT_EQ(editor.hot(), editor.hover_point);
}

} // namespace
