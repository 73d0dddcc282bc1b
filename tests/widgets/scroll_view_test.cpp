/*
 * Checks a scroll view whose position is kept in the model's choices, under "scroll." plus the
 * view's name, rather than in the view. Strip is the smallest concrete view: it reports a chosen
 * content length and records the rectangle its content was given. A test writes or scrolls to an
 * offset, gives the view a rect, lays it out or sends it an event, and then reads back both the
 * stored number and the recorded placement. The rows of a table share one model, so rows that
 * depend on an offset write it first. Painting goes to a recorder whose calls are compared.
 */
#include "widgets/scroll_view.h"

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/test_editor_model.h"
#include "tests/widgets/widget_recorder.h"
#include "widgets/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::same_colour;
using test::with_alpha;

// A scroll view of `length` units that records where its content was placed.
struct Strip : ScrollView {
    // Reported through content_length(), so a test can change it between two place() calls to grow
    // or shrink the content.
    double length = 0;
    // Tells "not placed at all" apart from "placed again at the same spot", which the rectangle
    // alone could not show.
    int placed = 0;
    Rect content;

    Strip(EditorModel& editor, const std::string& name, bool horizontal_axis, double content_length_units)
        : ScrollView(editor, name, horizontal_axis), length(content_length_units) {}
    double content_length() const override { return length; }
    void place_content(const Rect& r) override {
        ++placed;
        content = r;
    }
};

// Each test gets a fresh fixture, so it starts without stored offsets. Inside one test the model
// is shared by the views built on it, which is how a second view of the same name finds the first
// one's offset.
struct ScrollTest : testing::Test {
    test::TestEditorModel model;
};

TEST_F(ScrollTest, KeyAndIdNameTheStoredOffset) {
    Strip v(model, "rack", false, 1000);
    EXPECT_EQ(v.key, "scroll.rack");
    EXPECT_EQ(v.id, "scroll.rack");
    EXPECT_TRUE(model.choices.empty()); // construction leaves the stored offset alone
    Component root;
    auto& added = root.add<Strip>(model, "mods", false, 10.0);
    EXPECT_EQ(root.find("scroll.mods"), &added);
    EXPECT_TRUE(v.clips_children());
    EXPECT_TRUE(v.interactive());
    EXPECT_FALSE(v.wheel_anywhere);
    EXPECT_EQ(v.bar_space(), 10);
}

// A vertical view adds 16 units of padding at each end, a horizontal one adds none. Length 69 in a
// view of 100 overflows by 69 + 32 - 100 = 1, which rounds up to 4, while 76 gives exactly 8.
// Rounding up rather than down keeps the last units of the content reachable. Content that fits
// gives 0, not a negative number.
TEST_F(ScrollTest, MaxOffsetRoundsTheOverflowUpToFour) {
    const struct {
        bool horizontal;
        double length;
        int max;
    } cases[] = {
        {false, 68, 0}, {false, 69, 4}, {false, 76, 8}, {false, 77, 12}, {false, 0, 0},
        {true, 100, 0}, {true, 101, 4}, {true, 108, 8}, {true, 30, 0},
    };
    for (const auto& c : cases) {
        Strip v(model, "v", c.horizontal, c.length);
        v.rect = {10, 20, 100, 100};
        EXPECT_EQ(v.max_offset(), c.max) << c.horizontal << " " << c.length;
    }
}

