/*
 * Checks a cursor over a byte range that reads little-endian words and flag bytes. A read moves
 * the position only when enough bytes remain; otherwise value and position stay as they were and a
 * failed flag is set, which later good reads do not clear. Peeking neither moves the cursor nor
 * sets that flag.
 */
#include "io/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace velmorant::ui::io {
namespace {

TEST(Reader, ReadsLittleEndianWordsAndAdvances) {
    // The first four bytes give 0x12345678; the last four give 0x3F800000, the IEEE bits of 1.0f.
    std::array<std::uint8_t, 8> const bytes{0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F};
    Reader reader(bytes.data(), bytes.size());
    std::int32_t i = 0;
    float f = 0;
    EXPECT_TRUE(reader.get(i));
    EXPECT_TRUE(reader.get(f));
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(reader.pos, 8u);
    EXPECT_FALSE(reader.failed);
    EXPECT_TRUE(reader.at_end());
}

TEST(Reader, NegativeWordKeepsItsSign) {
    std::array<std::uint8_t, 4> const bytes{0xFF, 0xFF, 0xFF, 0xFF};
    Reader reader(bytes.data(), bytes.size());
    std::int32_t i = 0;
    reader.get(i);
    EXPECT_EQ(i, -1);
}

TEST(Reader, ShortReadFailsWithoutTouchingValueOrPosition) {
    std::array<std::uint8_t, 3> const bytes{1, 2, 3};
    Reader reader(bytes.data(), bytes.size());
    std::int32_t i = 77;
    float f = 2.5f;
    EXPECT_FALSE(reader.get(i));
    EXPECT_FALSE(reader.get(f));
    EXPECT_EQ(i, 77);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(reader.pos, 0u);
    EXPECT_TRUE(reader.failed);
}

TEST(Reader, FailedFlagIsStickyButLaterReadsStillRun) {
    std::array<std::uint8_t, 1> const bytes{9};
    Reader reader(bytes.data(), bytes.size());
    std::int32_t i = 0;
    std::uint8_t flag = 0;
    EXPECT_FALSE(reader.get(i));
    // One byte is too short for a word but enough for a flag, and 9 reads as 1.
    EXPECT_TRUE(reader.get(flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(reader.pos, 1u);
    EXPECT_TRUE(reader.failed);
}

TEST(Reader, FlagBytesReadAsZeroOrOne) {
    std::array<std::uint8_t, 3> const bytes{0, 1, 0xC4};
    Reader reader(bytes.data(), bytes.size());
    std::array<std::uint8_t, 3> flags{7, 7, 7};
    for (auto& flag : flags) reader.get(flag);
    EXPECT_EQ(flags, (std::array<std::uint8_t, 3>{0, 1, 1}));
    EXPECT_FALSE(reader.failed);
}

TEST(Reader, PeekLooksAheadWithoutMoving) {
    // Lowest byte first, 31 44 4F 4D becomes 0x4D4F4431. After the skip two bytes are left, too
    // few for a word, so peek() returns 0.
    std::array<std::uint8_t, 6> const bytes{0x31, 0x44, 0x4F, 0x4D, 0xAA, 0xBB};
    Reader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.peek(), 0x4D4F4431);
    EXPECT_EQ(reader.pos, 0u);
    reader.skip(4);
    EXPECT_EQ(reader.peek(), 0) << "fewer than 4 bytes left";
    EXPECT_FALSE(reader.failed);
    EXPECT_EQ(reader.pos, 4u);
}

TEST(Reader, SkipPastTheEndFails) {
    std::array<std::uint8_t, 4> const bytes{};
    Reader reader(bytes.data(), bytes.size());
    // A skip may land exactly on the end; the next one fails and leaves pos at 4.
    EXPECT_TRUE(reader.skip(4));
    EXPECT_FALSE(reader.skip(1));
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(reader.pos, 4u);
}

TEST(Reader, EmptyRangeReadsNothing) {
    Reader reader(nullptr, 0);
    std::uint8_t flag = 5;
    EXPECT_FALSE(reader.get(flag));
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(reader.remaining(), 0u);
}

} // namespace
} // namespace velmorant::ui::io
