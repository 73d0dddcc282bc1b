// The link bar: its chips and footer follow the source's links in the patch, its buttons call the
// editor's callbacks, the grip strip alone starts a drag, its signature and its titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/linking/link_bar.h"
#include "render/skin.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"
#include "tests/widgets/widget_recorder.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;

// Drives a LinkBar directly, without an editor, against a page model whose patch the tests change.
// The fixture builds the bar at this fixed place, and its callbacks write a line each to a log, so
// a test presses a button or the bar itself and compares the log. What the bar shows is read back
// by painting it into a recorder. Expected points follow from this rectangle, whose corner is at
// 200, 46, so moving it changes the numbers in several tests.
constexpr Rect kBarRect{200, 46, 988, 44};

struct Calls {
    std::vector<std::string> log;
};

struct LinkBarTest : testing::Test {
    test::PageModel model;
    Calls calls;

    // Starts from the shared link patch; the tests add the routes they need.
    void SetUp() override { model.patch = test::link_patch(); }

    // Each callback logs its name and arguments, with coordinates in three decimals, so both the
    // order of calls and their points can be compared as text.
    LinkBar::Actions actions() {
        LinkBar::Actions a;
        a.choose = [this](int target, double x, double y) {
            calls.log.push_back("choose " + std::to_string(target) + " " + test::PageModel::number(x) + " " +
                                test::PageModel::number(y));
        };
        a.more = [this](double x, double y) {
            calls.log.push_back("more " + test::PageModel::number(x) + " " + test::PageModel::number(y));
        };
        a.stop = [this] { calls.log.push_back("stop"); };
        a.moved = [this](double x, double y) {
            calls.log.push_back("moved " + test::PageModel::number(x) + " " + test::PageModel::number(y));
        };
        return a;
    }
    std::unique_ptr<LinkBar> bar(int source) {
        auto made = std::make_unique<LinkBar>(model, source, actions());
        made->rect = kBarRect;
        // The layout is run by hand, and after the rectangle is set, because the buttons are
        // placed from the bar's own position.
        made->on_layout();
        return made;
    }
    // Paints the bar and returns its texts in drawing order. The tests rely on the title being at
    // index 0 and the footer at 1.
    std::vector<std::string> texts(LinkBar& b) {
        test::WidgetRecorder recorder;
        Skin skin;
        Painter painter(recorder, skin, true);
        b.paint(painter);
        return recorder.texts;
    }
    Button& chip(LinkBar& b, int i) { return *b.chips[std::size_t(i)]; }
};