// Layout rounds a stored offset down to a multiple of 4, so 7 becomes 4, whereas scroll_to goes to
// the nearest one. It then limits the offset to 0 and the maximum: 400 + 32 - 100 = 332 for the
// vertical view, 400 - 100 = 300 for the horizontal one.
TEST_F(ScrollTest, PlaceBringsTheOffsetIntoRangeAndShiftsTheContent) {
    const struct {
        bool horizontal;
        double length;
        int stored, placed_at;
    } cases[] = {
        {false, 400, 0, 0}, {false, 400, 7, 4},    {false, 400, -12, 0},  {false, 400, 999, 332},
        {false, 50, 40, 0}, {true, 400, 999, 300}, {true, 400, 101, 100},
    };
    for (const auto& c : cases) {
        model.choices["scroll.v"] = c.stored;
        Strip v(model, "v", c.horizontal, c.length);
        v.rect = {10, 20, 100, 100};
        v.on_layout();
        // The corrected offset is written back to the model, not just used for this placement.
        EXPECT_EQ(model.choices["scroll.v"], c.placed_at) << c.length << " " << c.stored;
        EXPECT_EQ(v.placed, 1);
        // The bar takes 10 units from the cross axis. A horizontal view has it on top, so the
        // content starts 10 lower and is 90 high; a vertical view has it on the right, so only the
        // width drops to 90 and y starts after the 16 of padding.
        if (c.horizontal) {
            EXPECT_EQ(v.content.x, 10 - c.placed_at);
            EXPECT_EQ(v.content.y, 30);
            EXPECT_EQ(v.content.w, c.length);
            EXPECT_EQ(v.content.h, 90);
        } else {
            EXPECT_EQ(v.content.x, 10);
            EXPECT_EQ(v.content.y, 20 + 16 - c.placed_at);
            EXPECT_EQ(v.content.w, 90);
            EXPECT_EQ(v.content.h, c.length);
        }
    }
    // At the largest offset the content ends at least 16 above the view's bottom.
    model.choices["scroll.v"] = 10000;
    // The overflow of 401 + 32 - 100 = 333 rounds up to 336. The content then starts at 16 - 336 =
    // -320 and ends at 81, which is 3 units above the exact padding line at 84.
    Strip v(model, "v", false, 401);
    v.rect = {0, 0, 100, 100};
    v.place();
    EXPECT_LE(v.content.y + v.content.h, 100 - 16);
    EXPECT_GT(v.content.y + v.content.h, 100 - 16 - 4);
}

TEST_F(ScrollTest, ShrinkingContentLowersTheStoredOffset) {
    Strip v(model, "list", false, 1000);
    v.rect = {0, 0, 200, 300};
    v.place();
    ASSERT_TRUE(v.scroll_to(600));
    EXPECT_EQ(model.choices["scroll.list"], 600);
    // The stored 600 is now beyond the maximum of 500 + 32 - 300 = 232, and the next placement
    // lowers it for good: growing the content again does not bring 600 back.
    v.length = 500;
    v.place();
    EXPECT_EQ(model.choices["scroll.list"], 232);
    v.length = 100;
    v.place();
    EXPECT_EQ(model.choices["scroll.list"], 0);
    // The offset outlives the view: one built again with the same name comes back there.
    ASSERT_TRUE(v.scroll_to(-1) == false);
    // The content has to grow before the scroll, since at length 100 the maximum is 0 and 400
    // would be cut down to it.
    v.length = 1000;
    v.scroll_to(400);
    Strip again(model, "list", false, 1000);
    again.rect = v.rect;
    again.place();
    EXPECT_EQ(again.content.y, 16 - 400);
}

// The target goes to the nearest multiple of 4 with halves upward, so 5 gives 4, 6 gives 8 and 2
// gives 4, and is held between 0 and 132. The result says whether the stored number changed, not
// whether the request was in range: 9.9 from 8 rounds back to 8 and returns false.
TEST_F(ScrollTest, ScrollToStoresMultiplesOfFourWithinRange) {
    const struct {
        int from;
        double to;
        int stored;
        bool changed;
    } cases[] = {
        {0, 5, 4, true},    {0, 6, 8, true},     {12, -3, 0, true}, {0, -3, 0, false},
        {8, 9.9, 8, false}, {0, 1e9, 132, true}, {0, 2, 4, true},   {0, 1.9, 0, false},
    };
    for (const auto& c : cases) {
        model.choices["scroll.v"] = c.from;
        Strip v(model, "v", false, 200); // max_offset 132
        v.rect = {0, 0, 100, 100};
        EXPECT_EQ(v.scroll_to(c.to), c.changed) << c.from << " -> " << c.to;
        EXPECT_EQ(model.choices["scroll.v"], c.stored) << c.from << " -> " << c.to;
        EXPECT_EQ(v.placed, c.changed ? 1 : 0); // an unchanged offset places nothing
    }
}

