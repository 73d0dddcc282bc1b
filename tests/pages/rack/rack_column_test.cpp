// The rack column: row packing and content length, where every child of the chain is placed, the
// oscillator block's visibility, the reorder drag from a card's header to the move edit, the card
// motion after the rebuild, auto-scroll near the edge and the drop marker with its floating label.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pages/rack/connector.h"
#include "pages/rack/end_card.h"
#include "pages/rack/module_card.h"
#include "pages/rack/row_return.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "tests/pages/rack/rack_fixture.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::expect_rect;
using test::rack_of;
using test::rect_of;
using M = ModuleType;

// A column of its own, outside the editor's page, over the editor's current patch.
struct LoneColumn {
    // Declared before root, so it is destroyed after the tree whose column was constructed with
    // it.
    Editor editor{EditorContext{}, nullptr};
    Component root;
    RackColumn* column = nullptr;

    // Classic mode and the rack are set before the column is made and laid out, so both steps see
    // them. The default rect is 600 wide, which leaves 590 for content, and tall enough that the
    // small racks used here never scroll.
    explicit LoneColumn(Rack const& rack, bool classic = false, Rect at = {100, 50, 600, 2000}) {
        if (classic) editor.set_classic(true);
        EditorTestAccess::patch(editor).rack = rack;
        column = &root.add<RackColumn>(editor);
        column->rect = at;
        column->on_layout();
    }
};

// Reduces each row to its card indices, so that packing can be compared apart from widths and
// heights. The indices are positions in the chain, not module ids.
std::vector<std::vector<std::size_t>> card_rows(std::vector<Row> const& rows) {
    std::vector<std::vector<std::size_t>> out;
    for (Row const& row : rows) out.push_back(row.cards);
    return out;
}

TEST(RackColumnPacking, RowsAndContentLength) {
    using Rows = std::vector<std::vector<std::size_t>>;
    {
        SCOPED_TRACE("empty rack: head, one connector, output card");
        LoneColumn lone(Rack{});
        EXPECT_TRUE(lone.column->pack(590).empty());
        // The 84 is one connector of 32 and the output card of 52, below a head of 425.
        EXPECT_DOUBLE_EQ(lone.column->content_length(), 425 + 84);
        LoneColumn classic(Rack{}, true);
        // In classic mode the head is only 52 high, so the sum is 52 + 32 + 52.
        EXPECT_DOUBLE_EQ(classic.column->content_length(), 136);
    }
    {
        SCOPED_TRACE("the showroom rack at the 1200 x 800 column width");
        Editor editor(EditorContext{}, nullptr);
        test::show(editor, showroom_patch());
        RackColumn& column = test::rack_column(editor);
        ASSERT_DOUBLE_EQ(column.rect.w, 776);
        std::vector<Row> const rows = column.pack(column.rect.w - 10);
        EXPECT_EQ(card_rows(rows),
                  (Rows{{0}, {1}, {2}, {3}, {4, 5}, {6, 7}, {8, 9}, {10}, {11}, {12}, {13}}));
        // Fourteen cards on 11 rows leave three connectors inline between paired cards, where they
        // add no height. The other ten between cards, plus one after the head and one before the
        // output card, are the 12 counted in the content length below.
        ASSERT_EQ(rows.size(), 11u);
        // Two cards of 240 with an inline connector of 76 between them make 556. Of the 766
        // available, 210 remain, too little for another 76 and a card wider than 134.
        EXPECT_DOUBLE_EQ(rows[4].width, 240 + 76 + 240);
        EXPECT_DOUBLE_EQ(rows[6].height, 140);
        // 425 + 52 for the head and the output card, 12 connectors, the tallest card of every row.
        EXPECT_DOUBLE_EQ(column.content_length(),
                         477 + 32 * 12 + (296 + 288 + 140 * 5 + 270 + 140 + 258 + 400));
    }
    {
        SCOPED_TRACE("a card wider than the column is clamped and alone on its row");
        LoneColumn lone(rack_of({M::Saturator, M::HardClip, M::Space, M::Saturator}));
        EXPECT_DOUBLE_EQ(lone.column->card_width_at(2), 600 - 22) << "SPACE is 608 wide";
        std::vector<Row> const rows = lone.column->pack(590);
        // The first two cards need 240 + 76 + 240 = 556 of the 590 and share a row. The clamped
        // card takes 578, so no connector fits beside it and the last card starts a new row.
        EXPECT_EQ(card_rows(rows), (Rows{{0, 1}, {2}, {3}}));
        EXPECT_DOUBLE_EQ(rows[1].width, 578);
    }
}

