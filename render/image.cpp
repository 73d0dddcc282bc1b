/*
 * Blurs, blends and resizes pixel words with integer sums, keeping doubles for opacities, colours,
 * sampling positions and coverage. Both blurs slide a running box sum along the rows into a
 * scratch buffer, then box_sum_column slides one down the columns back into the caller's buffer,
 * so the sliding step costs the same at every radius. composite clips its source once, then hands
 * each row to over_span at full opacity or scales and blends it pixel by pixel. over_span works
 * from its widest blocks down to single pixels, with one rounding throughout. Blending relies on
 * premultiplied pixels, where no colour channel exceeds alpha.
 */
#include "render/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velmorant::ui {

namespace {

// Box mean of n samples summing to `sum`, with a rounded 22-bit fixed-point reciprocal; the sum of
// at most 255·n times floor(2^22 / n) stays within 32 bits.
struct BoxMean {
    std::uint32_t reciprocal;
    std::uint32_t operator()(std::uint32_t sum) const { return (sum * reciprocal + 2097152u) >> 22; }
};

// From this radius on the reciprocal is 0 and every mean is 0; clamping there keeps the sums and the
// window arithmetic inside their integer types without changing a result.
constexpr int kWidestRadius = 1 << 21;

// The window is the centre sample plus `radius` on each side. Radius 2 gives n = 5 and the
// reciprocal 838860; five samples of 255 sum to 1275, and (1275 · 838860 + 2097152) >> 22 gives
// 255 back.
BoxMean box_mean(int radius) {
    const std::uint64_t n = 2 * static_cast<std::uint64_t>(radius) + 1;
    return {static_cast<std::uint32_t>(4194304u / n)};
}

// Clamps first, then rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
std::uint32_t byte_of(double v) {
    return static_cast<std::uint32_t>(std::trunc(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
}

// Horizontal clamp-to-edge box over each row of one-byte samples.
void box_rows(const std::uint8_t* src, std::uint8_t* dst, int width, int height, int radius) {
    const BoxMean mean = box_mean(radius);
    const int last = width - 1;
    const int inside = std::min(radius, last);
    const auto beyond = static_cast<std::uint32_t>(radius - inside);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * width;
        // The window around column 0: the first sample stands for itself and the `radius` places
        // left of it, the last for places past the right end. With width 3 and radius 5 the
        // weights are 6 + 1 + 1 + 3 = 11, which is 2 · 5 + 1.
        std::uint32_t sum = row[0] * static_cast<std::uint32_t>(radius + 1) + row[last] * beyond;
        for (int j = 1; j <= inside; ++j) sum += row[j];
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(mean(sum));
            // The mean is stored before the window moves, so these two lines prepare the sum for x
            // + 1.
            sum += row[std::min(x + radius + 1, last)];
            sum -= row[std::max(x - radius, 0)];
        }
    }
}

// The same over whole pixels, four byte channels at once. The window's entering and leaving
// columns are clamped only where they fall outside the row.
void box_pixel_rows(const std::uint32_t* src, std::uint32_t* __restrict dst, int width, int height,
                    int radius) {
    const BoxMean mean = box_mean(radius);
    const int last = width - 1;
    const int inside = std::min(radius, last);
    const auto beyond = static_cast<std::uint32_t>(radius - inside);
    auto channel = [](std::uint32_t p, int c) { return (p >> (8 * c)) & 0xFFu; };
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = src + static_cast<std::size_t>(y) * width;
        std::uint32_t* out = dst + static_cast<std::size_t>(y) * width;
        std::uint32_t s[4];
        for (int c = 0; c < 4; ++c) {
            // Each channel starts with the same edge weights as in box_rows, so every sum covers
            // exactly 2 · radius + 1 samples.
            s[c] =
                channel(row[0], c) * static_cast<std::uint32_t>(radius + 1) + channel(row[last], c) * beyond;
            for (int j = 1; j <= inside; ++j) s[c] += channel(row[j], c);
        }
        // Writes column x from the current sums, then moves them on to x + 1; columns must
        // therefore be visited once each, in rising order.
        auto step = [&](int x, std::uint32_t enter, std::uint32_t leave) {
            out[x] = mean(s[0]) | mean(s[1]) << 8 | mean(s[2]) << 16 | mean(s[3]) << 24;
            for (int c = 0; c < 4; ++c) s[c] = s[c] + channel(enter, c) - channel(leave, c);
        };
        // Columns whose window leaves from the first column, then the free middle, then those
        // whose window enters at the last column.
        const int left_end = std::min(width, radius + 1);
        int x = 0;
        for (; x < left_end; ++x) step(x, row[std::min(x + radius + 1, last)], row[0]);
        // Before this column the entering index x + radius + 1 is still inside the row, so the
        // middle loop needs no clamping. With width 10 and radius 2 the three loops cover columns
        // 0..2, 3..6 and 7..9; if radius + 1 reaches the width, the first loop does them all.
        const int right_start = std::max(x, last - radius);
        for (; x < right_start; ++x) step(x, row[x + radius + 1], row[x - radius]);
        for (; x < width; ++x) step(x, row[last], row[std::max(x - radius, 0)]);
    }
}

