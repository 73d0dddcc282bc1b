/*
 * Pins the exact values a Hash yields and the bytes its feeders put in. Literal vectors fix the
 * seed and the byte fold, and the later tests compare each feeder with the bytes or the i32 it
 * must equal. The value is a running state, so what was fed before counts too.
 */
#include "widgets/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace velmorant::ui {
namespace {

TEST(Hash, KnownVectors) {
    Hash fresh;
    EXPECT_EQ(fresh.value, 0x14650fb0739d0383ull);

    Hash raw;
    raw.bytes("abc", 3);
    EXPECT_EQ(raw.value, 0xe16801510db89efdull);

    Hash text;
    // The same three characters as above give another value, because text also feeds the length.
    text.text(std::string("abc"));
    EXPECT_EQ(text.value, 0x8b1fa7ea7de3eabeull);

    // An empty string still feeds its 8-byte length of zero.
    Hash empty;
    empty.text("");
    Hash zeros;
    for (int i = 0; i < 8; ++i) zeros.byte(0);
    EXPECT_EQ(empty.value, zeros.value);
    EXPECT_NE(empty.value, kHashSeed);
}

// Each feeder is its bytes, little-endian, through the one byte fold.
TEST(Hash, FeedersAreTheirLittleEndianBytes) {
    // The reference side: it uses byte alone, so a feeder is not checked against itself.
    const auto bytes_of = [](std::initializer_list<std::uint8_t> list) {
        Hash h;
        for (std::uint8_t b : list) h.byte(b);
        return h.value;
    };
    const auto fed = [](auto feed) {
        Hash h;
        feed(h);
        return h.value;
    };
    EXPECT_EQ(fed([](Hash& h) { h.flag(true); }), bytes_of({1}));
    EXPECT_EQ(fed([](Hash& h) { h.flag(false); }), bytes_of({0}));
    EXPECT_EQ(fed([](Hash& h) { h.i32(0x01020304); }), bytes_of({4, 3, 2, 1}));
    EXPECT_EQ(fed([](Hash& h) { h.i32(-1); }), bytes_of({255, 255, 255, 255}));
    EXPECT_EQ(fed([](Hash& h) { h.u64(0x0102030405060708ull); }), bytes_of({8, 7, 6, 5, 4, 3, 2, 1}));
    // 1.0 is 0x3ff0000000000000.
    EXPECT_EQ(fed([](Hash& h) { h.exact(1.0); }), bytes_of({0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    // Displayed values truncate toward zero at their resolution.
    EXPECT_EQ(fed([](Hash& h) { h.at(0.5, kHoverResolution); }), fed([](Hash& h) { h.i32(256); }));
    // 0.99999 * 1000 is 999.99 and becomes 999. Below, -1.9 becomes -1 and -0.9 becomes 0, where
    // rounding down would give -2 and -1.
    EXPECT_EQ(fed([](Hash& h) { h.at(0.99999, 1000); }), fed([](Hash& h) { h.i32(999); }));
    EXPECT_EQ(fed([](Hash& h) { h.at(-0.0019, 1000); }), fed([](Hash& h) { h.i32(-1); }));
    EXPECT_EQ(fed([](Hash& h) { h.at(-0.0009, 1000); }), fed([](Hash& h) { h.i32(0); }));
}

TEST(Hash, DisplayedValuesOutsideTheIntRangeStayDefined) {
    const auto at = [](double v) {
        Hash h;
        h.at(v, 4096);
        return h.value;
    };
    const auto int_of = [](std::int32_t v) {
        Hash h;
        h.i32(v);
        return h.value;
    };
    // 1e12 * 4096 is far past the 32-bit range, where a plain conversion to int is undefined in
    // C++, so the result stops at the nearest limit.
    EXPECT_EQ(at(1e12), int_of(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(at(-1e12), int_of(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(at(std::numeric_limits<double>::quiet_NaN()), int_of(0));
}

// Both sides feed the characters a, b, c; only the lengths, 2 and 1 against 1 and 2, tell them
// apart.
TEST(Hash, StringLengthSeparatesNeighbours) {
    Hash a;
    a.text("ab");
    a.text("c");
    Hash b;
    b.text("a");
    b.text("bc");
    EXPECT_NE(a.value, b.value);
}

} // namespace
} // namespace velmorant::ui
