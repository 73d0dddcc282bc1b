// Writes png/link-overlays-dark.png and png/link-overlays-light.png into the build folder: link
// bars with no chip, two chips and four chips with MORE, and popovers on a level link, on an EQ
// band with its three parameter buttons and on a source that already holds four links. Probes
// check the bar's border and grip in the source's colour, DONE highlighted and the four-link note
// in the tertiary colour.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/linking/link_bar.h"
#include "pages/linking/link_popover.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"
#include "tests/pages/page_picture.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;

// Size of the picture, of the skin and of the area the popovers are placed in. The bars are 980
// wide and start at x = 10, which leaves 10 on either side.
constexpr Size kSheet{1000, 470};

using test::distance;
using test::Picture;

// Owns the overlays and the models they read. Members are destroyed in reverse order, so the
// popovers and bars go before the models they were built on; keep models declared first.
struct Sheet {
    // One model per overlay: each shows its own patch.
    std::vector<std::unique_ptr<test::PageModel>> models;
    std::vector<std::unique_ptr<LinkBar>> bars;
    std::vector<std::unique_ptr<LinkPopover>> popovers;

    // The returned reference stays valid while the vector grows, because the vector moves the
    // pointers and not the models.
    test::PageModel& model() {
        models.push_back(std::make_unique<test::PageModel>());
        models.back()->patch = test::link_patch();
        return *models.back();
    }
    // Gives source 2 the wanted number of links, each to a different target: the first three go to
    // the delay and the fourth to the oscillator level. No parent lays the bar out, so the
    // rectangle is set by hand, and it must be set before on_layout.
    void bar(int links, bool more, double y) {
        test::PageModel& m = model();
        for (int i = 0; i < links; ++i)
            add_route(m.patch, 2, i < 3 ? test::delay_target(i) : test::level_target());
        auto b = std::make_unique<LinkBar>(m, 2, LinkBar::Actions{});
        b->more_available = more;
        b->rect = {10, y, 980, 44};
        b->on_layout();
        b->tick(0.0);
        bars.push_back(std::move(b));
    }
    // The other links go to targets different from the one being edited, so with four of them the
    // source is full and the popover can't add its own. The ticks bring the popover from its start
    // at 0.0 to 0.3, the state that gets painted.
    LinkPopover& popover(int source, LinkChoice choice, int target, double x, int other_links = 0) {
        test::PageModel& m = model();
        for (int i = 0; i < other_links; ++i)
            add_route(m.patch, source, i < 3 ? test::delay_target(i) : test::level_target(), 0.3f);
        auto p = std::make_unique<LinkPopover>(m, source, std::move(choice), target, x, 250, kSheet, 0.0);
        p->begin();
        for (double t : {0.1, 0.2, 0.3}) tick_subtree(*p, t);
        popovers.push_back(std::move(p));
        return *popovers.back();
    }

    // The test picks overlays by index, so the order counts: bars[0] has no chip, bars[2] has four
    // and MORE, popovers[1] has the parameter buttons and popovers[2] is the full one.
    Sheet() {
        bar(0, false, 10);
        bar(2, false, 64);
        bar(4, true, 118);
        popover(1, {"SUB LEVEL", {test::level_target()}, {true}, ""}, test::level_target(), 20);
        std::vector<int> const band = {test::band_target(BandParam::Gain), test::band_target(BandParam::Freq),
                                       test::band_target(BandParam::Q)};
        popover(3, {"EQ 1", band, {true, true, true}, "this module is bypassed"}, band[0], 330);
        popover(6, {"EQ 1", band, {true, true, true}, ""}, band[1], 640, 4);
    }

    // The inner scope ends the renderer before the surface is flushed. The flush completes pending
    // cairo drawing, which the pixel probes need.
    void draw(Picture& picture, Skin const& skin, std::string const& name) {
        {
            CairoRenderer renderer(picture.surface, 1.0);
            renderer.clear(skin.theme.background);
            Painter const painter(renderer, skin, skin.theme, true);
            for (auto& b : bars) paint_subtree(*b, painter);
            for (auto& p : popovers) paint_subtree(*p, painter);
        }
        cairo_surface_flush(picture.surface);
        test::write_png(picture, "link-overlays-" + name + ".png");
    }
};

TEST(LinkOverlayPictures, BarsAndPopoversInBothThemes) {
    for (test::Look const& c : test::looks()) {
        SCOPED_TRACE(c.name);
        auto const skin = flat_skin(c.spec, 100, kSheet);
        Theme const& theme = skin->theme;
        ASSERT_EQ(theme.light, c.light);
        Sheet sheet;
        Picture picture{kSheet};
        sheet.draw(picture, *skin, c.name);

        LinkBar const& bar = *sheet.bars[2];
        Color const env = theme.env(2);
        // Compared with a point 6 below the edge instead of a fixed colour, so the same check
        // works in both themes: the edge must be nearer to the source's colour by 0.2.
        Color const inside = picture.at(bar.rect.x + 600, bar.rect.y + 6);
        EXPECT_LT(distance(picture.at(bar.rect.x + 600, bar.rect.y), env), distance(inside, env) - 0.2)
            << "the border in the source's colour";
        Color const dot = picture.at(bar.rect.x + 11, bar.rect.y + 11);
        Color const between = picture.at(bar.rect.x + 15, bar.rect.y + 17);
        EXPECT_LT(distance(dot, env), distance(between, env) - 0.2) << "a grip dot";
        EXPECT_TRUE(bar.chips[3]->visible);
        EXPECT_TRUE(bar.more_button->visible);
        EXPECT_FALSE(sheet.bars[0]->chips[0]->visible);

        for (auto const& popover : sheet.popovers) {
            Rect const done = popover->done_button->rect;
            Rect const cancel = popover->cancel_button->rect;
            // A full popover has no choice to confirm, so the highlight of DONE is checked only on
            // the other two.
            bool const inert = popover->full();
            Color const done_body = picture.at(done.x + 5, done.y + done.h / 2);
            Color const cancel_body = picture.at(cancel.x + 5, cancel.y + cancel.h / 2);
            if (!inert) {
                EXPECT_LT(distance(done_body, theme.primary), 0.1) << "DONE highlighted";
                EXPECT_GT(distance(cancel_body, theme.primary), 0.3);
            }
            // Searches a strip 38 to 46 below the slider's top. One pixel close to the tertiary
            // colour is enough, and the popovers that are not full must have none there.
            double const sy = popover->strength_slider->rect.y;
            bool tertiary = false;
            for (double x = popover->rect.x + 20; x < popover->rect.x + popover->rect.w - 20; x += 1)
                for (double y = sy + 38; y < sy + 46; y += 1)
                    if (distance(picture.at(x, y), theme.tertiary) < 0.25) tertiary = true;
            EXPECT_EQ(tertiary, inert) << "the four-link note";
        }
        EXPECT_EQ(sheet.popovers[1]->param_buttons.size(), 3u);
        EXPECT_TRUE(sheet.popovers[2]->full());
    }
}

} // namespace
