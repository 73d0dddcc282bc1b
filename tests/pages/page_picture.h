// The steps the page picture tests share: an offscreen editor with a flat skin, an ARGB32 surface
// to draw a page into and probe pixels of, the editor's window drawn into it, and the picture
// written as png/<file> under the build folder so that a reviewer can look at what the probes saw.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "render/cairo_renderer.h"
#include "render/color.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/geometry.h"

namespace velmorant::test {

// The window size the page pictures are drawn at.
inline constexpr ui::Size kPictureWindow{1200, 800};

struct Picture {
    cairo_surface_t* surface;

    explicit Picture(ui::Size size = kPictureWindow)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width), int(size.height))) {}
    ~Picture() { cairo_surface_destroy(surface); }
    Picture(Picture const&) = delete;
    Picture& operator=(Picture const&) = delete;

    // The pixel at (x, y), opaque.
    ui::Color at(double x, double y) const {
        unsigned char const* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        std::uint32_t const p = *reinterpret_cast<std::uint32_t const*>(data + int(y) * stride + int(x) * 4);
        return {((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0, 1.0};
    }
    // Whether some pixel of the area is within `tolerance` of the colour.
    bool holds(ui::Rect const& area, ui::Color const& colour, double tolerance) const {
        for (double y = area.y; y < area.y + area.h; y += 1)
            for (double x = area.x; x < area.x + area.w; x += 1) {
                ui::Color const c = at(x, y);
                if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) <
                    tolerance)
                    return true;
            }
        return false;
    }
};

// How far apart two colours are: the sum of the channels' differences, alpha left out.
inline double distance(ui::Color const& a, ui::Color const& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The editor's whole window into the picture, at scale 1, drawn directly (no baked sprites).
inline void draw_editor(ui::Editor& editor, ui::Skin const& skin, Picture& picture) {
    {
        ui::CairoRenderer renderer(picture.surface, 1.0);
        editor.draw(renderer, skin, false);
    }
    cairo_surface_flush(picture.surface);
}

// What most page pictures start from: an offscreen editor without an engine and the flat skin in
// the dark theme at the picture window's size.
struct PictureRig {
    ui::Editor editor{ui::EditorContext{}, nullptr};
    std::shared_ptr<ui::Skin> skin = ui::flat_skin(ui::ThemeSpec{}, 100, kPictureWindow);
    ui::Theme const& theme = skin->theme;
};

// The picture as png/<file> in the build folder.
inline void write_png(Picture const& picture, std::string const& file) {
    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(picture.surface, (dir / file).c_str()), CAIRO_STATUS_SUCCESS);
}

// A light theme for the pictures: the default colours over a light background, which is what turns
// the theme light.
inline ui::ThemeSpec light_picture_spec() {
    ui::ThemeSpec spec;
    spec.background = {0.94, 0.94, 0.96, 1.0};
    return spec;
}

// The two looks a picture test draws in: the default dark theme and the light one above.
struct Look {
    char const* name;
    ui::ThemeSpec spec;
    bool light;
};

inline std::vector<Look> looks() {
    return {{"dark", ui::ThemeSpec{}, false}, {"light", light_picture_spec(), true}};
}

} // namespace velmorant::test