TEST(RackColumnPlacement, ConnectorsCardsReturnsAndEndCards) {
    // The content rect is (100, 66, 590, ...); nothing scrolls.
    LoneColumn lone(rack_of({M::Saturator, M::HardClip, M::Space}));
    RackColumn& c = *lone.column;
    // There is one connector before each card and one after the last, so three modules give four,
    // and connector i is the insert point at index i.
    ASSERT_EQ(c.connectors.size(), 4u);
    expect_rect(c.head->rect, {100, 66, 590, 425});

    struct Link {
        std::size_t index;
        Rect rect;
        Rect button;
        bool inline_row;
        bool from_above;
    };
    // The tops add up down the column: 66 + 425 = 491 for the first connector, 523 for the first
    // row, 663, 695 for SPACE, 835, and 867 for the output card. A full-width connector has its
    // button 54 in and 6 down. The inline one centres it: 340 + (76 - 36) / 2 = 360 and 523 + (140
    // - 20) / 2 = 583.
    Link const links[] = {
        {0, {100, 491, 590, 32}, {154, 497, 36, 20}, false, false},
        {1, {340, 523, 76, 140}, {360, 583, 36, 20}, true, false}, // centred in the gap
        {2, {100, 663, 590, 32}, {154, 669, 36, 20}, false, true},
        {3, {100, 835, 590, 32}, {154, 841, 36, 20}, false, true},
    };
    for (Link const& l : links) {
        SCOPED_TRACE(l.index);
        Connector const& k = *c.connectors[l.index];
        expect_rect(k.rect, l.rect);
        expect_rect(k.button->rect, l.button);
        EXPECT_EQ(k.inline_row, l.inline_row);
        EXPECT_EQ(k.line_from_above, l.from_above);
        EXPECT_EQ(k.Component::id, "connector." + std::to_string(l.index));
        EXPECT_EQ(k.button->id, "insert." + std::to_string(l.index));
    }
    expect_rect(c.cards[0]->rect, {100, 523, 240, 140});
    expect_rect(c.cards[1]->rect, {416, 523, 240, 140});
    expect_rect(c.cards[2]->rect, {100, 695, 578, 140});

    // Every card has a return, but only one that ends its row shows it, as the line has to run
    // back to the connector below.
    EXPECT_FALSE(c.returns[0]->visible) << "card 0 does not end its row";
    ASSERT_TRUE(c.returns[1]->visible);
    // The line leaves from the middle of the card's right edge: 416 + 240 = 656 across and 523 +
    // 70 = 593 down. It ends 17 below the top of connector 2, at 680. The return's rect reaches 6
    // past the card's edge, hence 656 - 190 + 6 = 472 wide.
    EXPECT_DOUBLE_EQ(c.returns[1]->from.x, 656);
    EXPECT_DOUBLE_EQ(c.returns[1]->from.y, 593);
    EXPECT_DOUBLE_EQ(c.returns[1]->to.x, 190) << "the right edge of the button below";
    EXPECT_DOUBLE_EQ(c.returns[1]->to.y, 680);
    expect_rect(c.returns[1]->rect, {190, 593, 472, 87});
    ASSERT_TRUE(c.returns[2]->visible);
    EXPECT_DOUBLE_EQ(c.returns[2]->from.x, 678);
    EXPECT_DOUBLE_EQ(c.returns[2]->to.y, 852);

    expect_rect(c.output->rect, {100, 867, 590, 52});
    EXPECT_DOUBLE_EQ(c.output->rect.y + c.output->rect.h, 66 + c.content_length());

    LoneColumn classic(Rack{}, true);
    expect_rect(classic.column->head->rect, {100, 66, 590, 52});
    EXPECT_EQ(classic.column->osc_block, nullptr);
    EXPECT_EQ(classic.column->head->id, "source");
    expect_rect(classic.column->connectors[0]->rect, {100, 118, 590, 32});
    expect_rect(classic.column->output->rect, {100, 150, 590, 52});
    Component const* edit = classic.root.find("source.edit");
    ASSERT_NE(edit, nullptr);
    // The button is 128 wide and starts 140 from the right edge, which leaves a margin of 12. The
    // 14 above it centres a height of 24 in the 52 of the head.
    expect_rect(edit->rect, {100 + 590 - 140, 66 + 14, 128, 24});
}

