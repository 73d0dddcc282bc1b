// Writes png/rack-*.png into the build folder: the signal page with the showroom patch at
// 1200 x 800 (flat skin, dark theme) at the top of the rack column, at its end, mid-drag with the
// drop marker and the floating label, scrolled step by step so that every card is seen whole with
// its controls, and with every card folded. Probes check the connector line, a card body, the
// marker, the label and the controls where they must be.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "pages/rack/end_card.h"
#include "pages/rack/module_card.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/rack/rack_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

using test::distance;
using test::Picture;

void draw(Editor& editor, Skin const& skin, Picture& picture, std::string const& name) {
    test::draw_editor(editor, skin, picture);
    test::write_png(picture, "rack-" + name + ".png");
}

struct RackPictures : testing::Test, test::PictureRig {
    void SetUp() override {
        ASSERT_FALSE(theme.light);
        test::show(editor, showroom_patch());
    }
};

TEST_F(RackPictures, TheChainFromTheTopToTheOutputCard) {
    Picture top;
    draw(editor, *skin, top, "signal-page");
    Rect const lead = test::rect_of(editor, "connector.0");
    EXPECT_GT(distance(top.at(lead.x + 72, lead.y + 3), theme.background), 0.1) << "the signal line";
    EXPECT_LT(distance(top.at(lead.x + 40, lead.y + 3), theme.background), 0.05) << "beside it";
    Rect const eq = test::rect_of(editor, "module.1");
    // Between the card's title row and the EQ graph's well.
    EXPECT_LT(distance(top.at(eq.x + 300, eq.y + 30), theme.panel), 0.05) << "the card's body";

    test::rack_column(editor).scroll_to(1 << 20);
    Picture end;
    draw(editor, *skin, end, "signal-page-end");
    Rect const output = test::rect_of(editor, "output");
    ASSERT_LT(output.y + output.h, 86 + 606 + 1) << "the output card is in view";
    EXPECT_LT(distance(end.at(output.x + 16, output.y + 26), theme.secondary), 0.05) << "its accent bar";
}

TEST_F(RackPictures, MidDragWithTheMarkerAndTheLabel) {
    editor.choice("scroll.rack") = 1108;
    editor.relayout();
    editor.finish_page_motion();
    test::Pointer pointer{editor, {}};
    Rect const flanger = test::rect_of(editor, "module.3");
    Rect const phaser = test::rect_of(editor, "module.7");
    Rect const delay = test::rect_of(editor, "module.8");
    pointer.press(flanger.x + 100, flanger.y + 20);
    double const x = phaser.x + phaser.w - 10;
    double const y = phaser.y + 30;
    pointer.drag(x, y);
    ASSERT_TRUE(test::rack_column(editor).overlaying());
    Picture picture;
    draw(editor, *skin, picture, "mid-drag");
    // The marker stands 7 left of the DELAY card, the module's place after the move.
    EXPECT_LT(distance(picture.at(delay.x - 7, delay.y + 60), theme.primary), 0.05) << "the drop marker";
    double const lx = std::floor(x + 14);
    double const ly = std::floor(y - 12);
    bool text_in_label = false;
    for (double py = ly + 6; py < ly + 20; py += 1)
        for (double px = lx + 60; px < lx + 120; px += 1)
            if (distance(picture.at(px, py), theme.text) < 0.3) text_in_label = true;
    EXPECT_TRUE(text_in_label) << "FLANGER on the label";
    pointer.release(x, y);
}

TEST_F(RackPictures, EveryCardWithItsControlsStepByStepToTheEnd) {
    RackColumn& column = test::rack_column(editor);
    Rect const view = column.rect;
    // A step short enough that the tallest card (400) is seen whole in one of the pictures.
    double const step = std::floor((view.h - 16.0 - 410.0) / 4.0) * 4.0;
    ASSERT_GT(step, 0.0);
    std::set<int> seen;
    int shot = 0;
    for (double offset = 0.0;; offset += step) {
        column.scroll_to(offset);
        Picture picture;
        draw(editor, *skin, picture, "cards-" + std::to_string(shot++));
        for (ModuleCard* card : column.cards) {
            Rect const r = card->rect;
            if (r.y < view.y || r.y + r.h > view.y + view.h) continue;
            seen.insert(card->id);
            SCOPED_TRACE(card->Component::id);
            // Every control's middle differs from the card body it sits on.
            for (auto const& child : card->children) {
                if (child->id.empty() || !child->visible) continue;
                // A graph may show its dark ground at its middle.
                if (child->id.ends_with(".graph") || child->id.ends_with(".scope")) continue;
                Rect const c = child->rect;
                EXPECT_GT(distance(picture.at(c.x + c.w / 2.0, c.y + c.h / 2.0), theme.panel), 0.05)
                    << child->id;
            }
        }
        if (editor.choice("scroll.rack") >= column.max_offset()) break;
    }
    EXPECT_EQ(seen.size(), std::size_t(kModuleTypes)) << "every kind seen whole";
}

TEST_F(RackPictures, EveryCardFolded) {
    for (int id = 1; id <= kModuleTypes; ++id) editor.choice("fold." + std::to_string(id)) = 1;
    editor.relayout();
    editor.finish_page_motion();
    RackColumn& column = test::rack_column(editor);
    column.scroll_to(0);
    Picture picture;
    draw(editor, *skin, picture, "cards-folded");
    for (ModuleCard* card : column.cards) {
        SCOPED_TRACE(card->Component::id);
        EXPECT_DOUBLE_EQ(card->rect.h, 40);
        EXPECT_EQ(card->children.size(), 3u) << "only the header buttons";
        EXPECT_TRUE(card->knobs.empty());
    }
}

TEST_F(RackPictures, ABypassedSpaceUnderItsShade) {
    EditorTestAccess::patch(editor).rack.modules[3].enabled = 0; // SPACE, module 4
    RackColumn& column = test::rack_column(editor);
    Rect const before = test::rect_of(editor, "module.4");
    column.scroll_to(editor.choice("scroll.rack") + before.y - column.rect.y - 20.0);
    Rect const space = test::rect_of(editor, "module.4");
    Rect const saturator = test::rect_of(editor, "module.5");
    Picture picture;
    draw(editor, *skin, picture, "cards-bypassed");
    Color const dimmed = picture.at(space.x + 20, space.y + 120);
    Color const lit = picture.at(saturator.x + 20, saturator.y + 120);
    EXPECT_LT(distance(lit, theme.panel), 0.05);
    EXPECT_GT(distance(dimmed, theme.panel), 0.03) << "the shade darkens the body";
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, lit.r + lit.g + lit.b);
}

} // namespace
