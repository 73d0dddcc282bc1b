// The window frame and the column layout: the left column's width at three window widths and four
// stored splits, the split handle's drag rule laying out the tree it is in, the header heights and
// the pitch card of both layouts, the oscillator page's keyboard, the tools button's action and the
// build stamp's text.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "editor/editor.h"
#include "pages/build_stamp.h"
#include "pages/page_builder.h"
#include "pages/rack/column_split.h"
#include "tests/pages/expect_rect.h"

namespace {

using namespace velmorant::ui;

// Looks a component up by id and returns its rectangle. A missing id records a failure and yields
// an empty Rect, so the caller's comparison still runs and the test goes on to its other ids.
Rect rect_of(Editor& editor, const char* id) {
    Component* const found = editor.find(id);
    EXPECT_NE(found, nullptr) << id;
    return found ? found->rect : Rect{};
}

using velmorant::test::expect_rect;

TEST(PageLayout, TheLeftColumnFollowsTheStoredSplitWithinItsBounds) {
    struct Case {
        int width;
        int split;
        double left;
    };
    // Splits of 0 and below expect a third of the content width less the 12 px gap, rounded down:
    // at 1100 that is (1076 - 12) / 3 = 354.67, so 354. Positive splits are held between 292 and
    // whatever leaves the right column 360: at 1200, 1176 - 12 - 360 = 804. The split of 500 lies
    // inside both bounds and passes through unchanged.
    Case const cases[] = {
        {1100, 0, 354},   {1200, 0, 388},    {2000, 0, 654},    {1100, 100, 292},   {1200, 100, 292},
        {2000, 100, 292}, {1100, 5000, 704}, {1200, 5000, 804}, {2000, 5000, 1604}, {1100, -5, 354},
        {1200, -5, 388},  {2000, -5, 654},   {1200, 500, 500},
    };
    for (Case const c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, split " << c.split);
        Editor editor(EditorContext{}, nullptr);
        editor.choice("split") = c.split;
        editor.set_size({c.width, 800});
        editor.relayout(); // the default size rebuilds nothing by itself
        editor.finish_page_motion();
        double const rw = c.width - 24.0;
        // The columns run from y 60 for 632 px to 692, which leaves 12 px above the keyboard row
        // at 704.
        double const rh = 800 - 108.0 - 60.0;
        double const l = c.left;
        expect_rect(rect_of(editor, "title.mods"), {12, 60, l, 16});
        expect_rect(rect_of(editor, "title.path"), {12 + l + 12, 60, rw - l - 12, 16});
        // The 88 px taken off are the 16 px title above, a 12 px gap and the 60 px override strip
        // below: the list ends at 620 and the strip fills 632 to 692.
        expect_rect(rect_of(editor, "scroll.mods"), {12, 76, l, rh - 88});
        expect_rect(rect_of(editor, "env.override"), {12, 60 + rh - 60, l, 60});
        expect_rect(rect_of(editor, "oscillators.add"), {12 + l + 12, 60, rw - l - 12, 26});
        expect_rect(rect_of(editor, "scroll.rack"), {12 + l + 12, 86, rw - l - 12, rh - 26});
        expect_rect(rect_of(editor, "split.handle"), {12 + l, 60, 12, rh});
        EXPECT_EQ(editor.choice("split"), c.split) << "layout clamps without writing back";
    }
}

TEST(PageLayout, DraggingTheSplitStoresTheWidthAndLaysOutAtOnce) {
    struct Case {
        double x;
        int stored;
    };
    // The expected width is the pointer's x less the 12 px margin and 6, half the handle's width,
    // rounded to the nearest pixel: 468.6 gives 450.6 and stores 451. Results outside the bounds
    // are clamped before they are stored, so x = 0 stores 292 and not -18. This differs from the
    // layout, which leaves an out-of-range stored split alone.
    for (Case const c : {Case{0, 292}, Case{1200, 804}, Case{12 + 450 + 6, 450}, Case{12 + 450.6 + 6, 451}}) {
        SCOPED_TRACE(c.x);
        Editor editor(EditorContext{}, nullptr);
        Component const* const root = editor.root();
        auto* split = dynamic_cast<ColumnSplit*>(editor.find("split.handle"));
        ASSERT_NE(split, nullptr);
        MouseEvent event;
        // The press is given no position, and the expected widths follow from the drag's absolute
        // x, not from the distance moved since the press.
        ASSERT_TRUE(split->press(event));
        event.x = c.x;
        split->drag(event);
        EXPECT_EQ(editor.choice("split"), c.stored);
        EXPECT_DOUBLE_EQ(rect_of(editor, "scroll.mods").w, c.stored) << "the columns follow within the drag";
        EXPECT_DOUBLE_EQ(rect_of(editor, "scroll.rack").x, 12 + c.stored + 12);
        EXPECT_EQ(editor.root(), root) << "no rebuild";
        EXPECT_FALSE(editor.rebuild_requested());
    }
}

TEST(PageLayout, BothLayoutsPutThePitchCardBesideTheKeyboard) {
    struct Case {
        bool classic;
        int width, height;
        double header;
    };
    for (Case const c : {Case{false, 1200, 800, 60}, Case{true, 1200, 800, 70}, Case{false, 1500, 1000, 60},
                         Case{true, 2000, 1300, 70}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.classic ? "classic " : "columns ") << c.width << " x " << c.height);
        Editor editor(EditorContext{}, nullptr);
        editor.set_classic(c.classic);
        editor.show_page(Page::signal);
        editor.set_size({c.width, c.height});
        editor.finish_page_motion();
        double const w = c.width;
        double const h = c.height;
        expect_rect(rect_of(editor, "header"), {0, 0, w, c.header});
        // The right margin is 12 px, since 322 = 310 + 12. The piano below starts 12 px after the
        // tools button and ends 12 px before this card: at 1200 it spans 96 to 866 and the card
        // starts at 878.
        expect_rect(rect_of(editor, "master.pitch.card"), {w - 322, h - 99, 310, 78});
        expect_rect(rect_of(editor, "velm.tools"), {12, h - 96, 72, 72});
        expect_rect(rect_of(editor, "piano"), {96, h - 96, w - 430, 72});
        expect_rect(rect_of(editor, "build.stamp"), {12, h - 20, 260, 12});
    }

