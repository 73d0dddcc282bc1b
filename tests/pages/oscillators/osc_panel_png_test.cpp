// Writes png/osc-panels-full.png and png/osc-panels-compact.png into the build folder: the
// showroom's four oscillators (SUB, BLEND, WAVETABLE, SAMPLER) as panels side by side at
// 1200 x 800, flat skin, dark theme. Probes find each preview's curve in its accent colour, the
// envelope captions ENV 1 to ENV 3 at full size and the veil over a switched-off oscillator.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "pages/oscillators/osc_panel.h"
#include "pages/rack/showroom_patch.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_picture.h"
#include "tests/pages/rack/rack_fixture.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

using test::Picture;

struct PanelPictures : testing::Test, test::PictureRig {
    void SetUp() override {
        ASSERT_FALSE(theme.light);
        test::show(editor, showroom_patch());
    }

    // The four panels across the content area (12, 60, 1176, 632), `height` high, over a page that
    // keeps only its frame: header, tools button, keyboard and build stamp.
    void place_panels(bool compact, double height) {
        auto& page = editor.root()->children;
        page.resize(4);
        double const w = (1176.0 - 3 * 12.0) / 4;
        for (int slot = 0; slot < 4; ++slot) {
            auto panel = std::make_unique<OscPanel>(editor, slot, compact);
            panel->rect = {12.0 + slot * (w + 12.0), 64.0, w, height};
            panel->on_layout();
            editor.root()->children.push_back(std::move(panel));
        }
        int serial = 0;
        number_layers(*editor.root(), serial);
        editor.tick(1.0);
        editor.tick(2.0); // eased knobs and sliders reach their values
    }

    void draw(Picture& picture, std::string const& name) {
        test::draw_editor(editor, *skin, picture);
        test::write_png(picture, "osc-panels-" + name + ".png");
    }

    OscPanel& panel(int slot) { return static_cast<OscPanel&>(*editor.find("osc" + std::to_string(slot))); }
};

TEST_F(PanelPictures, FullSizeWithThePreviewsAndTheFirstThreeEnvelopes) {
    place_panels(false, 624.0);
    Picture picture;
    draw(picture, "full");
    for (int slot = 0; slot < 3; ++slot) {
        OscPanel& p = panel(slot);
        Component const* shape = p.preview ? p.preview : p.table_view;
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(picture.holds(shape->rect, accent_color(theme, p.accent), 0.12))
            << "the curve of osc" << slot;
        ASSERT_NE(p.envelope, nullptr);
        EXPECT_EQ(p.envelope->title, "ENV " + std::to_string(slot + 1));
        // Its caption, in the envelope's own colour, at the view's top left.
        Rect const caption{p.envelope->rect.x + 12, p.envelope->rect.y + 8, 40, 16};
        EXPECT_TRUE(picture.holds(caption, theme.env(slot), 0.2)) << "ENV " << slot + 1;
        Rect const bar{p.rect.x + 16, p.rect.y + 15, 4, 17};
        EXPECT_TRUE(picture.holds(bar, accent_color(theme, p.accent), 0.05)) << "the accent bar";
    }
    EXPECT_EQ(panel(3).envelope, nullptr) << "a sampler never shows one";
}

TEST_F(PanelPictures, CompactWithOneOscillatorSwitchedOff) {
    EditorTestAccess::patch(editor).oscillators[1].on = 0;
    place_panels(true, 330.0);
    Picture picture;
    draw(picture, "compact");
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(panel(slot).envelope, nullptr);
    OscPanel& off = panel(1);
    OscPanel& on = panel(0);
    // The veil darkens the BLEND panel's body; the SUB panel's body keeps the panel colour.
    Color const veiled = picture.at(off.rect.x + 8, off.rect.y + 230);
    Color const clear = picture.at(on.rect.x + 8, on.rect.y + 230);
    EXPECT_LT(veiled.r + veiled.g + veiled.b, clear.r + clear.g + clear.b - 0.02);
    EXPECT_TRUE(picture.holds(panel(2).table_view->rect, accent_color(theme, panel(2).accent), 0.12));
}

} // namespace