// One pixel of over_span, in 32-bit arithmetic.
std::uint32_t over_pixel(std::uint32_t sp, std::uint32_t dp) {
    const std::uint32_t keep = 255 - (sp >> 24);
    // A plain 32-bit add is enough because a premultiplied source channel is at most alpha and the
    // kept destination at most 255 − alpha; a larger channel would carry into its neighbour.
    // Example: 0x80800000 over 0xFF0000FF keeps 127 of the destination and gives 0xFF80007F.
    return sp +
           (mul_div255_lanes(dp & 0x00FF00FFu, keep) | mul_div255_lanes((dp >> 8) & 0x00FF00FFu, keep) << 8);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// Tells over_span that the AVX2 loop is compiled in. The target attribute lets that one function
// use AVX2 while the rest is built for the baseline, so it may only be called after the processor
// check.
#define VELMORANT_OVER_AVX2 1
// over_span's loop eight pixels at a time, for processors that have AVX2; returns how many it did.
__attribute__((target("avx2"))) int over_span_avx2(std::uint32_t* __restrict dst,
                                                   const std::uint32_t* __restrict src, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i all = _mm256_set1_epi32(-1);
    const __m256i even = _mm256_set1_epi16(0x00FF);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i by257 = _mm256_set1_epi16(257);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // movemask yields one bit per byte, and 0x88888888 keeps the bit of each pixel's top byte,
        // its alpha.
        const auto alphas =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s, all))) & 0x88888888u;
        if (alphas == 0x88888888u) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        // The whole pixel must be zero to be skipped, not just its alpha, since colour bits under
        // a zero alpha would still be added. The alpha test comes first because it is already
        // computed.
        if (alphas == 0 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // Inverting the bits gives 255 − alpha in the top byte; the shift brings it down and the
        // next line copies it to both 16-bit halves, so each channel lane has its factor.
        __m256i keep = _mm256_srli_epi32(_mm256_xor_si256(s, all), 24);
        keep = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
        // d · keep + 128 is at most 65153, so it fits an unsigned 16-bit lane. For d = 200 and
        // keep = 127 it is 25528, and 25528 · 257 >> 16 = 100, the rounded 200 · 127 / 255.
        const __m256i br = _mm256_mulhi_epu16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, even), keep), half), by257);
        const __m256i ga = _mm256_mulhi_epu16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), keep), half), by257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_add_epi8(s, _mm256_or_si256(br, _mm256_slli_epi16(ga, 8))));
    }
    // A multiple of eight; the caller carries on from here with the pixels left over.
    return i;
}
#endif

} // namespace

// Colour channels are scaled by the clamped alpha and rounded like it, so channels up to 1 never
// end above alpha. Red at alpha 0.5 and opacity 0.5 gives 0x40400000.
std::uint32_t premultiplied(const Color& color, double opacity) {
    const double a = color.a * opacity;
    if (a < 0.0) return 0;
    const double alpha = std::min(a, 1.0);
    return byte_of(alpha) << 24 | byte_of(color.r * alpha) << 16 | byte_of(color.g * alpha) << 8 |
           byte_of(color.b * alpha);
}

