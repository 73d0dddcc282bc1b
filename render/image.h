// Raster images in premultiplied ARGB (cairo's ARGB32 word layout) and the integer routines the
// skin bakers and the cairo renderer build on: compositing, a three-round box blur for images and
// masks, down- and upsampling, rounded-rectangle coverage. No cairo; single-threaded, caller memory.
#pragma once

#include "render/color.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace velmorant::ui {

// Pixel buffers of at least this many bytes are mapped from the system for themselves and unmapped
// when freed. From the allocator's heap, a freed window-sized skin stays part of the process (the
// heap only shrinks from its top), so resizing through a few sizes kept every one of them.
inline constexpr std::size_t kMappedPixelBytes = std::size_t(1) << 20;

// From the heap below kMappedPixelBytes, else whole zeroed pages mapped for these pixels alone;
// throws std::bad_alloc when there is no memory. Freed with the same byte count.
// Inline, so the libraries that only hold images need not link this one.
inline std::size_t whole_pixel_pages(std::size_t bytes) {
    static const std::size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t(4096);
    }();
    return (bytes + page - 1) / page * page;
}

inline void* allocate_pixels(std::size_t bytes) {
    if (bytes < kMappedPixelBytes) return ::operator new(bytes);
    void* mapped =
        mmap(nullptr, whole_pixel_pages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return mapped;
}

inline void free_pixels(void* pixels, std::size_t bytes) noexcept {
    if (!pixels) return;
    if (bytes < kMappedPixelBytes)
        ::operator delete(pixels);
    else
        munmap(pixels, whole_pixel_pages(bytes));
}

// The allocator of image pixels: small buffers from the heap, large ones mapped.
template <class T> struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U> PixelAllocator(const PixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_pixels(count * sizeof(T)));
    }
    void deallocate(T* pointer, std::size_t count) noexcept { free_pixels(pointer, count * sizeof(T)); }
    template <class U> bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const PixelAllocator<U>&) const noexcept { return false; }
};

using ImagePixels = std::vector<std::uint32_t, PixelAllocator<std::uint32_t>>;

// width × height words, row-major, no row padding: alpha in bits 24..31, then red, green, blue.
// Every colour channel is at most the alpha. No pixels means empty, and drawing skips it.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ImagePixels pixels;

    bool empty() const { return pixels.empty(); }
};

// The widest and tallest image made here: cairo's largest surface. Larger requests give an empty
// image rather than a gigantic allocation.
inline constexpr int kMaxImageSide = 32767;

// v·k / 255, rounded, for 8-bit v and k.
inline std::uint32_t mul_div255(std::uint32_t v, std::uint32_t k) {
    const std::uint32_t t = v * k + 128;
    return (t + (t >> 8)) >> 8;
}

// The same on two 8-bit lanes at once (bits 0..7 and 16..23); the other bits must be 0.
inline std::uint32_t mul_div255_lanes(std::uint32_t lanes, std::uint32_t k) {
    const std::uint32_t t = lanes * k + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The colour at the given opacity as one premultiplied pixel; 0 when the opacity comes out negative.
std::uint32_t premultiplied(const Color& color, double opacity);

// Source-over of `count` premultiplied pixels at full opacity, with the rounding of `composite`.
void over_span(std::uint32_t* dst, const std::uint32_t* src, int count);

// Source-over of `src` with its top-left at (x, y) of `dst`, clipped to both, at opacity `alpha`.
void composite(Image& dst, const Image& src, int x, int y, double alpha);

// Three rounds of a clamp-to-edge box of 2·radius + 1, horizontal then vertical; the cost does not
// depend on the radius. One scratch image.
void blur(Image& image, int radius);
void blur_mask(std::vector<std::uint8_t>& mask, int width, int height, int radius);

// The vertical box pass over each byte column of `rows` rows of `row_bytes` bytes, src into dst
// (which must not overlap), clamping rows at the top and bottom.
void box_sum_column(const std::uint8_t* src, std::uint8_t* dst, int row_bytes, int rows, int radius);

// Block averages of factor × factor pixels (the last blocks may be smaller).
Image downsample(const Image& image, int factor);
// Bilinear resampling to width × height.
Image upsample(const Image& image, int width, int height);

// How much of the pixel at (px, py) the rounded rectangle covers, 0..1, anti-aliased over one pixel.
double round_rect_coverage(double px, double py, double x, double y, double w, double h, double radius);

} // namespace velmorant::ui