TEST_F(LinkBarTest, ChipsAndFooterShowTheFirstFourLinksOfTheSource) {
    struct Case {
        char const* name;
        std::vector<int> targets; // of source 2, in table order
        int chips;
        char const* footer;
    };
    std::vector<Case> const cases = {
        {"no links", {}, 0, "0 of 4 links  \u00b7  Esc or LINK cancels"},
        {"six links", {1, 2, 3, 4, 5, 6}, 4, "4 of 4 links  \u00b7  Esc or LINK cancels"},
        {"a route to 0 is no link", {0, 2}, 1, "1 of 4 links  \u00b7  Esc or LINK cancels"},
        {"a negative target neither", {-5, 2, 3}, 2, "2 of 4 links  \u00b7  Esc or LINK cancels"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        model.patch = test::link_patch();
        // Belongs to source 5, so it must appear neither in the chips nor in the footer of source
        // 2.
        add_route(model.patch, 5, test::delay_target(0)); // another source's link
        // Turns the small numbers of a case into real ids: 1 to 3 are the delay's parameters 0 to
        // 2, anything higher is the level, and 0 or a negative number goes in unchanged as a route
        // that is no link.
        for (int t : c.targets)
            add_route(model.patch, 2,
                      t == 0 || t < 0 ? t
                      : t <= 3        ? test::delay_target(t - 1)
                                      : test::level_target());
        auto const b = bar(2);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(chip(*b, i).visible, i < c.chips) << i;
        EXPECT_EQ(texts(*b).at(1), c.footer);
        // With four chips, the last shows the fourth link, which is the level. Otherwise this
        // looks at the first hidden chip, whose label must be empty and must not read past the
        // links.
        EXPECT_EQ(chip(*b, c.chips == 4 ? 3 : c.chips).label_fn(), c.chips == 4 ? "SUB LEVEL" : "");
    }
}

TEST_F(LinkBarTest, ChipLabelsShortenFeedbackAndFollowThePatchAtEveryTick) {
    add_route(model.patch, 2, test::delay_target(2));
    auto const b = bar(2);
    EXPECT_EQ(chip(*b, 0).label_fn(), "DELAY FB");
    EXPECT_FALSE(chip(*b, 1).visible);

    add_route(model.patch, 2, test::band_target(BandParam::Gain));
    // Chip visibility is brought up to date in tick, so the new link needs one before it can show.
    b->tick(1.0);
    EXPECT_TRUE(chip(*b, 1).visible) << "a link added elsewhere shows at the next tick";
    EXPECT_EQ(chip(*b, 1).label_fn(), "EQ 1 GAIN");
}

TEST_F(LinkBarTest, ButtonsCallTheEditorsCallbacksWithTheirPoints) {
    add_route(model.patch, 2, test::delay_target(1));
    auto const b = bar(2);
    b->more_available = true;
    // The flag alone does not show the button; the tick carries it over to the button's
    // visibility.
    b->tick(0.0);
    ASSERT_TRUE(b->more_button->visible);
    EXPECT_TRUE(b->cancel_button->visible);

    chip(*b, 0).action();
    b->more_button->action();
    b->cancel_button->action();
    Rect const c0 = chip(*b, 0).rect;
    EXPECT_EQ(c0.x, 440.0);
    EXPECT_EQ(b->more_button->rect.x, 200.0 + 988.0 - 190.0);
    EXPECT_EQ(b->cancel_button->rect.x, 200.0 + 988.0 - 96.0);
    // The points passed on are the bar's own, not the pointer's. The chip's is 52 right of its
    // left edge (440 + 52) and 81 below the bar's top (46 + 81); the other is 37 left of its
    // button's edge (998 - 37) and 35 below the top.
    EXPECT_EQ(calls.log, (std::vector<std::string>{
                             "choose " + std::to_string(test::delay_target(1)) + " 492.000 127.000",
                             "more 961.000 81.000",
                             "stop",
                         }));

    calls.log.clear();
    // Removes the links without a tick, so the chip has to look its link up when pressed instead
    // of trusting what it last showed.
    model.patch.routes.count = 0;
    chip(*b, 0).action();
    EXPECT_TRUE(calls.log.empty()) << "a chip whose link has gone does nothing";

    // All callbacks are left empty. Calling an empty std::function throws, so the bar has to test
    // each one first.
    LinkBar unbound(model, 2, {});
    unbound.rect = kBarRect;
    unbound.on_layout();
    unbound.more_button->action();
    unbound.cancel_button->action(); // unset callbacks are skipped
}

TEST_F(LinkBarTest, OnlyALeftPressInTheGripStripDrags) {
    struct Case {
        double dx, dy; // from the bar's top-left corner
        MouseButton button;
        bool drags;
    };
    // The cases walk the edges of the strip: x from 8 up to but not including 22, y from 8 up to
    // but not including 36. So 21.9 drags and 22.0 does not.
    std::vector<Case> const cases = {
        {8.0, 20.0, MouseButton::primary, true},     {21.9, 8.0, MouseButton::primary, true},
        {7.9, 20.0, MouseButton::primary, false},    {22.0, 20.0, MouseButton::primary, false},
        {12.0, 7.9, MouseButton::primary, false},    {12.0, 36.0, MouseButton::primary, false},
        {12.0, 20.0, MouseButton::secondary, false}, {120.0, 20.0, MouseButton::primary, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        calls.log.clear();
        auto const b = bar(0);
        MouseEvent press{kBarRect.x + c.dx, kBarRect.y + c.dy, c.button};
        EXPECT_TRUE(b->press(press)) << "the bar takes every press";
        EXPECT_EQ(b->dragging(), c.drags);
        // The pointer moves by 30 and 100, so the corner goes from 200, 46 to 230, 146 wherever in
        // the strip the press landed.
        b->drag({press.x + 30.0, press.y + 100.0, c.button});
        EXPECT_EQ(calls.log.size(), c.drags ? 1u : 0u);
        if (c.drags) {
            EXPECT_EQ(calls.log[0], "moved 230.000 146.000") << "the corner, kept under the pointer";
        }
        b->release(press);
        EXPECT_FALSE(b->dragging());
    }
    auto const b = bar(0);
    // This point is 10, 14 from the corner, inside the strip; cancel must end the drag without a
    // release.
    b->press({210.0, 60.0});
    b->cancel();
    EXPECT_FALSE(b->dragging());
}

TEST_F(LinkBarTest, TheSignatureHoldsThePlaceButNotTheWidth) {
    auto const b = bar(0);
    auto signature = [&] {
        Hash h;
        b->hash(h);
        return h.value;
    };
    std::uint64_t const first = signature();
    b->rect.w = 600.0;
    EXPECT_EQ(signature(), first);
    b->rect.x += 1.0;
    EXPECT_NE(signature(), first);
    // Puts x back, so that the final comparison differs from the first signature by the added link
    // alone. The width stays at 600, which was just shown not to matter.
    b->rect.x -= 1.0;
    add_route(model.patch, 0, test::level_target());
    EXPECT_NE(signature(), first) << "the link count";
}

TEST_F(LinkBarTest, TheTitleSaysWhatToDoNext) {
    auto const b = bar(2);
    struct Case {
        bool visible, more;
        char const* title;
    };
    // Visible targets decide the title whatever the other flag says; only without them does it
    // matter whether there is more to open. Source 2 reads "ENV 3" because envelopes are shown
    // from 1.
    for (Case const& c :
         {Case{true, false, "ENV 3: CLICK A DESTINATION"}, Case{true, true, "ENV 3: CLICK A DESTINATION"},
          Case{false, true, "ENV 3: SEE MORE..."}, Case{false, false, "ENV 3: OPEN THE SIGNAL PATH"}}) {
        b->targets_visible = c.visible;
        b->more_available = c.more;
        EXPECT_EQ(texts(*b).at(0), c.title);
    }
}

} // namespace
