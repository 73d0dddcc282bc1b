/*
 * Exercises software image routines on 32-bit premultiplied pixels with alpha in the top byte:
 * blending, blurring, resampling, rounded-rectangle coverage and the memory behind the pixel
 * buffer. Hand-worked vectors pin down edge cases such as clipping and clamped opacity. Reference
 * loops recompute the lane product, the span blend and the blur in a plain, slow way and demand
 * identical results. Random input comes from generators with fixed seeds, so a failing case
 * repeats on the next run. The tests share no state and can run in any order.
 */
#include "render/image.h"
#include "tests/support/mappings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

namespace velmorant::ui {
namespace {

// The cast comes before the multiplication, so the pixel count is computed in size_t and not in
// int.
Image filled(int w, int h, std::uint32_t pixel) {
    return {w, h, ImagePixels(std::size_t(w) * h, pixel)};
}

// A valid premultiplied random image: every colour channel at most its alpha.
Image random_image(int w, int h, std::mt19937& rng) {
    Image image = filled(w, h, 0);
    for (auto& p : image.pixels) {
        const std::uint32_t a = rng() & 0xFF;
        p = a << 24;
        // The modulus a + 1 keeps a channel within 0..a: for a = 128 the remainder is 0..128. With
        // a = 0 the colour stays 0 and no random number is drawn.
        for (int c = 0; c < 24; c += 8) p |= (a ? rng() % (a + 1) : 0) << c;
    }
    return image;
}

TEST(ImageOps, VectorsOfEveryRoutine) {
    // Alpha is 0.5 * 255 = 127.5, rounded to 0x80; green is 0.5 * 0.5 * 255 = 63.75, rounded to
    // 0x40.
    EXPECT_EQ(premultiplied({1, 0.5, 0, 1}, 0.5), 0x80804000u);
    EXPECT_EQ(premultiplied({0.3, 0.7, 0.2, 1}, 0), 0u);
    EXPECT_EQ(premultiplied({1, 1, 1, 1}, -1), 0u);
    // The product of colour alpha and opacity is what gets limited: 0.5 * 4 = 2 becomes 1.
    // Limiting the opacity to 1 first would give alpha 0x80 instead.
    EXPECT_EQ(premultiplied({1, 0, 0, 0.5}, 4), 0xFFFF0000u);
    EXPECT_EQ(premultiplied({0, 0, 1, 1}, 1), 0xFF0000FFu);

    // Half red over blue works out as follows: source alpha 0x80 keeps 255 - 128 = 127 of the
    // destination, so blue ends at 0x7F, red at 0x80 and alpha at 128 + 127 = 255. An opaque
    // source at opacity 0.5 has to arrive at the same pixel.
    const struct {
        const char* name;
        std::uint32_t src;
        int x, y;
        double alpha;
        std::uint32_t expected; // at dst (1, 1), which starts opaque blue
    } composites[] = {
        {"outside", 0xFFFF0000u, 5, 5, 1.0, 0xFF0000FFu},
        {"outside left", 0xFFFF0000u, -3, 1, 1.0, 0xFF0000FFu},
        {"alpha 0", 0xFFFF0000u, 1, 1, 0.0, 0xFF0000FFu},
        {"alpha below 0", 0xFFFF0000u, 1, 1, -1.0, 0xFF0000FFu},
        {"opaque replaces", 0xFF102030u, 1, 1, 1.0, 0xFF102030u},
        {"alpha above 1 is 1", 0xFF102030u, 1, 1, 7.0, 0xFF102030u},
        {"half red over blue", 0x80800000u, 1, 1, 1.0, 0xFF80007Fu},
        {"opaque at half", 0xFFFF0000u, 1, 1, 0.5, 0xFF80007Fu},
        {"transparent source", 0x00000000u, 1, 1, 1.0, 0xFF0000FFu},
        {"clipped at the edge", 0xFF102030u, 0, 0, 1.0, 0xFF102030u},
    };
    for (const auto& c : composites) {
        Image dst = filled(3, 3, 0xFF0000FFu);
        composite(dst, filled(2, 2, c.src), c.x, c.y, c.alpha);
        EXPECT_EQ(dst.pixels[4], c.expected) << c.name;
    }
    // The 2x2 source placed at (2, 2) overlaps the 3x3 image in its last pixel alone, index 8; the
    // other eight must stay blue.
    Image corner = filled(3, 3, 0xFF0000FFu);
    composite(corner, filled(2, 2, 0xFFFFFFFFu), 2, 2, 1.0);
    EXPECT_EQ(corner.pixels[8], 0xFFFFFFFFu);
    EXPECT_EQ(std::count(corner.pixels.begin(), corner.pixels.end(), 0xFF0000FFu), 8);

    // With edges clamped, each window over a single pixel or a uniform image averages equal
    // values, so the bytes must come back exactly, without rounding drift over the repeated
    // passes.
    Image one = filled(1, 1, 0x80402010u);
    blur(one, 1);
    EXPECT_EQ(one.pixels[0], 0x80402010u);
    Image uniform = filled(9, 5, 0xC0806040u);
    blur(uniform, 3);
    EXPECT_EQ(uniform.pixels, filled(9, 5, 0xC0806040u).pixels);
    std::mt19937 rng(7);
    Image untouched = random_image(4, 4, rng);
    const Image before = untouched;
    blur(untouched, 0);
    EXPECT_EQ(untouched.pixels, before.pixels);

    Image wide = filled(10, 3, 0);
    // The multiplier runs from 0 * 2 + 8 - 7 = 1 to 2 * 2 + 9 - 7 = 6, which gives alphas 6 to 36
    // in steps of 6. The colour bytes stay 0, so the pixels are valid premultiplied values.
    for (int y = 0; y < 3; ++y)
        for (int x = 8; x < 10; ++x) wide.pixels[y * 10 + x] = 0x06000000u * std::uint32_t(y * 2 + x - 7);
    // Partial blocks count as whole output pixels: 10 columns by 4 give 3, and 3 rows give 1. The
    // last block holds just 2x3 source pixels, and its average divides by those 6, not by 16.
    const Image small = downsample(wide, 4);
    EXPECT_EQ(small.width, 3);
    EXPECT_EQ(small.height, 1);
    // Alphas 6, 12 / 18, 24 / 30, 36 over 6 pixels: (126 + 3) / 6 = 21.
    EXPECT_EQ(small.pixels[2], 21u << 24);
    EXPECT_EQ(small.pixels[0], 0u);
    const Image big_factor = downsample(wide, 100);
    EXPECT_EQ(big_factor.width, 1);
    EXPECT_EQ(big_factor.height, 1);

    const Image dot = upsample(filled(1, 1, 0x80402010u), 5, 3);
    EXPECT_EQ(dot.width, 5);
    EXPECT_EQ(dot.height, 3);
    EXPECT_EQ(dot.pixels, filled(5, 3, 0x80402010u).pixels);
    const Image quad{2, 2, {0xFF000000u, 0xFFFFFFFFu, 0x80808080u, 0x00000000u}};
    EXPECT_EQ(upsample(quad, 2, 2).pixels, quad.pixels);
    const Image doubled = upsample(quad, 4, 4);
    EXPECT_EQ(doubled.pixels[0], 0xFF000000u); // the corners clamp to the source corners
    EXPECT_EQ(doubled.pixels[15], 0u);

    // px and py are pixel indices, so the sample point lies half a unit further: pixel 9.5 is
    // sampled at 10, right on the edge, and gets 0.5. Coverage falls from 1 to 0 between half a
    // pixel inside the outline and half a pixel outside.
    const struct {
        double px, py;
        double expected;
    } coverage[] = {
        {4.5, 4.5, 1.0}, // centre
        {10, 4.5, 0.0},  // pixel centre 0.5 outside the right edge
        {-1, 4.5, 0.0},  // ... the left edge
        {9.5, 4.5, 0.5}, // centre on the outline
        {0, 0, 1.0},     // corner pixel of a sharp square
    };
    for (const auto& c : coverage)
        EXPECT_NEAR(round_rect_coverage(c.px, c.py, 0, 0, 10, 10, 0), c.expected, 1e-12)
            << c.px << ", " << c.py;
    // A radius beyond half the size makes a circle: its corner pixel lies outside.
    EXPECT_EQ(round_rect_coverage(0, 0, 0, 0, 10, 10, 50), 0.0);
    // The radius is cut to 5. The sample point (5, 0.5) is 4.5 from the centre, half a pixel
    // inside the circle, hence full coverage.
    EXPECT_EQ(round_rect_coverage(4.5, 0, 0, 0, 10, 10, 50), 1.0);
}

// Positions at the ends of int: a source entirely outside changes nothing, and one that reaches in
// from far away covers exactly the pixels it overlaps. A write outside the image is what the
// sanitizer build reports.
TEST(ImageOps, CompositeAtExtremePositions) {
    // At these positions, adding the source size to kMax or negating kMin would overflow int, so
    // clipping has to avoid such arithmetic.
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    const struct {
        const char* name;
        int x, y;
        int covered; // destination pixels the source covers
    } cases[] = {
        {"x at the lowest int", kMin, 0, 0},       {"x one above the lowest", kMin + 1, 0, 0},
        {"y at the lowest int", 0, kMin, 0},       {"both at the lowest", kMin, kMin, 0},
        {"x at the highest int", kMax, 0, 0},      {"y at the highest int", 0, kMax, 0},
        {"both at the highest", kMax, kMax, 0},    {"lowest x, highest y", kMin, kMax, 0},
        {"just past the left", -4, 0, 0},          {"just past the bottom", 0, 3, 0},
        {"one column in from the left", -3, 0, 3}, {"the last pixel", 3, 2, 1},
    };
    for (double alpha : {1.0, 0.5})
        for (const auto& c : cases) {
            // Counting the pixels that are no longer blue gives the covered area. This works at
            // both opacities, because red at half over blue also differs from plain blue. For x =
            // -3 the 4-wide source reaches column 0 in 3 rows.
            constexpr std::uint32_t kBlue = 0xFF0000FFu;
            Image dst = filled(4, 3, kBlue);
            composite(dst, filled(4, 4, 0xFFFF0000u), c.x, c.y, alpha);
            EXPECT_EQ(12 - std::count(dst.pixels.begin(), dst.pixels.end(), kBlue), c.covered)
                << c.name << " at " << alpha;
        }
}

TEST(ImageOps, TwoLaneProductEqualsPerChannel) {
    for (std::uint32_t v = 0; v < 256; ++v)
        for (std::uint32_t k = 0; k < 256; ++k) {
            const std::uint32_t expected = mul_div255(v, k);
            ASSERT_EQ(expected, (v * k + 127) / 255) << v << " * " << k; // rounded division
            // The two lanes hold different values, as v and 255 - v cannot be equal. Swapped
            // lanes, or a carry from the low half into the high one, would therefore show up
            // somewhere among the 65536 pairs.
            const std::uint32_t other = 255 - v;
            const std::uint32_t lanes = mul_div255_lanes(v << 16 | other, k);
            ASSERT_EQ(lanes >> 16, expected) << v << " * " << k;
            ASSERT_EQ(lanes & 0xFFFF, mul_div255(other, k)) << other << " * " << k;
        }
}

TEST(ImageOps, OverSpanEqualsThePerChannelFormula) {
    // Runs of transparent, opaque and translucent pixels, at every length and offset around the
    // four-pixel blocks.
    std::mt19937 rng(31);
    // 67 is the largest offset plus the largest count, 3 + 64, so the longest span ends exactly at
    // the last element.
    std::vector<std::uint32_t> src(67), dst(67);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Runs of five give a pattern of period 15, which shares no factor with four, so the
        // changes of kind fall at varying places within the blocks.
        const int kind = int(i / 5) % 3;
        const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
        std::uint32_t p = a << 24;
        for (int c = 0; c < 24; c += 8) p |= (a ? rng() % (a + 1) : 0) << c;
        src[i] = p;
        dst[i] = rng() | 0xFF000000u;
        // Every seventh destination is translucent, so the resulting alpha is put to the test too;
        // over an opaque destination it would come out as 255 each time.
        if (i % 7 == 0) dst[i] = 0x80402010u;
    }
    for (int offset : {0, 1, 3}) {
        for (int count : {0, 1, 2, 3, 4, 5, 8, 17, 64}) {
            std::vector<std::uint32_t> got = dst;
            over_span(got.data() + offset, src.data() + offset, count);
            // The loop visits the whole buffer, not just the span, so a write before the offset or
            // past the count fails as well.
            for (int i = 0; i < int(got.size()); ++i) {
                std::uint32_t expected = dst[i];
                if (i >= offset && i < offset + count) {
                    const std::uint32_t s = src[i], keep = 255 - (s >> 24);
                    expected = 0;
                    // The sum fits in a byte: a valid source channel is at most its alpha, and the
                    // kept part of the destination is at most 255 minus that alpha. Hence no carry
                    // reaches the next channel.
                    for (int c = 0; c < 32; c += 8)
                        expected |= (((s >> c) & 0xFF) + mul_div255((dst[i] >> c) & 0xFF, keep)) << c;
                }
                ASSERT_EQ(got[i], expected) << "pixel " << i << " of " << count << " from " << offset;
            }
        }
    }
}

// Three rounds of a clamp-to-edge box, every window summed afresh.
void brute_blur(std::vector<std::uint8_t>& bytes, int width, int height, int channels, int radius) {
    const std::uint64_t n = 2 * std::uint64_t(radius) + 1;
    // The mean is a multiplication by a truncated 2^22 / n, with half of 2^22 added for rounding.
    // For radius 1 and the values 10, 20, 40: n = 3, reciprocal 1398101, sum 70, result 23. The
    // comparison is byte for byte, so the reference has to round in this same way.
    const std::uint64_t reciprocal = 4194304 / n;
    auto mean = [&](std::uint64_t sum) { return std::uint8_t((sum * reciprocal + 2097152) >> 22); };
    std::vector<std::uint8_t> temp(bytes.size());
    auto at = [&](const std::vector<std::uint8_t>& b, int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return b[(std::size_t(y) * width + x) * channels + c];
    };
    // Each round goes across into temp and then down back into bytes, so a pass reads no value it
    // has already overwritten. Rounding to bytes after each pass is part of the expected result.
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    std::uint64_t sum = 0;
                    for (int j = -radius; j <= radius; ++j) sum += at(bytes, x + j, y, c);
                    temp[(std::size_t(y) * width + x) * channels + c] = mean(sum);
                }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    std::uint64_t sum = 0;
                    for (int j = -radius; j <= radius; ++j) sum += at(temp, x, y + j, c);
                    bytes[(std::size_t(y) * width + x) * channels + c] = mean(sum);
                }
    }
}

