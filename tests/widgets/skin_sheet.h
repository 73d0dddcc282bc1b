// The frame the widget contact sheets share: one block per skin and theme, the flat skin (vector
// fallbacks) on the left and a skin of hand-made sprites on the right, the dark theme on top and a
// light one below, written as a PNG under the build folder for a person to look at.
#pragma once

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace velmorant::test {

// The first built-in light theme at `scale_percent`, or a plain light one if none is built in; its
// skin stays alive in `keep`.
inline const ui::Theme& light_theme(std::vector<std::shared_ptr<ui::Skin>>& keep, int scale_percent) {
    for (int i = 0; i < ui::kBuiltinThemeCount; ++i) {
        auto skin = ui::flat_skin(ui::builtin_themes()[i].spec, scale_percent, ui::Size{});
        if (skin->theme.light) {
            keep.push_back(skin);
            return skin->theme;
        }
    }
    ui::ThemeSpec spec;
    spec.background = {0.95, 0.95, 0.97, 1};
    keep.push_back(ui::flat_skin(spec, scale_percent, ui::Size{}));
    return keep.back()->theme;
}

// A 2 x 2 sheet of blocks of `block_w` x `block_h` device pixels: `draw` paints one block with its
// skin; `column` 0 is the flat skin, 1 the one `add_sprites` filled; `row` 0 is `dark`, 1 `light`.
// The caller destroys the surface.
inline cairo_surface_t*
flat_and_sprite_sheet(const ui::ThemeSpec& dark, const ui::ThemeSpec& light, int scale_percent, int block_w,
                      int block_h, const std::function<void(ui::Skin&)>& add_sprites,
                      const std::function<void(ui::Renderer&, const ui::Skin&, int row, int column)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * block_w, 2 * block_h);
    cairo_t* sheet = cairo_create(surface);
    int row = 0;
    for (const ui::ThemeSpec* spec : {&dark, &light}) {
        auto flat = ui::flat_skin(*spec, scale_percent, ui::Size{});
        auto made = ui::flat_skin(*spec, scale_percent, ui::Size{});
        add_sprites(*made);
        for (int column = 0; column < 2; ++column) {
            cairo_surface_t* block = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, block_w, block_h);
            {
                ui::CairoRenderer renderer(block, scale_percent / 100.0);
                draw(renderer, column == 0 ? *flat : *made, row, column);
            }
            cairo_surface_flush(block);
            cairo_set_source_surface(sheet, block, column * block_w, row * block_h);
            cairo_paint(sheet);
            cairo_surface_destroy(block);
        }
        ++row;
    }
    cairo_destroy(sheet);
    cairo_surface_flush(surface);
    return surface;
}

// Writes `surface` as png/`name` under the build folder.
inline void write_sheet_png(cairo_surface_t* surface, const char* name) {
    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / name).c_str()), CAIRO_STATUS_SUCCESS);
}

} // namespace velmorant::test