TEST(RackColumnPlacement, BlockVisibilityFollowsTheBlocksBottomEdge) {
    LoneColumn lone(Rack{});
    RackColumn& c = *lone.column;
    EXPECT_DOUBLE_EQ(c.block_visibility, 1.0);
    struct Case {
        double bottom_below_top; // the block's bottom edge, below the column's top
        double visibility;
    };
    // Visibility rises linearly from 0 at 32 units to 1 at 56 and is clamped outside that range,
    // so 44 gives (44 - 32) / 24 = 0.5.
    for (Case const k : {Case{120, 1}, Case{56, 1}, Case{44, 0.5}, Case{32, 0}, Case{-50, 0}}) {
        SCOPED_TRACE(k.bottom_below_top);
        // The content is placed by hand instead of scrolled. The head starts at the content's top
        // and is 425 high, so subtracting 425 puts the block's bottom edge at the wanted distance
        // from the column's top.
        c.place_content({c.rect.x, c.rect.y + k.bottom_below_top - 425, c.rect.w - 10, c.content_length()});
        EXPECT_DOUBLE_EQ(c.block_visibility, k.visibility);
    }
    LoneColumn classic(Rack{}, true);
    // Classic mode has no oscillator block, so the value is 0 even though nothing is scrolled.
    EXPECT_DOUBLE_EQ(classic.column->block_visibility, 0.0);
}

TEST(RackColumnDrag, DropPositionCountsTheCardsBeforeThePointer) {
    // Cards: 0 at (100, 523, 240, 140), 1 at (416, 523, 240, 140), 2 at (100, 695, 578, 140).
    LoneColumn lone(rack_of({M::Saturator, M::HardClip, M::Space}));
    RackColumn& c = *lone.column;
    struct Case {
        int dragged;
        double x, y;
        int position;
    };
    // The first number is a module id, so 3 drags card 2. The dragged card itself is not counted,
    // which makes the result the index the module will have after the move. The centres are at x
    // 220, 536 and 389, and a card counts when its row lies above the pointer, or when the pointer
    // is on its row and right of its centre.
    Case const cases[] = {
        {3, 150, 600, 0}, // left of card 0's centre on its row
        {3, 300, 600, 1}, // right of card 0's centre
        {3, 600, 600, 2}, // right of card 1's centre too
        {3, 150, 900, 2}, // below every other card
        {3, 150, 400, 0}, // above the chain
        {3, 150, 523, 0}, // at a card's top edge, left of its centre
        {3, 221, 523, 1}, // at its top edge, right of its centre
        {1, 150, 750, 1}, // card 1 is above; card 2's centre is right of the pointer
        {1, 500, 750, 2},
    };
    for (Case const k : cases) {
        SCOPED_TRACE(testing::Message() << "module " << k.dragged << " at " << k.x << ", " << k.y);
        c.begin_drag(k.dragged, 0, 0);
        c.drag_to(k.x, k.y);
        EXPECT_EQ(c.drop_position(), k.position);
    }
    LoneColumn empty(Rack{});
    // No module has id 5 here. With no cards to count, the position is still a valid 0.
    empty.column->begin_drag(5, 0, 0);
    empty.column->drag_to(300, 300);
    EXPECT_EQ(empty.column->drop_position(), 0);
}

struct PageDrag : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    // Holds a reference to the editor, so it has to be declared after it.
    test::Pointer pointer{editor};

    void SetUp() override { test::show(editor, showroom_patch()); }
    Rack const& rack() { return editor.preset().rack; }
};

