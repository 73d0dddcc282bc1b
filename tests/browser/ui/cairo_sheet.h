// What the browser's cairo contact sheets share: a light theme to set beside the dark default, an
// owned ARGB32 surface, straight pixel colours for probes and a painter that clips as the editor's
// frame does.
#pragma once

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/skin_sheet.h"
#include "widgets/component.h"
#include "widgets/painter.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace velmorant::test {

// The first built-in light theme, or a plain light background when there is none.
inline ui::ThemeSpec light_spec() {
    for (int i = 0; i < ui::kBuiltinThemeCount; ++i)
        if (ui::derive_theme(ui::builtin_themes()[i].spec).light) return ui::builtin_themes()[i].spec;
    ui::ThemeSpec spec;
    spec.background = {0.95, 0.95, 0.97, 1};
    return spec;
}

// The straight colour of a pixel of an ARGB32 surface, in logical = device pixels.
inline ui::Color pixel(cairo_surface_t* surface, double x, double y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto value = *reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y) * stride +
                                                               static_cast<int>(x) * 4);
    const double a = ((value >> 24) & 0xff) / 255.0;
    if (a <= 0.0) return {0, 0, 0, 0};
    return {((value >> 16) & 0xff) / 255.0 / a, ((value >> 8) & 0xff) / 255.0 / a, (value & 0xff) / 255.0 / a,
            a};
}

inline double distance(const ui::Color& a, const ui::Color& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Paints as the editor's frame does: a component that clips its children (the Grid, for one) clips
// them to its Rect.
inline void paint_clipped(ui::Component& c, const ui::Painter& painter) {
    if (!c.visible) return;
    c.paint(painter);
    if (c.clips_children()) painter.renderer.push_clip(&c.rect, 1);
    for (auto& child : c.children) paint_clipped(*child, painter);
    if (c.clips_children()) painter.renderer.pop_clip();
}

// An ARGB32 image surface destroyed with its owner.
struct Surface {
    cairo_surface_t* surface;
    Surface(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    ~Surface() { cairo_surface_destroy(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

// One `w` × `h` block per theme, the dark default above a light one, stacked into the PNG `name`
// under the build folder: `draw` paints the block of a theme into its own fresh surface.
inline void write_theme_sheet(const char* name, int w, int h,
                              const std::function<void(const ui::ThemeSpec&, cairo_surface_t*)>& draw) {
    Surface out(w, 2 * h);
    cairo_t* cr = cairo_create(out.surface);
    int row = 0;
    for (const ui::ThemeSpec& spec : {ui::ThemeSpec{}, light_spec()}) {
        SCOPED_TRACE(row == 0 ? "dark" : "light");
        Surface block(w, h);
        draw(spec, block.surface);
        cairo_surface_flush(block.surface);
        cairo_set_source_surface(cr, block.surface, 0, row * h);
        cairo_paint(cr);
        ++row;
    }
    cairo_destroy(cr);
    write_sheet_png(out.surface, name);
}

} // namespace velmorant::test
