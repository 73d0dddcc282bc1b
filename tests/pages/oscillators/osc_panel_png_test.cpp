// Writes png/osc-panels-full.png and png/osc-panels-compact.png into the build folder: the
// showroom's four oscillators (SUB, BLEND, WAVETABLE, SAMPLER) as panels side by side at
// 1200 x 800, flat skin, dark theme. Probes find each preview's curve in its accent colour, the
// envelope captions ENV 1 to ENV 3 at full size and the veil over a switched-off oscillator.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "pages/oscillators/osc_panel.h"
#include "pages/rack/showroom_patch.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/rack/rack_fixture.h"
#include "widgets/tree_walk.h"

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
    // Whether some pixel of the area is within `tolerance` of the colour.
    bool holds(Rect const& area, Color const& colour, double tolerance) const {
        for (double y = area.y; y < area.y + area.h; y += 1)
            for (double x = area.x; x < area.x + area.w; x += 1) {
                Color const c = at(x, y);
                if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) <
                    tolerance)
                    return true;
            }
        return false;
    }
};

struct PanelPictures : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, kWindow);
    Theme const& theme = skin->theme;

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
        picture.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindow.width, kWindow.height);
        {
            CairoRenderer renderer(picture.surface, 1.0);
            editor.draw(renderer, *skin, false);
        }
        cairo_surface_flush(picture.surface);
        std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
        std::filesystem::create_directories(dir);
        EXPECT_EQ(
            cairo_surface_write_to_png(picture.surface, (dir / ("osc-panels-" + name + ".png")).c_str()),
            CAIRO_STATUS_SUCCESS);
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
