// Writes png/classic-*.png into the build folder at 1200 x 800 (flat skin, dark theme): the classic
// signal page with the showroom patch, with a patch holding the default rack (whose ids the page
// names), and with the settings drawer open over it. Probes check that the EQ slots, the envelope
// views, the waveshaper, the STEREO panel and the drawer are drawn where they stand.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "model/default_patch.h"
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
    test::write_png(picture, "classic-" + name + ".png");
}

struct ClassicPictures : testing::Test, test::PictureRig {
    void show(Patch const& patch) {
        ASSERT_FALSE(theme.light);
        editor.set_classic(true);
        editor.show_page(Page::signal);
        test::show(editor, patch);
    }
    // The panels' surfaces differ from the window background where the page puts them.
    void expect_panels(Picture const& picture) {
        EXPECT_GT(distance(picture.at(30, 200), theme.background), 0.02) << "the left EQ slot";
        EXPECT_GT(distance(picture.at(470, 200), theme.background), 0.02) << "the right EQ slot";
        EXPECT_GT(distance(picture.at(30, 400), theme.background), 0.02) << "ENV 4";
        EXPECT_GT(distance(picture.at(470, 600), theme.background), 0.02) << "ENV 7";
        EXPECT_GT(distance(picture.at(895, 80), theme.background), 0.02) << "the waveshaper panel";
        EXPECT_GT(distance(picture.at(895, 280), theme.background), 0.02) << "the STEREO panel";
    }
};

TEST_F(ClassicPictures, TheShowroomPatch) {
    show(showroom_patch());
    Picture picture;
    draw(editor, *skin, picture, "signal-page");
    expect_panels(picture);
}

TEST_F(ClassicPictures, TheDefaultRack) {
    Patch patch = editor.preset();
    patch.rack = default_rack();
    show(patch);
    Picture picture;
    draw(editor, *skin, picture, "signal-page-default-rack");
    expect_panels(picture);
}

TEST_F(ClassicPictures, WithTheDrawerOpen) {
    show(showroom_patch());
    Picture closed;
    draw(editor, *skin, closed, "signal-page-before-drawer");
    editor.set_settings_open(true);
    editor.tick(editor.now() + 1.0);
    ASSERT_FALSE(editor.settings_drawer()->moving);
    Picture open;
    draw(editor, *skin, open, "signal-page-drawer");
    EXPECT_GT(distance(open.at(1000, 60), closed.at(1000, 60)), 0.02) << "the drawer covers the right side";
    EXPECT_LT(distance(open.at(400, 500), closed.at(400, 500)), 0.5) << "the page shows through the veil";
    EXPECT_GT(distance(open.at(400, 500), closed.at(400, 500)), 0.0) << "under the veil";
}

} // namespace