TEST_F(PageDrag, AClickOnTheHeaderOrADropInPlaceSendsNothing) {
    // This has to be a copy: rack() returns a reference to the live rack, which would compare
    // equal to itself after any edit.
    Rack const before = rack();
    Rect const eq = rect_of(editor, "module.1");
    // A press 20 below the card's top lands on its header, which starts a drag. The press 100
    // below, at the end of this test, lands on the body and must not be taken by the card.
    ASSERT_NE(pointer.press(eq.x + 200, eq.y + 20), nullptr);
    RackColumn& column = test::rack_column(editor);
    EXPECT_EQ(column.drag_id, 1);
    pointer.drag(eq.x + 203, eq.y + 20);
    EXPECT_FALSE(column.drag_moved) << "3 units is still a click";
    pointer.release(eq.x + 203, eq.y + 20);
    EXPECT_EQ(column.drag_id, 0);
    EXPECT_EQ(rack(), before);
    EXPECT_FALSE(editor.rebuild_requested());

    pointer.press(eq.x + 200, eq.y + 20);
    pointer.drag(eq.x + 100, eq.y + 30);
    EXPECT_TRUE(column.drag_moved);
    EXPECT_TRUE(column.cards[0]->dragging());
    EXPECT_TRUE(column.overlaying());
    // The drop position equals the module's present index, so the release sends no edit and the
    // page is not rebuilt. That is also why column stays valid throughout this test.
    pointer.release(eq.x + 100, eq.y + 30);
    EXPECT_EQ(rack(), before) << "the first module dropped at index 0";
    EXPECT_FALSE(editor.rebuild_requested());

    Rect const body = rect_of(editor, "module.1");
    EXPECT_NE(pointer.press(body.x + 200, body.y + 100), column.cards[0]) << "the body is not the header";
    pointer.release(body.x + 200, body.y + 100);
}

TEST_F(PageDrag, DraggingPastAModuleMovesItAndTheCardsSlideIntoPlace) {
    editor.choice("scroll.rack") = 1108; // module 3's header near the column's top
    editor.relayout();
    editor.finish_page_motion();
    Rect const flanger = rect_of(editor, "module.3");
    Rect const phaser = rect_of(editor, "module.7");
    ASSERT_GT(flanger.y, 86);
    pointer.press(flanger.x + 100, flanger.y + 20);
    double const x = phaser.x + phaser.w - 10; // right of its centre, left of the next card's
    double const y = phaser.y + phaser.h / 2;
    ASSERT_LT(y, 86 + 606) << "the drop point is in view";
    pointer.drag(x, y);
    // Six other cards come before the pointer: indices 0 to 6 without index 2, the dragged card.
    EXPECT_EQ(test::rack_column(editor).drop_position(), 6);
    pointer.release(x, y);
    EXPECT_EQ(find_module(rack(), 3), 6) << "Edit 18 put module 3 right after module 7";
    EXPECT_EQ(find_module(rack(), 7), 5);

    // The release rebuilt the page; the new column's cards start from where the old ones were.
    double const t0 = pointer.time;
    // Ticking at the press time leaves the clock where the motion began, so the cards can be
    // checked at their starting positions.
    editor.tick(t0);
    // Fetched only now, because the release replaced the page and with it the column that took the
    // press.
    RackColumn& column = test::rack_column(editor);
    EXPECT_NE(column.cards[2]->id, 3) << "the new column's cards are in the new order";
    ASSERT_FALSE(column.motions.empty());
    EXPECT_EQ(column.motions.count(1), 0u) << "the EQ did not move";
    // A copy, because the scroll below changes the stored target and the end of the motion removes
    // the entry.
    RackColumn::CardMotion const flanger_motion = column.motions.at(3);
    EXPECT_DOUBLE_EQ(rect_of(editor, "module.3").y, flanger.y) << "it starts where it was";
    // The order counts only moving cards, along the new chain. That chain starts 1, 2, 4, 5, 6, 7,
    // 3, so module 4 gets 0 and module 3 gets 4.
    EXPECT_EQ(column.motions.at(4).order, 0) << "SPACE is the first card that moves";
    EXPECT_EQ(flanger_motion.order, 4) << "after SPACE, SATURATOR, HARD CLIP and PHASER";
    EXPECT_EQ(column.motions.count(11), 0u) << "TAIL GATE keeps its place";

    editor.tick(t0 + 0.1);
    // Gives the share of its vertical path a card has covered. It divides by that path, so it is
    // only usable for cards whose start and target differ in y.
    auto fraction = [&](int id) {
        RackColumn::CardMotion const& m = column.motions.at(id);
        return (rect_of(editor, "module." + std::to_string(id)).y - m.from.y) / (m.to.y - m.from.y);
    };
    double const first = fraction(4);
    double const later = fraction(3);
    EXPECT_GT(first, later) << "each further card starts 0.045 later";
    EXPECT_GT(later, 0.0);
    EXPECT_LT(first, 1.0);

    // A layout mid-motion retargets the moving cards.
    column.scroll_to(column.max_offset());
    Rect const retargeted = column.motions.at(3).to;
    EXPECT_NE(retargeted.y, flanger_motion.to.y);

    editor.tick(t0 + 0.36);
    EXPECT_TRUE(column.motions.empty());
    EXPECT_DOUBLE_EQ(column.motion_progress, 1.0);
    expect_rect(rect_of(editor, "module.3"), retargeted);
    std::map<int, Rect> const rest = column.card_positions();
    // A fresh placement must give the same rects the motion ended on, or the cards would jump at
    // the next layout.
    column.place();
    for (auto const& [id, r] : column.card_positions()) {
        SCOPED_TRACE(id);
        expect_rect(r, rest.at(id));
    }
}

