// Colour helpers the render tests share: reading a colour from hex text and comparing two colours
// bit for bit, where a rounding difference must count as a fault.
#pragma once

#include "render/color.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmorant::test {

inline const ui::Color kBlack{0, 0, 0, 1};
inline const ui::Color kWhite{1, 1, 1, 1};

inline ui::Color hex(const char* text) {
    ui::Color c;
    EXPECT_TRUE(ui::parse_hex(text, &c)) << text;
    return c;
}

inline bool same_bits(const ui::Color& x, const ui::Color& y) {
    return std::memcmp(&x, &y, sizeof(ui::Color)) == 0;
}

} // namespace velmorant::test