// `i` is the number of pixels done and passes from one loop to the next, each taking over where
// the wider one stopped. The two ranges must not overlap, and a count of zero or less touches
// nothing.
void over_span(std::uint32_t* __restrict dst, const std::uint32_t* __restrict src, int count) {
    // Every channel becomes s + d·(255 − alpha(s)) / 255, rounded; an opaque source keeps none of the
    // destination and a transparent one all of it, exactly. Four pixels at a time: runs that are all
    // transparent or all opaque (most of a sprite) are skipped or copied, the rest blended in 16-bit
    // lanes, which every SIMD unit multiplies natively. The sum wraps per byte, as the lanes do.
    int i = 0;
#if defined(VELMORANT_OVER_AVX2)
    // The processor is asked once, on the first call, and the answer kept.
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) i = over_span_avx2(dst, src, count);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i even = _mm_set1_epi16(0x00FF);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    // After the AVX2 loop at most seven pixels remain, so this runs at most once; without AVX2 it
    // does the bulk of the span.
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const int alphas = _mm_movemask_epi8(_mm_cmpeq_epi8(s, all)) & 0x8888;
        if (alphas == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (alphas == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // 255 − alpha of each pixel, in both 16-bit halves of its 32-bit lane.
        __m128i keep = _mm_srli_epi32(_mm_xor_si128(s, all), 24);
        keep = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
        // Blue and red, then green and alpha, each in the low byte of a 16-bit lane; (t + (t >> 8)) >> 8
        // equals (t · 257) >> 16 for every t = d·keep + 128 here.
        const __m128i br =
            _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, even), keep), half), by257);
        const __m128i ga =
            _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 8), keep), half), by257);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_add_epi8(s, _mm_or_si128(br, _mm_slli_epi16(ga, 8))));
    }
#else
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
    typedef std::uint16_t Lanes __attribute__((vector_size(32)));
#if !defined(__clang__)
    // Picks byte 3 of each four-byte pixel, its alpha on a little-endian machine, once for each of
    // the pixel's four channels.
    const Lanes alpha_of = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};
#endif
    for (; i + 4 <= count; i += 4) {
        const std::uint32_t p0 = src[i], p1 = src[i + 1], p2 = src[i + 2], p3 = src[i + 3];
        // The OR is zero only if all four pixels are zero; the AND reaches 0xFF000000 only if all
        // four alphas are 255.
        if ((p0 | p1 | p2 | p3) == 0) continue;
        if ((p0 & p1 & p2 & p3) >= 0xFF000000u) {
            std::memcpy(dst + i, src + i, 16);
            continue;
        }
        Bytes sb, db;
        std::memcpy(&sb, src + i, 16);
        std::memcpy(&db, dst + i, 16);
        const Lanes s = __builtin_convertvector(sb, Lanes), d = __builtin_convertvector(db, Lanes);
#if defined(__clang__)
        const Lanes keep =
            255 - __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
#else
        const Lanes keep = 255 - __builtin_shuffle(s, alpha_of);
#endif
        // t is at most 65153 and t + (t >> 8) at most 65407, so neither overflows its 16-bit lane.
        const Lanes t = d * keep + 128;
        const Bytes out = __builtin_convertvector(s + ((t + (t >> 8)) >> 8), Bytes);
        std::memcpy(dst + i, &out, 16);
    }
#endif
    // The last pixels, up to three, that do not fill a block.
    for (; i < count; ++i) dst[i] = over_pixel(src[i], dst[i]);
}

void composite(Image& dst, const Image& src, int x, int y, double alpha) {
    if (src.empty() || dst.empty()) return;
    // Opacity becomes a whole number from 0 to 255, so 0.5 is 128 and anything that rounds to 0
    // draws nothing.
    const std::uint32_t k = alpha < 0.0   ? 0
                            : alpha > 1.0 ? 255
                                          : static_cast<std::uint32_t>(std::trunc(alpha * 255.0 + 0.5));
    if (k == 0) return;
    // In 64 bits: a position near the ends of int would overflow the subtraction, and a source
    // entirely outside must change nothing.
    const std::int64_t sx0 = x, sy0 = y;
    // The visible part in source coordinates, ends exclusive. A source 10 wide at x = −3 on a
    // target 5 wide gives columns 3 to 8, five pixels; at x = 20 both ends clamp to 0 and the next
    // test returns.
    const int row0 = static_cast<int>(std::clamp<std::int64_t>(-sy0, 0, src.height));
    const int row1 = static_cast<int>(std::clamp<std::int64_t>(dst.height - sy0, 0, src.height));
    const int col0 = static_cast<int>(std::clamp<std::int64_t>(-sx0, 0, src.width));
    const int col1 = static_cast<int>(std::clamp<std::int64_t>(dst.width - sx0, 0, src.width));
    if (row1 <= row0 || col1 <= col0) return;
    const int count = col1 - col0;
    for (int sy = row0; sy < row1; ++sy) {
        // Both from the first pixel that is written, which lies inside both images.
        const std::uint32_t* in = src.pixels.data() + static_cast<std::size_t>(sy) * src.width + col0;
        std::uint32_t* out = dst.pixels.data() + static_cast<std::size_t>(sy + sy0) * dst.width +
                             static_cast<std::size_t>(col0 + sx0);
        if (k == 255) {
            over_span(out, in, count);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            // Alpha is scaled along with the colours by the same rounding, so the pixel stays
            // premultiplied as over_pixel requires.
            const std::uint32_t s = mul_div255_lanes(in[i] & 0x00FF00FFu, k) |
                                    mul_div255_lanes((in[i] >> 8) & 0x00FF00FFu, k) << 8;
            out[i] = over_pixel(s, out[i]);
        }
    }
}

