// Writes png/mods-*.png into the build folder: the signal page with the showroom patch at
// 1200 x 800 (flat skin, dark theme) with its ENV rows, grips, trash buttons, footers and the
// override bar; again after adding a macro envelope, scrolled to it; and mid-drag of a grip with
// the drop line. Probes check the pixels where those must be.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "pages/rack/modulator_column.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/signal_page.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr Size kWindow{1200, 800};

using test::distance;
using test::Picture;

// The skin is built for the same window size as the picture, and the page always starts from the
// showroom patch, so the fixed offsets in the probes stay meaningful.
struct ModulatorPictures : testing::Test {
    test::SignalPage page;
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, kWindow);
    // Refers into the skin, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    Theme const& theme = skin->theme;

    // The probes expect dark colours. A failed assertion here also keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_FALSE(theme.light);
        page.show(showroom_patch());
    }

    // Draws the editor in whatever state it is now, so input and ticks must come first. The
    // picture stays filled for the probes.
    void draw(Picture& picture, std::string const& name) {
        test::draw_editor(page.e(), *skin, picture);
        test::write_png(picture, "mods-" + name + ".png");
    }
};

TEST_F(ModulatorPictures, TheEnvelopeRowsAndTheOverrideBar) {
    Picture picture;
    draw(picture, "signal-page");
    Rect const grip = page.rect("env.0.grip");
    EXPECT_LT(distance(picture.at(grip.x + 3, grip.y + 3), theme.text_faint), 0.35) << "a grip dot";
    // Same limit as the dot above but the other way round: a grip painted as one solid block would
    // fail here.
    EXPECT_GT(distance(picture.at(grip.x + 5, grip.y + 5), theme.text_faint), 0.35) << "between the dots";
    Rect const trash = page.rect("env.0.trash");
    EXPECT_LT(distance(picture.at(trash.x + trash.w / 2, trash.y + trash.h / 2 - 4), theme.text_dim), 0.35)
        << "the bin's lid";
    Rect const view = page.rect("env.0");
    EXPECT_LT(distance(picture.at(view.x + 3, view.y + 60), theme.panel), 0.1) << "the row's card";
    Rect const footer = page.rect("env.0.beats");
    EXPECT_GT(distance(picture.at(footer.x - 34, footer.y + footer.h / 2), theme.panel), 0.05)
        << "the LENGTH caption's outline";
    Rect const on = page.rect("env.override.on");
    EXPECT_GT(distance(picture.at(on.x + 6, on.y + on.h / 2), theme.background), 0.05) << "OVERRIDE's body";
}

TEST_F(ModulatorPictures, AMacroRowAfterAddingAMacroEnvelope) {
    page.press("mod.add");
    page.choose("Macro envelope");
    page.e().tick(page.time + 0.5);
    page.e().tick(page.time + 1.0); // the menu has faded
    ASSERT_NE(page.find("env.11.record"), nullptr);
    Picture picture;
    draw(picture, "macro-row");
    Rect const column = page.rect("scroll.mods");
    Rect const record = page.rect("env.11.record");
    ASSERT_LT(record.y + record.h, column.y + column.h) << "scrolled to the new row";
    Rect const play = page.rect("env.11.play");
    double const cx = play.x + play.w / 2 + 1;
    double const cy = play.y + play.h / 2;
    EXPECT_LT(distance(picture.at(cx - 4, cy), theme.text), 0.6) << "the play triangle's back edge";
    // The exact place of the letters is not assumed: one pixel close to the text colour, anywhere
    // along the button's middle line, is enough.
    bool text = false;
    for (double x = record.x + 8; x < record.x + record.w - 8; x += 1)
        if (distance(picture.at(x, record.y + record.h / 2), theme.text) < 0.3) text = true;
    EXPECT_TRUE(text) << "RECORD on its button";
}

TEST_F(ModulatorPictures, TheDropLineMidDrag) {
    Point const p = page.centre("env.0.grip");
    page.press(p.x, p.y);
    // Rows lie 188 apart, so 190 is just over one row and makes row 1 the target.
    page.drag(p.x, p.y + 190);
    ASSERT_EQ(page.widget<ModulatorColumn>("scroll.mods").drag_target, 1);
    Picture picture;
    draw(picture, "mid-drag");
    Rect const target = page.rect("env.1");
    // A row is 176 high and the next starts 188 below its top, which leaves a gap of 12. Both
    // probes fall into that gap: 5.5 is on the line, 9.5 is past it but still above the next row.
    EXPECT_LT(distance(picture.at(target.x + 40, target.y + target.h + 5.5), theme.primary), 0.1)
        << "the line";
    EXPECT_GT(distance(picture.at(target.x + 40, target.y + target.h + 9.5), theme.primary), 0.3)
        << "under it";
    page.release(p.x, p.y + 190);
}

} // namespace
