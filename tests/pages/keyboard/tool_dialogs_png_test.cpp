// Writes png/tool-dialog-<dialog>-<theme>.png into the build folder: the master pitch settings of
// the three algorithms, the tools dialog and the envelope freezer with a pending key, each over the
// editor's real page in the dark and the light theme. Probes check the dimmed page around the
// settings card, the card's fill and outline, the tools dialog's opaque base, and the freezer's
// status well with its assignment line in the accent colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/live_state.h"
#include "pages/keyboard/master_pitch_dialog.h"
#include "pages/keyboard/piano.h"
#include "pages/keyboard/tool_dialogs.h"
#include "pages/keyboard/tools_dialog.h"
#include "render/skin.h"
#include "render/sprite_bakers.h"
#include "tests/pages/keyboard/tool_rig.h"
#include "tests/pages/page_picture.h"

namespace velmorant::ui {
namespace {

using test::distance;
using test::Picture;
using test::ToolRig;

constexpr double kClose = 0.06; // channel-sum distance of a colour drawn as given
constexpr Color kFreezeMarker{66 / 255.0, 185 / 255.0, 1.0, 1.0};

// A flat skin with the two tool icons, which the tools dialog's buttons draw.
std::shared_ptr<Skin> skin_for(ThemeSpec const& spec) {
    std::shared_ptr<Skin> skin = flat_skin(spec, 100, test::kPictureWindow);
    SpriteBaker baker{&skin->theme, 1.0, skin.get(), nullptr};
    bake_tool_icons(baker);
    return skin;
}

Color scaled(Color c, double k) {
    return {c.r * k, c.g * k, c.b * k, 1.0};
}

Color card_colour(Theme const& t) {
    return mix(t.panel, t.text, 0.06);
}

TEST(ToolDialogPictures, MasterPitchSettingsDimThePageAroundTheirCard) {
    struct Case {
        int algorithm;
        char const* file;
    };
    for (test::Look const& look : test::looks())
        for (Case const& c : {Case{0, "granular"}, Case{1, "vocoder"}, Case{2, "signalsmith"}}) {
            SCOPED_TRACE(std::string(c.file) + " " + look.name);
            std::shared_ptr<Skin> const skin = skin_for(look.spec);
            Theme const& t = skin->theme;
            ToolRig rig;
            rig.live->pitch_algorithm = c.algorithm;
            rig.e().set_master_pitch_setting(kGrainMs, 25);
            Picture page;
            test::draw_editor(rig.e(), *skin, page);
            rig.e().open_pitch_settings();
            rig.settle();
            auto const* dialog = dynamic_cast<MasterPitchDialog const*>(rig.e().dialog());
            ASSERT_NE(dialog, nullptr);
            Picture picture;
            test::draw_editor(rig.e(), *skin, picture);
            test::write_png(picture, std::string("tool-dialog-pitch-") + c.file + "-" + look.name + ".png");

            Rect const& p = dialog->panel;
            for (auto [x, y] :
                 {std::pair{60.0, 60.0}, std::pair{p.x - 30, p.y + 100}, std::pair{1100.0, 700.0}})
                EXPECT_LT(distance(picture.at(x, y), scaled(page.at(x, y), 0.42)), kClose)
                    << "the page dimmed at " << x << "," << y;
            Color const inside = picture.at(p.x + 8, p.y + p.h - 12);
            EXPECT_LT(distance(inside, card_colour(t)), kClose) << "the card";
            Color const edge = picture.at(p.x + p.w / 2, p.y);
            EXPECT_GT(distance(edge, inside), 0.03) << "the outline";
            EXPECT_GT(distance(edge, picture.at(p.x + p.w / 2, p.y - 3)), 0.03) << "the outline";
            EXPECT_TRUE(picture.holds({p.x + 22, p.y + 42, 110, 11}, t.primary, 0.35))
                << "the algorithm's name";
            EXPECT_TRUE(picture.holds({p.x + 22, p.y + 18, 60, 14}, t.text, 0.35)) << "the title";
            // The title keeps clear of the outline even on the narrow card.
            EXPECT_FALSE(picture.holds({p.x + p.w - 12, p.y + 16, 10, 18}, t.text, 0.6))
                << "the title runs onto the card's right edge";
        }
}

TEST(ToolDialogPictures, TheToolsDialogReplacesThePage) {
    for (test::Look const& look : test::looks()) {
        SCOPED_TRACE(look.name);
        std::shared_ptr<Skin> const skin = skin_for(look.spec);
        Theme const& t = skin->theme;
        ToolRig rig;
        rig.e().open_velm_tools();
        rig.settle();
        Picture picture;
        test::draw_editor(rig.e(), *skin, picture);
        test::write_png(picture, std::string("tool-dialog-tools-") + look.name + ".png");
        for (auto [x, y] : {std::pair{800.0, 500.0}, std::pair{20.0, 780.0}, std::pair{1190.0, 400.0}})
            EXPECT_LT(distance(picture.at(x, y), t.background), kClose) << x << "," << y;
        EXPECT_TRUE(picture.holds({48, 35, 140, 22}, t.text, 0.35)) << "the title";
        // Each button draws its description below its centre, over its body.
        EXPECT_TRUE(picture.holds({88, 250, 160, 14}, t.text_dim, 0.35));
        EXPECT_TRUE(picture.holds({344, 250, 160, 14}, t.text_dim, 0.35));
    }
}

TEST(ToolDialogPictures, TheFreezerShowsItsPendingAssignmentInTheWell) {
    for (test::Look const& look : test::looks()) {
        SCOPED_TRACE(look.name);
        std::shared_ptr<Skin> const skin = skin_for(look.spec);
        Theme const& t = skin->theme;
        ToolRig rig;
        rig.e().open_velm_tools();
        rig.settle();
        rig.click("velm.tools.freezer");
        rig.tick();
        rig.settle();
        auto const* dialog = dynamic_cast<FreezeWizardDialog const*>(rig.e().dialog());
        ASSERT_NE(dialog, nullptr);
        Rect const& p = dialog->panel;
        Rect const well{p.x + 18, p.y + 158, p.w - 36, 30};

        Picture empty;
        test::draw_editor(rig.e(), *skin, empty);
        EXPECT_FALSE(empty.holds({well.x + 10, well.y + 10, 300, 12}, t.primary, 0.2)) << "no assignment yet";

        rig.e().set_freezer_beat(2.5);
        rig.live->freezer_choice = pack_freezer_choice(2.5f, 60 + 1); // as the engine records a played key
        rig.live->keys_down[60] = 1;
        rig.live->freezer_rejected_key = 86;
        rig.settle(); // the slider eases to the beat
        Picture picture;
        test::draw_editor(rig.e(), *skin, picture);
        test::write_png(picture, std::string("tool-dialog-freezer-") + look.name + ".png");

        EXPECT_LT(distance(picture.at(well.x + well.w - 20, well.y + 4), t.well), kClose)
            << "the status well";
        EXPECT_TRUE(picture.holds({well.x + 10, well.y + 10, 300, 12}, t.primary, 0.35)) << "the assignment";
        EXPECT_LT(distance(picture.at(p.x + p.w - 240, p.y + 20), card_colour(t)), kClose) << "the card";
        // The dialog's own keyboard shows the held key and marks it as the one to assign.
        auto const* piano = dynamic_cast<Piano const*>(dialog->find("velm.freezer.piano"));
        ASSERT_NE(piano, nullptr);
        Rect const key = piano->key_rect(60);
        EXPECT_LT(distance(picture.at(key.x + key.w / 2, key.y + key.h / 2), t.primary), kClose) << "held";
        EXPECT_TRUE(picture.holds({key.x + 2, key.y + key.h - 4, key.w - 4, 4}, kFreezeMarker, 0.1))
            << "marked";
        EXPECT_TRUE(picture.holds({p.x + 210, p.y + 78, 150, 12}, t.text_dim, 0.35)) << "the refusal line";
    }
}

} // namespace
} // namespace velmorant::ui