// Keeps one running sum per byte column and advances all of them a row at a time, so memory is
// read in row order. src and dst must be separate because a leaving row is read again after the
// output row at its position has been written.
void box_sum_column(const std::uint8_t* src, std::uint8_t* dst, int row_bytes, int rows, int radius) {
    if (row_bytes <= 0 || rows <= 0) return;
    radius = std::clamp(radius, 0, kWidestRadius);
    const BoxMean mean = box_mean(radius);
    const std::size_t stride = static_cast<std::size_t>(row_bytes);
    const int last = rows - 1;
    const int inside = std::min(radius, last);
    const std::uint32_t beyond = static_cast<std::uint32_t>(radius - inside);
    std::vector<std::uint32_t> sums(stride);
    std::uint32_t* sum = sums.data();
    const std::uint8_t* first = src;
    const std::uint8_t* final_row = src + last * stride;
    // Row 0 counts radius + 1 times and the last row fills what lies below the image, as box_rows
    // does sideways.
    for (std::size_t i = 0; i < stride; ++i)
        sum[i] = first[i] * static_cast<std::uint32_t>(radius + 1) + final_row[i] * beyond;
    for (int j = 1; j <= inside; ++j) {
        const std::uint8_t* row = src + j * stride;
        for (std::size_t i = 0; i < stride; ++i) sum[i] += row[i];
    }
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* out = dst + y * stride;
        const std::uint8_t* enter = src + std::min(y + radius + 1, last) * stride;
        const std::uint8_t* leave = src + std::max(y - radius, 0) * stride;
        for (std::size_t i = 0; i < stride; ++i) {
            out[i] = static_cast<std::uint8_t>(mean(sum[i]));
            sum[i] = sum[i] + enter[i] - leave[i];
        }
    }
}

void blur(Image& image, int radius) {
    if (radius <= 0 || image.empty()) return;
    // box_pixel_rows does not limit the radius itself, so it has to happen before the call.
    radius = std::min(radius, kWidestRadius);
    std::vector<std::uint32_t> scratch(image.pixels.size());
    // Repeating a box three times approximates a Gaussian and spreads a pixel up to 3 · radius
    // each way. Each round goes from image to scratch and back, so the result always ends in the
    // image.
    for (int round = 0; round < 3; ++round) {
        box_pixel_rows(image.pixels.data(), scratch.data(), image.width, image.height, radius);
        // Seen as bytes, a row has width · 4 columns, each holding a single channel, so channels
        // never mix.
        box_sum_column(reinterpret_cast<const std::uint8_t*>(scratch.data()),
                       reinterpret_cast<std::uint8_t*>(image.pixels.data()), image.width * 4, image.height,
                       radius);
    }
}

void blur_mask(std::vector<std::uint8_t>& mask, int width, int height, int radius) {
    if (radius <= 0 || mask.empty() || width <= 0 || height <= 0) return;
    // A mask too short for its stated size is left unchanged; bytes beyond width · height are not
    // blurred.
    if (mask.size() < static_cast<std::size_t>(width) * height) return;
    radius = std::min(radius, kWidestRadius);
    std::vector<std::uint8_t> scratch(mask.size());
    for (int round = 0; round < 3; ++round) {
        box_rows(mask.data(), scratch.data(), width, height, radius);
        box_sum_column(scratch.data(), mask.data(), width, height, radius);
    }
}

