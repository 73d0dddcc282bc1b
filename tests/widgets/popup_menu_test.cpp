#include "widgets/popup_menu.h"

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::same_colour;
using test::with_alpha;

const Size kWindow{1200, 800};

std::vector<MenuItem> rows(int n) {
    std::vector<MenuItem> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)].label = "Row " + std::to_string(i);
    return out;
}

using test::at;
using test::hash_of;

TEST(PopupMenuPlacement, OpensBesideThePointAndKeepsOffTheEdges) {
    const struct {
        const char* what;
        int rows;
        bool title;
        double x, y;
        Size window;
        Rect expected;
    } cases[] = {
        {"room everywhere", 3, false, 100, 100, kWindow, {108, 104, 176, 90}},
        {"with a title", 3, true, 100, 100, kWindow, {108, 104, 176, 114}},
        {"fractions round down", 3, false, 100.7, 100.3, kWindow, {108, 104, 176, 90}},
        {"right edge: opens to the left", 3, false, 1100, 100, kWindow, {916, 104, 176, 90}},
        {"just fits on the right", 3, false, 1010, 100, kWindow, {1018, 104, 176, 90}},
        {"bottom: opens upward", 3, false, 100, 780, kWindow, {108, 686, 176, 90}},
        {"corner", 3, false, 1190, 790, kWindow, {1006, 696, 176, 90}},
        {"taller than the window", 40, false, 100, 400, kWindow, {108, 6, 176, 788}},
        {"narrow window", 2, false, 50, 50, {150, 300}, {6, 54, 176, 64}},
        {"at the origin", 1, false, 0, 0, kWindow, {8, 6, 176, 38}},
    };
    for (const auto& c : cases) {
        PopupMenu m(rows(c.rows), c.title ? "TITLE" : "", c.x, c.y, c.window, 3.0);
        EXPECT_EQ(m.rect.x, c.expected.x) << c.what;
        EXPECT_EQ(m.rect.y, c.expected.y) << c.what;
        EXPECT_EQ(m.rect.w, c.expected.w) << c.what;
        EXPECT_EQ(m.rect.h, c.expected.h) << c.what;
        EXPECT_EQ(m.anchor.x, c.x);
        EXPECT_EQ(m.last_time, 3.0);
        EXPECT_EQ(m.highlight.size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(m.id, "menu");
    }
}

TEST(PopupMenuPlacement, EmptyMenusAndSerials) {
    PopupMenu plain({}, "", 100, 100, kWindow, 0);
    PopupMenu titled({}, "EMPTY", 100, 100, kWindow, 0);
    EXPECT_EQ(plain.rect.h, 12);
    EXPECT_EQ(titled.rect.h, 36);
    for (double y = 95; y < 150; y += 2.5)
        for (double x = 100; x < 300; x += 10) {
            EXPECT_EQ(plain.item_at(x, y), -1);
            EXPECT_EQ(titled.item_at(x, y), -1);
        }
    EXPECT_EQ(titled.serial, plain.serial + 1); // one process-wide counter
    EXPECT_GE(plain.serial, 1u);
}

TEST(PopupMenuRows, SeparatorsPushRowsDownAndTheirGapHitsNothing) {
    auto items = rows(3);
    items[1].separator = true;
    PopupMenu m(items, "", 100, 100, kWindow, 0); // rect at (108, 104)
    EXPECT_EQ(m.rect.h, 12 + 26 + 35 + 26);
    const Rect r0 = m.item_rect(0), r1 = m.item_rect(1), r2 = m.item_rect(2);
    EXPECT_EQ(r0.x, 114);
    EXPECT_EQ(r0.y, 110);
    EXPECT_EQ(r0.w, 164);
    EXPECT_EQ(r1.y, r0.y + 26 + 9);
    EXPECT_EQ(r2.y, r1.y + 26);
    const struct {
        double y;
        int row;
    } cases[] = {{109.9, -1}, {110, 0}, {135.9, 0}, {136, -1}, {144.9, -1}, {145, 1}, {171, 2}, {196.9, 2}};
    for (const auto& c : cases) EXPECT_EQ(m.item_at(150, c.y), c.row) << c.y;
    EXPECT_EQ(m.item_at(113, 120), -1); // left of the row, inside the panel
    EXPECT_EQ(m.item_at(284, 120), -1); // the panel's right edge, half-open

    PopupMenu titled(rows(2), "TITLE", 100, 100, kWindow, 0);
    EXPECT_EQ(titled.item_rect(0).y, 104 + 6 + 24);
    EXPECT_EQ(titled.item_at(150, 120), -1); // the title's band is no row
}

TEST(PopupMenuChoose, PlainRowsCloseAndRunTheirAction) {
    int runs = 0;
    auto items = rows(3);
    items[0].action = [&runs] { ++runs; };
    items[1].keep_open = true;
    items[1].action = [&runs] { runs += 10; };
    PopupMenu m(items, "", 100, 100, kWindow, 0);

    m.choose(-1);
    m.choose(7);
    EXPECT_FALSE(m.closing);
    m.choose(1);
    EXPECT_EQ(runs, 10);
    EXPECT_FALSE(m.closing); // keep_open: still open and interactive
    EXPECT_TRUE(m.interactive());
    EXPECT_EQ(m.hovered_item, 1);
    m.choose(0);
    EXPECT_EQ(runs, 11);
    EXPECT_TRUE(m.closing);
    EXPECT_FALSE(m.interactive());
    m.choose(1); // a closing menu chooses nothing
    EXPECT_EQ(runs, 11);

    PopupMenu quiet(rows(2), "", 100, 100, kWindow, 0);
    quiet.choose(1); // a row without an action only closes
    EXPECT_TRUE(quiet.closing);
}

TEST(PopupMenuChoose, PressChoosesTheRowUnderThePointer) {
    int chosen = -1;
    auto items = rows(3);
    for (int i = 0; i < 3; ++i) items[static_cast<std::size_t>(i)].action = [&chosen, i] { chosen = i; };
    PopupMenu m(items, "", 100, 100, kWindow, 0);
    EXPECT_FALSE(m.press(at(50, 50)));                          // outside
    EXPECT_TRUE(m.press(at(150, 112, MouseButton::secondary))); // the button is not looked at
    EXPECT_EQ(chosen, 0);
    PopupMenu gap(items, "", 100, 100, kWindow, 0);
    EXPECT_TRUE(gap.press(at(150, 105))); // inside the margin: taken, nothing chosen
    EXPECT_FALSE(gap.closing);
    gap.closing = true;
    EXPECT_FALSE(gap.press(at(150, 140)));
}

TEST(PopupMenuChoose, SecondaryReleaseChoosesOnlyAwayFromTheAnchor) {
    const struct {
        MouseButton button;
        double x, y;
        bool chosen;
    } cases[] = {
        {MouseButton::secondary, 110, 104, false}, // 10.77 from (100, 100)... but no row there
        {MouseButton::secondary, 108, 106, false}, // within 10: nothing
        {MouseButton::secondary, 150, 120, true},
        {MouseButton::primary, 150, 120, false},
    };
    for (const auto& c : cases) {
        int runs = 0;
        auto items = rows(2);
        items[0].action = [&runs] { ++runs; };
        PopupMenu m(items, "", 100, 100, kWindow, 0);
        m.release(at(c.x, c.y, c.button));
        EXPECT_EQ(runs, c.chosen ? 1 : 0) << c.x << ", " << c.y;
        EXPECT_EQ(m.closing, c.chosen);
    }
    // A row under a release within 10 units of the anchor is not chosen.
    auto items = rows(2);
    int runs = 0;
    items[0].action = [&runs] { ++runs; };
    PopupMenu close_by(items, "", 100, 100, kWindow, 0);
    close_by.anchor = {150, 115};
    close_by.release(at(150, 120, MouseButton::secondary));
    EXPECT_EQ(runs, 0);
    close_by.release(at(150, 125.01, MouseButton::secondary));
    EXPECT_EQ(runs, 1);
}

std::vector<MenuItem> with_submenu(int* chosen) {
    auto items = rows(3);
    items[1].submenu = true;
    items[1].children = rows(2);
    items[1].children[1].action = [chosen] { *chosen = 11; };
    return items;
}

TEST(PopupMenuSubmenus, ToggleOpenBesideTheRowAndCloseTheChain) {
    int chosen = -1;
    PopupMenu m(with_submenu(&chosen), "", 100, 100, kWindow, 2.5);
    m.choose(1);
    ASSERT_TRUE(m.child);
    EXPECT_EQ(m.child_item, 1);
    EXPECT_FALSE(m.closing);
    const Rect row = m.item_rect(1);
    EXPECT_EQ(m.child->rect.x, m.rect.x + m.rect.w); // flush with the parent's right edge
    EXPECT_EQ(m.child->rect.y, row.y);               // level with the row
    EXPECT_EQ(m.child->last_time, 2.5);
    EXPECT_TRUE(m.child->title.empty());
    EXPECT_TRUE(m.hit(m.child->rect.x + 10, m.child->rect.y + 10)); // the chain counts as one

    m.choose(1); // the same row again closes it
    EXPECT_FALSE(m.child);
    EXPECT_EQ(m.child_item, -1);

    // Choosing in the sub-menu closes it and its parent.
    m.choose(1);
    const Rect child_row = m.child->item_rect(1);
    EXPECT_TRUE(m.press(at(child_row.x + 20, child_row.y + 10)));
    EXPECT_EQ(chosen, 11);
    EXPECT_TRUE(m.child->closing);
    EXPECT_TRUE(m.closing);
}

// Without room on the right the sub-menu opens on the parent's left, also where its own placement
// from the parent's left edge would still fit to the right of that point and cover the parent.
TEST(PopupMenuSubmenus, WithoutRoomOnTheRightTheChildOpensToTheLeft) {
    const struct {
        double x, parent, child;
    } cases[] = {
        {1005, 1013, 1013 - 184}, // the child's own placement flips it
        {892, 900, 900 - 184},    // it would open at 908, over its parent
        {100, 108, 108 + 176},    // room on the right: flush with the parent's right edge
        {1000, 1008, 1008 - 184},
    };
    for (const auto& c : cases) {
        int chosen = 0;
        PopupMenu m(with_submenu(&chosen), "", c.x, 100, kWindow, 0);
        ASSERT_EQ(m.rect.x, c.parent);
        m.choose(1);
        ASSERT_TRUE(m.child);
        EXPECT_EQ(m.child->rect.x, c.child) << c.x;
        EXPECT_LE(m.child->rect.x + m.child->rect.w, m.rect.x + (c.child > c.parent ? 400 : 0));
    }
    // A window too narrow for either side: the child stays 6 from the left edge.
    int chosen = 0;
    PopupMenu narrow(with_submenu(&chosen), "", 50, 100, {300, 800}, 0);
    narrow.choose(1);
    ASSERT_TRUE(narrow.child);
    EXPECT_EQ(narrow.child->rect.x, 6);
}

TEST(PopupMenuSubmenus, HoverGoesToTheChildAndLeaveForgetsTheRow) {
    int chosen = 0;
    PopupMenu m(with_submenu(&chosen), "", 100, 100, kWindow, 0);
    Component& base = m;
    base.hover(150, 140);
    EXPECT_EQ(m.hovered_item, 1);
    EXPECT_FALSE(m.child); // hovering opens nothing
    m.choose(1);
    const Rect child_row = m.child->item_rect(0);
    base.hover(child_row.x + 5, child_row.y + 5);
    EXPECT_EQ(m.hovered_item, 1);
    EXPECT_EQ(m.child->hovered_item, 0);
    base.leave();
    EXPECT_EQ(m.hovered_item, -1);
    EXPECT_TRUE(m.hovered);
}

TEST(PopupMenuWheel, ScrollsBy52UntilTheLastRowEndsAboveTheBottom) {
    int chosen = 0;
    auto items = with_submenu(&chosen);
    for (auto& extra : rows(37)) items.push_back(extra); // 40 rows: 1052 units of 788
    PopupMenu m(items, "", 100, 400, kWindow, 0);
    m.choose(1);
    ASSERT_TRUE(m.child);
    WheelEvent down;
    down.x = 150;
    down.y = 300;
    down.delta = -1;
    EXPECT_TRUE(m.wheel(down));
    EXPECT_EQ(m.scroll, 52);
    EXPECT_FALSE(m.child); // the wheel over the parent closes the sub-menu
    EXPECT_EQ(m.child_item, -1);
    for (int i = 0; i < 10; ++i) m.wheel(down);
    EXPECT_EQ(m.scroll, 1052 - 788);
    const Rect last = m.item_rect(39);
    EXPECT_EQ(last.y + last.h, m.rect.y + m.rect.h - 6);
    WheelEvent up = down;
    up.delta = 2;
    m.wheel(up);
    EXPECT_EQ(m.scroll, 1052 - 788 - 104);
    down.x = 10; // outside
    EXPECT_FALSE(m.wheel(down));

    // Over an open sub-menu the wheel goes to it and the parent keeps it open.
    PopupMenu parent(with_submenu(&chosen), "", 100, 100, kWindow, 0);
    parent.choose(1);
    WheelEvent over_child;
    over_child.x = parent.child->rect.x + 10;
    over_child.y = parent.child->rect.y + 10;
    over_child.delta = -1;
    EXPECT_TRUE(parent.wheel(over_child));
    EXPECT_TRUE(parent.child);
    EXPECT_EQ(parent.scroll, 0);
    EXPECT_EQ(parent.child->scroll, 0); // it fits: nothing to scroll
}

TEST(PopupMenuTick, OpensOver022AndClosesOver016Seconds) {
    PopupMenu m(rows(3), "", 100, 100, kWindow, 10.0);
    m.tick(10.055);
    EXPECT_NEAR(m.open, 0.25, 1e-9);
    m.tick(10.0); // time going back moves nothing
    EXPECT_NEAR(m.open, 0.25, 1e-9);
    m.tick(12.0); // at most 0.1 s per tick
    EXPECT_NEAR(m.open, 0.25 + 0.1 / 0.22, 1e-9);
    m.tick(12.1);
    EXPECT_EQ(m.open, 1.0);
    m.closing = true;
    m.tick(12.18);
    EXPECT_NEAR(m.open, 0.5, 1e-9);
    m.tick(12.28);
    EXPECT_EQ(m.open, 0.0);

    PopupMenu lit(rows(3), "", 100, 100, kWindow, 0);
    lit.hovered_item = 2;
    lit.highlight[0] = 1.0;
    lit.tick(0.05);
    const double k = 1 - std::exp(-14 * 0.05);
    EXPECT_NEAR(lit.highlight[2], k, 1e-12);
    EXPECT_NEAR(lit.highlight[0], 1 - k, 1e-12);
    EXPECT_EQ(lit.highlight[1], 0.0);
}

TEST(PopupMenuHash, FeedsItsAnimationAndChildInOrder) {
    PopupMenu m(rows(2), "", 100, 100, kWindow, 0);
    m.open = 0.75;
    m.hovered_item = 1;
    m.highlight = {0.0, 0.5};
    Hash expected;
    expected.u64(m.serial);
    expected.exact(0.75);
    expected.i32(1);
    expected.flag(false);
    expected.exact(0.0);
    expected.i32(-1);
    expected.exact(0.0);
    expected.exact(0.5);
    EXPECT_EQ(hash_of(m), expected.value);

    const struct {
        const char* what;
        std::function<void(PopupMenu&)> change;
        bool changes;
    } cases[] = {
        {"open", [](PopupMenu& p) { p.open = 0.5; }, true},
        {"hovered row", [](PopupMenu& p) { p.hovered_item = 0; }, true},
        {"closing", [](PopupMenu& p) { p.closing = true; }, true},
        {"scroll", [](PopupMenu& p) { p.scroll = 52; }, true},
        {"highlight", [](PopupMenu& p) { p.highlight[1] = 0.25; }, true},
        {"title", [](PopupMenu& p) { p.title = "NEW"; }, false},
        {"rect", [](PopupMenu& p) { p.rect.x += 4; }, false},
    };
    for (const auto& c : cases) {
        PopupMenu p(rows(2), "", 100, 100, kWindow, 0);
        const std::uint64_t before = hash_of(p);
        c.change(p);
        EXPECT_EQ(hash_of(p) != before, c.changes) << c.what;
    }
    // An open sub-menu's animation redraws the frame.
    int chosen = 0;
    PopupMenu parent(with_submenu(&chosen), "", 100, 100, kWindow, 0);
    parent.choose(1);
    const std::uint64_t before = hash_of(parent);
    parent.child->open = 0.3;
    EXPECT_NE(hash_of(parent), before);
}

struct PopupPaintTest : test::WidgetTest {};

TEST_F(PopupPaintTest, NothingWhileFullyClosed) {
    PopupMenu m(rows(3), "TITLE", 100, 100, kWindow, 0);
    m.paint(Painter(r, skin));
    EXPECT_TRUE(r.calls.empty());
    m.open = 1;
    m.tick(0);
    m.closing = true;
    m.tick(0.1);
    m.tick(0.2);
    EXPECT_EQ(m.open, 0.0);
    m.paint(Painter(r, skin));
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(PopupPaintTest, FrostKeyFollowsTheAnimatedPanelAndTheSerial) {
    PopupMenu m(rows(3), "", 100, 100, kWindow, 0);
    std::vector<std::uint64_t> keys;
    struct KeyRecorder : test::WidgetRecorder {
        std::vector<std::uint64_t>* keys = nullptr;
        void blur_region(const Rect& area, double radius, double blur, std::uint64_t key) override {
            WidgetRecorder::blur_region(area, radius, blur, key);
            keys->push_back(key);
        }
    } rec;
    rec.keys = &keys;
    for (const double t : {0.05, 0.1, 0.2, 0.3, 0.4, 0.5}) {
        m.tick(t);
        m.paint(Painter(rec, skin));
    }
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_NE(keys[0], keys[1]); // opening: the panel moves
    EXPECT_NE(keys[1], keys[2]);
    EXPECT_EQ(keys[3], keys[4]); // open and still: one blur
    EXPECT_EQ(keys[4], keys[5]);
    Hash expected{m.serial};
    expected.exact(176.0);
    expected.exact(104.0);
    EXPECT_EQ(keys[5], expected.value);

    // Drawing directly frosts nothing and makes the body nearly opaque.
    rec.reset();
    m.paint(Painter(rec, skin, true));
    EXPECT_TRUE(rec.of("blur_region").empty());
    const auto fills = rec.of("fill");
    ASSERT_EQ(fills.size(), 5u + 1u);
    EXPECT_NEAR(fills[5].color.a, 0.98, 1e-12);
}

TEST_F(PopupPaintTest, RowMarks) {
    auto items = rows(4);
    items[0].current = true;
    items[1].destructive = true;
    items[2].submenu = true;
    items[3].indent = 1;
    items[3].icon = {{0, 0}, {1, 1}};
    PopupMenu m(items, "", 100, 100, kWindow, 0);
    m.open = 1;
    m.highlight[1] = 1;
    m.paint(Painter(r, skin));
    const Theme& t = skin.theme;
    // The current row: a tint and a dot at its right end.
    ASSERT_EQ(r.discs.size(), 1u);
    EXPECT_EQ(r.discs[0].cx, 114 + 164 - 11);
    EXPECT_EQ(r.discs[0].cy, 110 + 13);
    EXPECT_TRUE(same_colour(r.discs[0].colour, t.primary));
    // The destructive row lit by the pointer: tertiary tint and bar, a tertiary-mixed label.
    int tertiary_fills = 0;
    for (const auto& f : r.of("fill"))
        if (std::abs(f.color.r - t.tertiary.r) < 1e-12 && std::abs(f.color.g - t.tertiary.g) < 1e-12)
            ++tertiary_fills;
    EXPECT_EQ(tertiary_fills, 2);
    const auto texts = r.of("text");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_TRUE(same_colour(texts[1].color, mix(t.text, t.tertiary, 0.45)));
    EXPECT_EQ(texts[1].rect.x, 114 + 12 + 3);  // moved right under the pointer
    EXPECT_EQ(texts[3].rect.x, 114 + 12 + 64); // indent and icon
    // The sub-menu row's chevron and the icon's polyline.
    EXPECT_EQ(r.of("polyline").size(), 2u);
    EXPECT_EQ(r.of("push_clip").size(), 1u);
}

} // namespace
} // namespace velmorant::ui
