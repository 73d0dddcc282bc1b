// A sprite baker over a fresh skin of one built-in theme and scale, and the pixel reading the baker
// tests share: straight colours and alpha of a device pixel, and the box around what a sprite draws.
#pragma once

#include "render/skin.h"
#include "render/sprite_bakers.h"
#include "render/theme.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace velmorant::test {

// Built-in theme 0 is dark ("Velm Pink"), 2 light ("Ice").
inline constexpr int kDarkTheme = 0;
inline constexpr int kLightTheme = 2;

struct BakerRig {
    std::shared_ptr<ui::Skin> skin;
    ui::SpriteBaker baker;

    explicit BakerRig(int theme = kDarkTheme, int scale = 100, const ui::Skin* previous = nullptr)
        : skin(ui::flat_skin(ui::builtin_themes()[theme].spec, scale, {1200, 800})) {
        baker = {&skin->theme, scale / 100.0, skin.get(), previous};
    }

    const ui::Theme& theme() const { return skin->theme; }
    const ui::Image* sprite(const std::string& name) const {
        const auto it = skin->sprites.find(name);
        return it == skin->sprites.end() ? nullptr : &it->second;
    }
    // How many sprites carry names starting with `prefix`.
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto it = skin->sprites.lower_bound(prefix);
             it != skin->sprites.end() && it->first.starts_with(prefix); ++it)
            ++n;
        return n;
    }
};

inline int alpha_at(const ui::Image& image, int x, int y) {
    return static_cast<int>(image.pixels[static_cast<std::size_t>(y) * image.width + x] >> 24);
}

// The straight (not premultiplied) colour of a device pixel; transparent pixels read black.
inline ui::Color colour_at(const ui::Image& image, int x, int y) {
    const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
    const double a = (p >> 24) / 255.0;
    if (a <= 0.0) return {0, 0, 0, 0};
    return {((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
}

inline double colour_distance(const ui::Color& a, const ui::Color& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The rows (or columns) of a column (row) whose alpha reaches `threshold`.
inline int opaque_run_in_column(const ui::Image& image, int x, int threshold = 128) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) n += alpha_at(image, x, y) >= threshold;
    return n;
}

// The smallest box holding every pixel with alpha of at least `threshold`; {0, 0, -1, -1} for none.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
inline Box ink_box(const ui::Image& image, int threshold = 64) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (alpha_at(image, x, y) >= threshold) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Writes the image as png/<name> under the build folder.
inline void write_png(const ui::Image& image, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / name).string();
    ui::Image copy = image;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.pixels.data()),
                                            CAIRO_FORMAT_ARGB32, copy.width, copy.height, copy.width * 4);
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS) << file;
    cairo_surface_destroy(surface);
}

} // namespace velmorant::test
