// The split handle: only its grip and only the primary button take a press, and a drag on it moves
// the columns within the event without rebuilding the page.
#include <gtest/gtest.h>

#include "pages/rack/column_split.h"
#include "tests/pages/rack/rack_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// The probes pin a grip 5 wide and 44 high around the split's centre, with the left and top edges
// inside and the right and bottom edges outside: x from 403.5 up to but not including 408.5, y
// from 354 up to but not including 398.
TEST(ColumnSplit, OnlyTheGripTakesAPrimaryPress) {
    ColumnSplit split;
    split.rect = {400, 60, 12, 632}; // centre (406, 376)
    int calls = 0;
    split.on_drag = [&](double) { ++calls; };
    struct Case {
        double x, y;
        bool hit;
    };
    for (Case const c :
         {Case{406, 376, true}, Case{403.5, 354, true}, Case{408.49, 397.9, true}, Case{403.4, 376, false},
          Case{408.5, 376, false}, Case{406, 353.9, false}, Case{406, 398, false}, Case{401, 100, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(split.hit(c.x, c.y), c.hit);
    }
    MouseEvent secondary;
    secondary.button = MouseButton::secondary;
    EXPECT_FALSE(split.press(secondary));
    EXPECT_FALSE(split.held);
    EXPECT_EQ(calls, 0);
    split.drag(MouseEvent{});
    EXPECT_EQ(calls, 0) << "no drag without a press";
    EXPECT_TRUE(split.press(MouseEvent{}));
    EXPECT_TRUE(split.held);
    // The press itself already calls on_drag, so the first drag after it makes two.
    EXPECT_EQ(calls, 1);
    split.drag(MouseEvent{});
    EXPECT_EQ(calls, 2);
    split.release(MouseEvent{});
    EXPECT_FALSE(split.held);
    // hovered is set by hand because no pointer moves here; cancel() has to clear it along with
    // held.
    split.hovered = true;
    split.press(MouseEvent{});
    split.cancel();
    EXPECT_FALSE(split.held);
    EXPECT_FALSE(split.hovered);
}

TEST(ColumnSplit, DraggingTheHandleMovesTheRackColumnAtOnce) {
    Editor editor(EditorContext{}, nullptr);
    test::Pointer pointer{editor};
    Component const* const root = editor.root();
    Rect const before = test::rect_of(editor, "scroll.rack");
    Rect const handle = test::rect_of(editor, "split.handle");
    EXPECT_EQ(pointer.press(handle.x + 1, handle.y + handle.h / 2), nullptr) << "beside the grip";
    Component* const taker = pointer.press_on("split.handle");
    ASSERT_NE(taker, nullptr);
    EXPECT_EQ(taker->id, "split.handle");
    pointer.drag(600, 300);
    Rect const after = test::rect_of(editor, "scroll.rack");
    // The handle centres on the pointer: with half its width, 6, its left edge goes to 594, and
    // the rack column starts 12 further on at 606.
    EXPECT_DOUBLE_EQ(after.x, 12 + (600 - 12 - 6) + 12);
    // The right edge stays put, so the column's width takes up the whole move.
    EXPECT_DOUBLE_EQ(after.x + after.w, before.x + before.w);
    EXPECT_EQ(editor.root(), root);
    EXPECT_FALSE(editor.rebuild_requested());
    pointer.release(600, 300);
}

} // namespace