Image downsample(const Image& image, int factor) {
    factor = std::max(factor, 1);
    Image out;
    // Rounded up so a partial last block gets its own pixel: width 10 at factor 4 gives 3, the
    // last averaging two columns. An empty image yields a transparent one of at least 1 × 1.
    out.width = std::max(1, (image.width + factor - 1) / factor);
    out.height = std::max(1, (image.height + factor - 1) / factor);
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    if (image.empty()) return out;
    for (int oy = 0; oy < out.height; ++oy) {
        const int y0 = oy * factor, y1 = std::min(y0 + factor, image.height);
        for (int ox = 0; ox < out.width; ++ox) {
            const int x0 = ox * factor, x1 = std::min(x0 + factor, image.width);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const int n = std::max(0, y1 - y0) * std::max(0, x1 - x0);
            if (n == 0) continue;
            std::uint32_t p = 0;
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. All
            // channels share the divisor, so colours stay at or below alpha.
            for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
            out.pixels[static_cast<std::size_t>(oy) * out.width + ox] = p;
        }
    }
    return out;
}

namespace {

// Where one output row or column samples the source: two neighbouring indices and the blend
// between them.
struct Tap {
    int i0, i1;
    std::uint32_t f; // weight of i1, 0..255 of 256
};

// Maps pixel centres to pixel centres and clamps to the source, so the cast rounds down and edges
// repeat. From 2 to 4 pixels, i = 1 lands at 0.25 and gives indices 0 and 1 with weight 64; i = 3
// clamps to 1 and gives index 1 twice with weight 0.
Tap tap(int i, int from, int to) {
    const double s = std::clamp(static_cast<double>(from) / to * (i + 0.5) - 0.5, 0.0, from - 1.0);
    const int i0 = static_cast<int>(s);
    return {i0, std::min(i0 + 1, from - 1), static_cast<std::uint32_t>((s - i0) * 256.0)};
}

} // namespace

Image upsample(const Image& image, int width, int height) {
    Image out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    if (image.empty() || out.pixels.empty()) return out;
    // Column taps are the same for every row, so they are worked out once.
    std::vector<Tap> columns(out.width);
    for (int x = 0; x < out.width; ++x) columns[x] = tap(x, image.width, out.width);
    for (int y = 0; y < out.height; ++y) {
        const Tap row = tap(y, image.height, out.height);
        const std::uint32_t* r0 = image.pixels.data() + static_cast<std::size_t>(row.i0) * image.width;
        const std::uint32_t* r1 = image.pixels.data() + static_cast<std::size_t>(row.i1) * image.width;
        std::uint32_t* o = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        const std::uint32_t fy = row.f;
        for (int x = 0; x < out.width; ++x) {
            const Tap col = columns[x];
            const std::uint32_t fx = col.f;
            const std::uint32_t p00 = r0[col.i0], p10 = r0[col.i1], p01 = r1[col.i0], p11 = r1[col.i1];
            std::uint32_t p = 0;
            for (int c = 0; c < 32; c += 8) {
                const std::uint32_t top = ((p00 >> c) & 0xFF) * (256 - fx) + ((p10 >> c) & 0xFF) * fx;
                const std::uint32_t bottom = ((p01 >> c) & 0xFF) * (256 - fx) + ((p11 >> c) & 0xFF) * fx;
                // The two weights multiply to 65536, so half of that rounds and the shift divides;
                // the largest value, 255 · 65536 + 32768, fits 32 bits and cannot spill past its
                // byte.
                p |= ((bottom * fy + top * (256 - fy) + 32768) >> 16) << c;
            }
            o[x] = p;
        }
    }
    return out;
}

// Takes the signed distance from the pixel's centre to the outline, negative inside, and turns it
// into coverage. For a square-cornered rectangle from 0 to 9.5, pixel 9 has its centre on the
// edge: distance 0, coverage 0.5.
double round_rect_coverage(double px, double py, double x, double y, double w, double h, double radius) {
    // A radius above half the shorter side would make the corner arcs overlap, so it is capped
    // there.
    const double r = std::min({radius, w / 2, h / 2});
    const double qx = std::abs(px + 0.5 - (x + w / 2)) - (w / 2 - r);
    const double qy = std::abs(py + 0.5 - (y + h / 2)) - (h / 2 - r);
    // Past both straight parts the distance is measured from the corner's centre; elsewhere the
    // nearer side decides.
    const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    return std::clamp(0.5 - d, 0.0, 1.0);
}

} // namespace velmorant::ui