// A full notch moves 48 units, with up lowering the offset: 100 becomes 52 or 148. The 0.05 notch
// asks for 2.4 units, and 102.4 lands on 104. A vertical view that can scroll takes the wheel even
// at its end, where nothing moves, but leaves sideways movement alone. A horizontal view takes a
// plain notch only over its bar band, unless shift is held or wheel_anywhere is set.
TEST_F(ScrollTest, WheelRulesPerAxis) {
    const struct {
        const char* what;
        bool horizontal, anywhere;
        WheelEvent event;
        double length;
        int from;
        bool taken;
        int stored;
    } cases[] = {
        {"vertical notch up", false, false, {50, 50, 1, false, false, false}, 1000, 100, true, 52},
        {"vertical notch down", false, false, {50, 50, -1, false, false, false}, 1000, 100, true, 148},
        {"vertical small step", false, false, {50, 50, -0.05, false, false, false}, 1000, 100, true, 104},
        {"vertical at the end", false, false, {50, 50, 1, false, false, false}, 1000, 0, true, 0},
        {"vertical across", false, false, {50, 50, 1, false, false, true}, 1000, 100, false, 100},
        {"vertical content fits", false, false, {50, 50, 1, false, false, false}, 10, 0, false, 0},
        {"horizontal over content", true, false, {50, 50, -1, false, false, false}, 1000, 100, false, 100},
        {"horizontal over the bar band", true, false, {50, 9, -1, false, false, false}, 1000, 100, true, 148},
        {"horizontal with shift", true, false, {50, 50, -1, true, false, false}, 1000, 100, true, 148},
        {"horizontal across", true, false, {50, 50, 1, false, false, true}, 1000, 100, true, 52},
        {"horizontal anywhere", true, true, {50, 50, -1, false, false, false}, 1000, 100, true, 148},
    };
    for (const auto& c : cases) {
        model.choices["scroll.w"] = c.from;
        Strip v(model, "w", c.horizontal, c.length);
        v.rect = {0, 0, 100, 100};
        v.wheel_anywhere = c.anywhere;
        EXPECT_EQ(v.wheel(c.event), c.taken) << c.what;
        EXPECT_EQ(model.choices["scroll.w"], c.stored) << c.what;
    }
}

TEST_F(ScrollTest, TrackPressCentresTheThumbAndThumbGrabKeepsItsPoint) {
    Strip v(model, "v", false, 568); // total 600 over a track of 200: thumb 66.7 long, max 400
    v.rect = {0, 0, 100, 200};
    v.place();
    // The thumb has the same share of the track as the view has of the padded content: 200 * 200 /
    // 600.
    const double length = 200.0 / 3.0;
    EXPECT_NEAR(v.thumb().h, length, 1e-9);
    EXPECT_EQ(v.thumb().x, 94);

    MouseEvent e;
    e.x = 97;
    e.y = 150; // on the track below the thumb
    ASSERT_TRUE(v.press(e));
    EXPECT_TRUE(v.dragging);
    // A press on the bare track holds the thumb by its middle, so a drag that follows carries on
    // from there without a jump.
    EXPECT_NEAR(v.grab, length / 2, 1e-9);
    const Rect moved = v.thumb();
    EXPECT_NEAR(moved.y + moved.h / 2, 150, 2.0); // its middle under the pointer, to the 4-unit step
    v.release(e);
    EXPECT_FALSE(v.dragging);

    // Writing the model directly puts the thumb back at the top without a new placement, because
    // thumb() reads the stored offset.
    model.choices["scroll.v"] = 0;
    e.y = 20; // on the thumb
    ASSERT_TRUE(v.press(e));
    EXPECT_EQ(v.grab, 20);
    EXPECT_EQ(model.choices["scroll.v"], 0);
    e.y = 60;
    v.drag(e);
    // The pointer at 60 less the grab of 20 puts the thumb's top at 40. Its travel is 200 - 66.7 =
    // 133.3, so the offset is 40 / 133.3 * 400 = 120.
    EXPECT_EQ(model.choices["scroll.v"], 120);
    EXPECT_NEAR(v.thumb().y + v.grab, 60, 1e-9); // the held point stays under the pointer
    v.cancel();
    EXPECT_FALSE(v.dragging);
    v.drag(e); // nothing after cancel
    e.y = 190;
    v.drag(e);
    EXPECT_EQ(model.choices["scroll.v"], 120);
}

// The strip that takes presses is the full 10 units of bar space, wider than the 6 units painted
// in a vertical view. A view of 32 or less takes none, because the shortest thumb is already 32
// and would have no travel.
TEST_F(ScrollTest, PressesOutsideTheBarOrWithoutTravelPassOn) {
    const struct {
        const char* what;
        bool horizontal;
        Rect rect;
        double length;
        MouseEvent event;
        bool taken;
    } cases[] = {
        {"left of the strip", false, {0, 0, 100, 200}, 1000, {89.9, 50}, false},
        {"on the strip", false, {0, 0, 100, 200}, 1000, {90, 50}, true},
        {"secondary button", false, {0, 0, 100, 200}, 1000, {95, 50, MouseButton::secondary}, false},
        {"content fits", false, {0, 0, 100, 200}, 150, {95, 50}, false},
        {"view of 32", false, {0, 0, 100, 32}, 1000, {95, 10}, false},
        {"view of 33", false, {0, 0, 100, 33}, 1000, {95, 10}, true},
        {"horizontal band", true, {0, 0, 200, 100}, 1000, {50, 9.9}, true},
        {"horizontal below the band", true, {0, 0, 200, 100}, 1000, {50, 10}, false},
        {"horizontal of 32", true, {0, 0, 32, 100}, 1000, {10, 5}, false},
    };
    for (const auto& c : cases) {
        model.choices.clear();
        Strip v(model, "p", c.horizontal, c.length);
        // The cursor query is given only a position, so for the secondary button it still answers
        // true while the press is declined.
        v.rect = c.rect;
        // The bar cursor shows where a primary press would be taken.
        EXPECT_EQ(v.pointer_cursor(c.event.x, c.event.y), c.taken || c.event.button == MouseButton::secondary)
            << c.what;
        EXPECT_EQ(v.press(c.event), c.taken) << c.what;
        EXPECT_EQ(v.dragging, c.taken) << c.what;
    }
}

