// The editor window's size in device pixels with its scale, and the packed 64-bit word in which the
// host thread and the editor thread hand sizes to each other: one atomic load or exchange moves a
// whole geometry, so no reader sees the width of one with the height of another.
#pragma once

#include <cstdint>

namespace velmorant::ui {

struct Geometry {
    std::int32_t width = 0;  // device pixels
    std::int32_t height = 0; // device pixels
    std::int32_t scale = 0;  // per cent: 100, 125 or 150

    bool operator==(Geometry const&) const = default;
};

// Width in bits 32 to 63, height in bits 12 to 31, scale in bits 0 to 11; 0 means none.
constexpr std::uint64_t pack(Geometry const& g) {
    return std::uint64_t(std::uint32_t(g.width)) << 32 |
           std::uint64_t(std::uint32_t(g.height) & 0xFFFFFu) << 12 |
           std::uint64_t(std::uint32_t(g.scale) & 0xFFFu);
}

constexpr Geometry unpack(std::uint64_t word) {
    return Geometry{std::int32_t(std::uint32_t(word >> 32)), std::int32_t((word >> 12) & 0xFFFFFu),
                    std::int32_t(word & 0xFFFu)};
}

// Whether a window of `wanted` pixels may be shown on a screen of `screen_width` x `screen_height`
// pixels: a scale of 100 per cent or less always may (it is the way back from a bigger one), and so
// may any window on a screen of unknown size (0).
constexpr bool fits_screen(Geometry const& wanted, std::int32_t screen_width, std::int32_t screen_height) {
    if (wanted.scale <= 100 || screen_width <= 0 || screen_height <= 0) return true;
    return wanted.width <= screen_width && wanted.height <= screen_height;
}

} // namespace velmorant::ui
