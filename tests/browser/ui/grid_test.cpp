// The main area's Grid and the sidebar's Stack: columns for a width, tiles and full-width items,
// rows that end at a change of height, the content length and the Stack's weighted cells.
#include "browser/ui/grid.h"

#include "tests/browser/ui/ui_fixture.h"

#include <vector>

namespace {

using namespace velmorant;

// The items are bare components, since only the rects that place() gives them matter. Heights and
// tile flags are chosen per test.
class GridLayout : public test::UiFixture {
protected:
    // The name decides where the scroll offset is kept: "test" uses the editor's choice
    // "scroll.test".
    ui::Grid grid{editor, "test"};

    ui::Component& add(double height, bool tile) { return grid.add_item<ui::Component>(height, tile); }
};

TEST_F(GridLayout, ColumnsForAWidth) {
    struct Case {
        double width;
        int columns;
    };
    // A column is added once the tiles stay at least 206 px wide. For four columns 874 gives (864
    // - 4 - 36) / 4 = 206, while 873 gives 205.75 and stays at three. Two columns are the minimum,
    // even for a width of 0.
    for (const Case c : {Case{655, 2}, Case{656, 3}, Case{200, 2}, Case{0, 2}, Case{874, 4}, Case{873, 3}})
        EXPECT_EQ(ui::grid_columns(c.width), c.columns) << c.width;

    grid.rect = {0, 0, 656, 400};
    for (int i = 0; i < 3; ++i) add(164, true);
    grid.place();
    // The content is 646 wide: tiles of floor((646 - 4 - 24) / 3) = 206 px.
    EXPECT_DOUBLE_EQ(grid.items[0].component->rect.w, 206);
    // The step from tile to tile is 206 + 12 = 218, counted from the 2 px inset.
    EXPECT_DOUBLE_EQ(grid.items[1].component->rect.x, 2 + 218);
    EXPECT_DOUBLE_EQ(grid.items[2].component->rect.x, 2 + 436);
    EXPECT_DOUBLE_EQ(grid.items[2].component->rect.y, 16);
}

TEST_F(GridLayout, AChangeOfHeightStartsARow) {
    grid.rect = {10, 20, 656, 300};
    for (int i = 0; i < 2; ++i) add(62, true);
    for (int i = 0; i < 5; ++i) add(164, true);
    // Three rows, each with 12 px below it: 74 + 176 + 176 = 426. The two low tiles leave the
    // third column empty, because a taller tile may not join their row.
    EXPECT_DOUBLE_EQ(grid.content_length(), 426);
    grid.place();
    struct Where {
        double x, y;
    };
    // Content starts at (10, 36): 16 px below the top.
    const Where want[] = {{12, 36},        {12 + 218, 36},      {12, 36 + 74},       {12 + 218, 36 + 74},
                          {12 + 436, 110}, {12, 36 + 74 + 176}, {12 + 218, 36 + 250}};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(grid.items[i].component->rect.x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(grid.items[i].component->rect.y, want[i].y) << i;
    }
    EXPECT_DOUBLE_EQ(grid.items[6].component->rect.h, 164);
}

TEST_F(GridLayout, FullWidthItemsEndTheOpenRow) {
    grid.rect = {0, 0, 900, 600};
    add(190, false); // featured
    add(164, true);
    add(164, true);
    add(34, false); // LOAD MORE
    add(22, false);
    // The two tiles form one open row of 176 px, which LOAD MORE closes although a third column is
    // free.
    EXPECT_DOUBLE_EQ(grid.content_length(), (190 + 12) + (164 + 12 + 34 + 12) + (22 + 12));
    grid.place();
    EXPECT_DOUBLE_EQ(grid.items[0].component->rect.w, 890 - 4);
    EXPECT_DOUBLE_EQ(grid.items[0].component->rect.x, 2);
    EXPECT_DOUBLE_EQ(grid.items[1].component->rect.y, 16 + 202);
    EXPECT_DOUBLE_EQ(grid.items[3].component->rect.y, 16 + 202 + 176);
    EXPECT_DOUBLE_EQ(grid.items[4].component->rect.y, 16 + 202 + 176 + 46);

    // Nearly equal heights share a row.
    ui::Grid other{editor, "other"};
    other.rect = {0, 0, 900, 600};
    other.add_item<ui::Component>(164, true);
    other.add_item<ui::Component>(165, true);
    // The row takes the height of its tallest tile. Two separate rows would give 176 + 177
    // instead.
    EXPECT_DOUBLE_EQ(other.content_length(), 165 + 12);
}

TEST_F(GridLayout, TheOffsetShiftsTheContent) {
    grid.rect = {0, 0, 656, 200};
    // Twelve tiles in three columns make four rows of 176 px, far more than the 200 px shown, so
    // the offsets below are within the range.
    for (int i = 0; i < 12; ++i) add(164, true);
    editor.choices["scroll.test"] = 101;
    grid.place();
    // place() writes the offset it really used back into the choice, so the stored 101 becomes 100
    // and agrees with the positions.
    EXPECT_EQ(editor.choices["scroll.test"], 100);
    EXPECT_DOUBLE_EQ(grid.items[0].component->rect.y, 16 - 100);
    EXPECT_TRUE(grid.scroll_to(40));
    // scroll_to places the items itself, with no further place(). Item 3 is the first tile of the
    // second row, hence the 176.
    EXPECT_DOUBLE_EQ(grid.items[3].component->rect.y, 16 - 40 + 176);
}

TEST_F(GridLayout, StackRowsOfWeightedCells) {
    ui::Stack stack{editor, "side"};
    stack.rect = {0, 0, 230, 400};
    auto& a = stack.add<ui::Component>();
    auto& b = stack.add<ui::Component>();
    auto& c = stack.add<ui::Component>();
    // A row holds its height, the gap below it and its cells, each with a weight that sets its
    // share of the width.
    stack.rows.push_back({30, 6, {{&a, 1.0}}});
    stack.rows.push_back({24, 10, {{&b, 2.0}, {&c, 1.0}}});
    EXPECT_DOUBLE_EQ(stack.content_length(), 30 + 6 + 24 + 10);
    stack.place();
    EXPECT_DOUBLE_EQ(a.rect.x, 1);
    EXPECT_DOUBLE_EQ(a.rect.y, 16);
    // 230 px lose 10 on the right and 1 on each side: 218.
    EXPECT_DOUBLE_EQ(a.rect.w, 218);
    // 220 - 2 - 8 = 210 shared 2 : 1.
    EXPECT_DOUBLE_EQ(b.rect.w, 140);
    EXPECT_DOUBLE_EQ(b.rect.y, 16 + 36);
    EXPECT_DOUBLE_EQ(c.rect.x, 1 + 140 + 8);
    EXPECT_DOUBLE_EQ(c.rect.w, 70);
    EXPECT_DOUBLE_EQ(c.rect.h, 24);
}

} // namespace