TEST_F(ScrollTest, HoverMeansOverTheBar) {
    Strip v(model, "h", false, 1000);
    v.rect = {0, 0, 100, 200};
    Component& base = v;
    base.hover(50, 50);
    EXPECT_FALSE(v.hovered);
    base.hover(95, 50);
    EXPECT_TRUE(v.hovered);
    base.hover(100, 50); // outside the view, half-open
    EXPECT_FALSE(v.hovered);
    // Set by hand instead of through a press, so that only the drag flag can account for the
    // cursor at a point outside the view.
    v.dragging = true;
    EXPECT_TRUE(v.pointer_cursor(-50, -50)); // a drag keeps the cursor everywhere
}

TEST_F(ScrollTest, PaintTrackAndThumb) {
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    test::WidgetRecorder r;
    r.skin = &skin;
    const Color& text = skin.theme.text;

    Strip fits(model, "fits", false, 50);
    fits.rect = {0, 0, 100, 200};
    fits.paint(Painter(r, skin));
    // Content that fits leaves the bar out altogether, track included.
    EXPECT_TRUE(r.calls.empty());

    const struct {
        bool dragging, hovered;
        double alpha;
    } cases[] = {{false, false, 0.25}, {true, false, 0.45}, {false, true, 0.45}};
    for (const auto& c : cases) {
        Strip v(model, "v", false, 568);
        v.rect = {10, 20, 100, 200};
        v.dragging = c.dragging;
        // Dragging and hovering are each enough to raise the thumb from 0.25 to 0.45; the track
        // stays at 0.05 in every row.
        v.hovered = c.hovered;
        r.reset();
        v.paint(Painter(r, skin));
        ASSERT_EQ(r.ops(), (std::vector<std::string>{"fill", "fill"}));
        EXPECT_EQ(r.calls[0].rect.x, 104);
        EXPECT_EQ(r.calls[0].rect.y, 20);
        EXPECT_EQ(r.calls[0].rect.h, 200);
        EXPECT_TRUE(same_colour(r.calls[0].color, with_alpha(text, 0.05)));
        EXPECT_TRUE(same_colour(r.calls[1].color, with_alpha(text, c.alpha)));
        EXPECT_EQ(r.calls[1].value, 3);
    }
    // A short view paints its bar but never lights it by hover.
    Strip small(model, "small", true, 400);
    // The proportional thumb would be 30 * 30 / 400 = 2.25 units, so the minimum of 32 applies and
    // the thumb is longer than its own track. It stays at the idle alpha although hovered is set,
    // in line with presses being declined at this size.
    small.rect = {0, 0, 30, 100};
    small.hovered = true;
    r.reset();
    small.paint(Painter(r, skin));
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_TRUE(same_colour(r.calls[1].color, with_alpha(text, 0.25)));
    EXPECT_EQ(r.calls[0].rect.w, 30);
    EXPECT_EQ(r.calls[1].rect.h, 10);
    EXPECT_EQ(r.calls[1].rect.w, 32); // the thumb is never shorter than 32
}

TEST_F(ScrollTest, HashFeedsOffsetDraggingHovered) {
    model.choices["scroll.v"] = 44;
    Strip v(model, "v", false, 1000);
    v.hovered = true;
    Hash h;
    // The view is never placed here, so the hash has to fetch the offset from the model. Dragging
    // and hovered get different values, which would expose a swap of the two.
    v.hash(h);
    Hash expected;
    expected.i32(44);
    expected.flag(false);
    expected.flag(true);
    EXPECT_EQ(h.value, expected.value);
}

} // namespace
} // namespace velmorant::ui