    // No size is set here, so the figures are those of the default 1200 x 800 window. Without the
    // pitch card the piano reaches the right margin, 96 + 1092 = 1188.
    Editor editor(EditorContext{}, nullptr);
    editor.set_classic(true);
    editor.show_page(Page::oscillator);
    editor.finish_page_motion();
    expect_rect(rect_of(editor, "piano"), {96, 704, 1200 - 108, 72});
    EXPECT_EQ(editor.find("master.pitch.card"), nullptr);
    expect_rect(rect_of(editor, "oscillators.rack"), {12, 70, 1176, 622});
}

TEST(PageFrame, TheToolsButtonOpensTheToolsAndTheStampNamesTheBuild) {
    LiveState live; // the tools work on the engine's side: without one they do not open
    EditorContext context;
    context.live = &live;
    Editor editor(std::move(context), nullptr);
    Component* const tools = editor.find("velm.tools");
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->press(MouseEvent{}));
    ASSERT_NE(editor.dialog(), nullptr);
    EXPECT_EQ(editor.dialog()->id, "velm.tools.dialog");

    std::string const text = build_stamp_text();
    // The 22 characters of the prefix are followed by 12 lowercase hex digits. The length is
    // asserted first because substr throws when its start lies past the end.
    ASSERT_EQ(text.size(), 34u);
    EXPECT_EQ(text.substr(0, 22), "VELMORANT 0.4.1 build ");
    for (char digit : text.substr(22))
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(digit)) && !std::isupper(digit));
}

} // namespace