TEST(ImageOps, BlurEqualsBruteForceBoxes) {
    std::mt19937 rng(1227);
    for (int radius : {1, 3, 17, 60}) {
        const int w = 37, h = 23; // 60 is wider than the image
        Image image = random_image(w, h, rng);
        std::vector<std::uint8_t> expected(std::size_t(w) * h * 4);
        // Channels are blurred independently and by the same rule, so the order of the bytes
        // within a pixel does not matter to this comparison.
        std::memcpy(expected.data(), image.pixels.data(), expected.size());
        brute_blur(expected, w, h, 4, radius);
        blur(image, radius);
        EXPECT_EQ(std::memcmp(image.pixels.data(), expected.data(), expected.size()), 0)
            << "radius " << radius;

        std::vector<std::uint8_t> mask(std::size_t(w) * h);
        for (auto& m : mask) m = std::uint8_t(rng());
        std::vector<std::uint8_t> expected_mask = mask;
        brute_blur(expected_mask, w, h, 1, radius);
        blur_mask(mask, w, h, radius);
        EXPECT_EQ(mask, expected_mask) << "mask radius " << radius;
    }
}

TEST(ImageOps, BlurKeepsPremultipliedValidity) {
    std::mt19937 rng(99);
    Image image = random_image(64, 40, rng);
    blur(image, 5);
    // Each channel gets the same weights and rounding, so a colour that starts at or below its
    // alpha must end there. Blending relies on this to keep its sums within a byte.
    for (std::uint32_t p : image.pixels) {
        const std::uint32_t a = p >> 24;
        ASSERT_LE((p >> 16) & 0xFF, a);
        ASSERT_LE((p >> 8) & 0xFF, a);
        ASSERT_LE(p & 0xFF, a);
    }
}

} // namespace
// A window-sized buffer has a mapping of its own, gone when the buffer is freed, so the memory goes
// back to the system; small ones stay on the heap. Pixels start zeroed either way.
TEST(ImagePixels, LargeBuffersAreMappedAloneAndUnmappedWhenFreed) {
    // The threshold is in bytes and the constructor takes pixels, so it is divided by the pixel
    // size; the factor 4 puts the buffer well above it.
    const std::size_t large = kMappedPixelBytes / sizeof(std::uint32_t) * 4;
    const void* address = nullptr;
    {
        ImagePixels pixels(large);
        address = pixels.data();
        EXPECT_TRUE(test::mapping_holds(address));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address) % std::uintptr_t(sysconf(_SC_PAGESIZE)), 0u);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<std::ptrdiff_t>(large));
        // Writing the last pixel shows that the mapping reaches the far end of the buffer and is
        // writable there.
        pixels.back() = 0xFFFFFFFFu;
    }
    EXPECT_FALSE(test::mapping_holds(address)) << "freed pixels stayed mapped";
    ImagePixels small(64, 7u);
    EXPECT_EQ(small[63], 7u);
}

} // namespace velmorant::ui
