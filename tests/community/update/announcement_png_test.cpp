/*
 * Tests the decoder for announcement pictures with PNG files made in memory, some whole and some
 * damaged. Good pictures must come out with their size and pixels; bad ones must be refused
 * without touching the caller's image. The last test drives read_png_bytes, the stream callback
 * for cairo, directly.
 */
#include "community/update/announcement_png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/community/update/site_fixture.h"

namespace velmorant::ui {
namespace {

using test::make_png;

// The PNG signature and an IHDR chunk declaring width × height, and nothing after it: 24 bytes.
std::string bare_header(std::uint32_t width, std::uint32_t height) {
    // The length 16 is needed because the literal contains NUL bytes: 8 of signature, 4 of chunk
    // length (13) and 4 of chunk type.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the high byte first, so a width of 2 becomes 00 00 00 02.
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((side >> shift) & 0xFF);
    return bytes;
}

TEST(AnnouncementPng, PicturesUpTo1024PixelsEachWayDecode) {
    struct Case {
        int width, height;
        bool ok;
    };
    for (const Case& c : {Case{1, 1, true}, Case{1024, 3, true}, Case{3, 1024, true}, Case{1025, 10, false},
                          Case{10, 1025, false}}) {
        // In the pixel 0x80402010 no colour exceeds the alpha 0x80, as premultiplied form
        // requires. PNG stores colours unmultiplied, so 0x40 is saved as about 0x80 and must be
        // multiplied back on decoding.
        const std::string png = make_png(c.width, c.height, CAIRO_FORMAT_ARGB32, 0x80402010);
        Image image;
        ASSERT_EQ(decode_announcement_png(png, &image), c.ok) << c.width << " x " << c.height;
        if (!c.ok) continue;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels, ImagePixels(std::size_t(c.width) * c.height, 0x80402010))
            << "premultiplied pixels come out as they went in";
    }
}

TEST(AnnouncementPng, PicturesWithoutAlphaComeOutOpaque) {
    const std::string png = make_png(5, 4, CAIRO_FORMAT_RGB24, 0x00336699);
    Image image;
    ASSERT_TRUE(decode_announcement_png(png, &image));
    // The top byte went in as 00 and must come out as FF, or the picture would be drawn as
    // transparent.
    EXPECT_EQ(image.pixels, ImagePixels(20, 0xFF336699));
}

TEST(AnnouncementPng, BadHeadersAndSizesAreRefusedAndLeaveTheImageAlone) {
    const std::string good = make_png(2, 2, CAIRO_FORMAT_ARGB32, 0xFFFFFFFF);
    std::string wrong_signature = good;
    wrong_signature[1] = 'Q';
    std::string wrong_chunk = good;
    // Byte 12 is the 'I' of IHDR, after 8 bytes of signature and 4 of length.
    wrong_chunk[12] = 'i';
    std::string padded = good;
    padded.resize(kPngMaxBytes + 1, '\0');
    // The padded file is a good picture followed by zeros, one byte over the limit, so its size
    // alone is wrong. The width 0x80000001 would turn negative in a signed int. The last entry has
    // an intact header but lacks the 12-byte end chunk and the 8 bytes before it.
    const std::string cases[] = {
        "",
        bare_header(2, 2),
        bare_header(2, 2).substr(0, 23),
        bare_header(0, 2),
        bare_header(2, 0),
        bare_header(0x80000001u, 2),
        wrong_signature,
        wrong_chunk,
        padded,
        good.substr(0, good.size() - 20),
    };
    for (const std::string& bytes : cases) {
        Image image;
        // Recognisable old contents, so that a partial write by a failed decode would show.
        image.width = 1;
        image.height = 1;
        image.pixels = {0x12345678};
        EXPECT_FALSE(decode_announcement_png(bytes, &image)) << bytes.size() << " bytes";
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.pixels, ImagePixels{0x12345678});
    }
    EXPECT_FALSE(decode_announcement_png(good, nullptr));
}

TEST(AnnouncementPng, TheReaderNeverReadsPastTheEnd) {
    const std::string bytes = "abcdef";
    PngBytes source{&bytes, 0};
    unsigned char out[8] = {};
    EXPECT_EQ(read_png_bytes(&source, out, 4), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "abcd");
    // Two bytes remain and three are asked for: the read fails as a whole and the position stays
    // at 4, so the next read can still take both.
    EXPECT_EQ(read_png_bytes(&source, out, 3), CAIRO_STATUS_READ_ERROR);
    EXPECT_EQ(source.position, 4u);
    EXPECT_EQ(read_png_bytes(&source, out, 2), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(read_png_bytes(&source, out, 1), CAIRO_STATUS_READ_ERROR);
}

} // namespace
} // namespace velmorant::ui
