// Raster images in premultiplied ARGB, cairo's ARGB32 word layout: the picture type the editor draws
// and the update check fills from PNG files.
#pragma once

#include <cstdint>
#include <vector>

namespace velmorant::ui {

// width × height words, row-major, no row padding: alpha in bits 24..31, then red, green, blue.
// Every colour channel is at most the alpha. No pixels means empty, and drawing skips it.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
};

} // namespace velmorant::ui
