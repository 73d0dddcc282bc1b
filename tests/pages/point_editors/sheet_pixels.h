// How the graph sheet tests read the blocks they draw: a pixel of an ARGB32 surface as it is
// stored and as an opaque colour, and how far apart two colours are in their furthest channel.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/color.h"

namespace velmorant::test {

inline std::uint32_t raw_pixel(cairo_surface_t* surface, int x, int y) {
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<std::uint32_t const*>(data + y * stride + x * 4);
}

inline ui::Color pixel(cairo_surface_t* surface, int x, int y) {
    std::uint32_t const v = raw_pixel(surface, x, y);
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0};
}

inline double channel_distance(ui::Color const& a, ui::Color const& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace velmorant::test