TEST(RackColumnMotion, OnlyCardsThatMovedAnimate) {
    LoneColumn lone(rack_of({M::Saturator, M::HardClip, M::Space}));
    RackColumn& c = *lone.column;
    // The map is keyed by module id, so positions can be matched across a change of order.
    std::map<int, Rect> old = c.card_positions();
    old[1].w += 40;  // a size change alone is no motion
    old[2].x += 0.4; // nor a shift under half a unit
    old[3].y -= 120; // this one moved
    c.animate_move_from(old, 10.0);
    ASSERT_EQ(c.motions.size(), 1u);
    // At the start time the card is put back to its old place, 695 - 120 = 575. The ticks then
    // bring it to 695.
    EXPECT_DOUBLE_EQ(c.cards[2]->rect.y, old[3].y);
    c.tick(10.18);
    EXPECT_GT(c.cards[2]->rect.y, old[3].y);
    c.tick(10.5);
    EXPECT_TRUE(c.motions.empty());
    EXPECT_DOUBLE_EQ(c.cards[2]->rect.y, 695);
}

TEST_F(PageDrag, AStillPointerNearTheBottomKeepsScrollingToTheEnd) {
    RackColumn& column = test::rack_column(editor);
    Rect const eq = rect_of(editor, "module.1");
    pointer.press(eq.x + 200, eq.y + 20);
    double const bottom = column.rect.y + column.rect.h;
    // Ten units above the column's bottom is inside the edge zone, and no further drag events
    // follow. From here on only the ticks can scroll.
    pointer.drag(eq.x + 200, bottom - 10);
    ASSERT_TRUE(column.drag_moved);
    int const end = column.max_offset();
    ASSERT_GT(end, 1000);
    int previous = editor.choice("scroll.rack");
    double const t = pointer.time + 0.5;
    int ticks = 0;
    // The cap on ticks ends the loop with a failed check, instead of hanging, if the scrolling
    // stalls.
    while (previous < end && ticks < 2000) {
        editor.tick(t); // the clock stands still: every tick is one 4-unit step
        int const now = editor.choice("scroll.rack");
        EXPECT_GE(now - previous, 4) << "tick " << ticks;
        previous = now;
        ++ticks;
    }
    EXPECT_EQ(previous, end);
    editor.tick(t + 0.016);
    EXPECT_EQ(editor.choice("scroll.rack"), end) << "the range's end holds";

    column.scroll_to(0);
    editor.tick(t + 0.032);
    editor.tick(t + 0.048);
    // Two ticks of the smallest step would give only 8. Reaching at least 12 shows that the time
    // elapsed between ticks adds to the distance.
    EXPECT_GE(editor.choice("scroll.rack"), 8 + 4) << "a 16 ms tick at 38 of 48 units moves more";
    pointer.release(eq.x + 200, bottom - 10);
}

