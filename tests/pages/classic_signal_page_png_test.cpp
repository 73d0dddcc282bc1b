// Writes png/classic-*.png into the build folder at 1200 x 800 (flat skin, dark theme): the classic
// signal page with the showroom patch, with a patch holding the default rack (whose ids the page
// names), and with the settings drawer open over it. Probes check that the EQ slots, the envelope
// views, the waveshaper, the STEREO panel and the drawer are drawn where they stand.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "model/default_patch.h"
#include "pages/rack/showroom_patch.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/rack/rack_fixture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

constexpr Size kWindow{1200, 800};

struct Picture {
    cairo_surface_t* surface = nullptr;

    ~Picture() {
        if (surface) cairo_surface_destroy(surface);
    }
    Color at(double x, double y) const {
        unsigned char const* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        std::uint32_t const p = *reinterpret_cast<std::uint32_t const*>(data + int(y) * stride + int(x) * 4);
        return {((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0, 1.0};
    }
};

double distance(Color const& a, Color const& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

void draw(Editor& editor, Skin const& skin, Picture& picture, std::string const& name) {
    picture.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindow.width, kWindow.height);
    {
        CairoRenderer renderer(picture.surface, 1.0);
        editor.draw(renderer, skin, false);
    }
    cairo_surface_flush(picture.surface);
    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(picture.surface, (dir / ("classic-" + name + ".png")).c_str()),
              CAIRO_STATUS_SUCCESS);
}

struct ClassicPictures : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, kWindow);
    Theme const& theme = skin->theme;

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