TEST_F(PageDrag, TheMarkerAndTheLabelStayInsideTheWindow) {
    RackColumn& column = test::rack_column(editor);
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    Theme const& theme = skin->theme;
    struct Case {
        double x, y;
        Rect label;
    };
    // The label sits 14 right of the pointer and 12 above it, so 500.5, 400.5 gives 514, 388
    // without the halves. Near an edge it is clamped: at 0, 0 the y of -12 becomes 6, and at 1200,
    // 800 the limits are 1200 - 10 - 180 = 1010 and 800 - 4 - 26 = 770.
    Case const cases[] = {
        {-50, -50, {6, 6, 180, 26}}, // 6 from the left and the top, the pointer outside the window
        {0, 0, {14, 6, 180, 26}},
        {500.5, 400.5, {514, 388, 180, 26}},
        {1200, 800, {1010, 770, 180, 26}}, // 10 from the right, 4 from the bottom
    };
    Rect const eq = rect_of(editor, "module.1");
    pointer.press(eq.x + 200, eq.y + 20);
    for (Case const& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        pointer.drag(k.x, k.y);
        test::RecordingRenderer recorder;
        column.paint_overlay(Painter(recorder, *skin, true));
        // Each recorded stroke must match the label's rect. The flag makes sure there was at least
        // one, as the loop alone would pass without any.
        bool labelled = false;
        for (auto const& call : recorder.calls)
            if (call.op == "stroke") {
                expect_rect(call.rect, k.label);
                labelled = true;
            }
        EXPECT_TRUE(labelled);
        ASSERT_FALSE(recorder.calls.empty());
        // The text is the last call, so nothing of the overlay is painted over it.
        EXPECT_EQ(recorder.calls.back().text, "EQ");
        EXPECT_EQ(recorder.calls.back().color.r, theme.text.r);
    }

    // Over the DELAY card's right half: the marker stands 7 right of it, glow first.
    Rect const delay = rect_of(editor, "module.8");
    column.drag_to(delay.x + delay.w - 5, delay.y + 5);
    test::RecordingRenderer recorder;
    column.paint_overlay(Painter(recorder, *skin, true));
    ASSERT_GE(recorder.calls.size(), 2u);
    Rect const next = rect_of(editor, "module.9"); // TUBE SATURATOR, the next card
    // The pointer is past DELAY's centre, so DELAY counts. Indices 1 to 7 give 7, as the dragged
    // EQ at index 0 is left out.
    EXPECT_EQ(column.drop_position(), 7);
    // The marker is 4 wide and as high as the next card. The glow extends it by 3 on every side,
    // which gives 10 wide and 6 higher.
    expect_rect(recorder.calls[1].rect, {next.x - 9, next.y, 4, next.h});
    expect_rect(recorder.calls[0].rect, {next.x - 12, next.y - 3, 10, next.h + 6});
    EXPECT_DOUBLE_EQ(recorder.calls[0].color.a, 0.3);

    // The release point does not set the position. At 0, 0, above the chain, it would be 0, yet
    // the module lands at 7, where the last drag left the marker.
    pointer.release(0, 0); // drops at the marker: the page is rebuilt with the EQ moved
    EXPECT_EQ(find_module(editor.preset().rack, 1), 7);
    test::RecordingRenderer none;
    // The column is looked up again, as the earlier reference belongs to the page from before the
    // drop.
    test::rack_column(editor).paint_overlay(Painter(none, *skin, true));
    EXPECT_TRUE(none.calls.empty()) << "nothing once the drag ended";
}

TEST(RackColumnHash, TheDragAndTheMotionChangeItAClickDoesNot) {
    LoneColumn lone(rack_of({M::Saturator, M::HardClip}));
    RackColumn& c = *lone.column;
    auto hash_of = [&] {
        Hash h;
        c.hash(h);
        return h.value;
    };
    std::uint64_t const still = hash_of();
    c.begin_drag(1, 200, 560);
    c.drag_to(202, 560);
    EXPECT_EQ(hash_of(), still) << "a press that has not moved draws nothing new";
    c.drag_to(260, 560);
    std::uint64_t const moved = hash_of();
    EXPECT_NE(moved, still);
    c.drag_to(261, 560);
    EXPECT_NE(hash_of(), moved) << "the label follows the pointer";
    // At x 261 the pointer is still left of the other card's centre at 536, so the drop changes no
    // order and the hash can return to its resting value.
    c.drop();
    EXPECT_EQ(hash_of(), still);
    // The progress alone has to change the hash, since no drag is active and no card has been
    // given a motion.
    c.motion_progress = 0.5;
    EXPECT_NE(hash_of(), still);
}

} // namespace
