/*
 * Turns PNG bytes into an Image in three stages: checks on the raw header, decoding by cairo
 * through read_png_bytes, and a copy into tightly packed pixels. The size read from the header is
 * compared again with the decoded surface, so the copy rests on limits already checked. The
 * surface is released on every path out.
 */
#include "community/update/announcement_png.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace velmorant::ui {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// The caller makes sure that four bytes exist at `at`. The high byte comes first, so 00 00 01 00
// gives 256; the cast keeps a byte such as 0x80 from being sign-extended over the others.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool side_ok(std::uint32_t side) {
    return side >= 1 && side <= static_cast<std::uint32_t>(kPngMaxSide);
}

} // namespace

cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<PngBytes*>(closure);
    // Testing the position first keeps the subtraction from wrapping, and comparing what remains
    // avoids a sum that could overflow.
    if (!source || !source->bytes || source->position > source->bytes->size() ||
        source->bytes->size() - source->position < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes->data() + source->position, length);
    source->position += length;
    return CAIRO_STATUS_SUCCESS;
}

bool decode_announcement_png(const std::string& bytes, Image* image) {
    if (!image || bytes.size() < kPngMinBytes || bytes.size() > kPngMaxBytes) return false;
    // The size check above makes the fixed offsets readable: the signature at 0, the chunk type at
    // 12, the width at 16 and the height at 20, ending at byte 24.
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    const std::uint32_t width = big_endian(bytes, 16);
    const std::uint32_t height = big_endian(bytes, 20);
    if (!side_ok(width) || !side_ok(height)) return false;

    PngBytes source{&bytes, 0};
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create_from_png_stream(&read_png_bytes, &source));
    // cairo reports failure through an error surface, not a null pointer, so the status is asked
    // first.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    if (cairo_image_surface_get_width(surface.get()) != static_cast<int>(width) ||
        cairo_image_surface_get_height(surface.get()) != static_cast<int>(height))
        return false;

    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    if (!data || stride < static_cast<int>(width) * 4) return false;
    try {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        // Rows of the surface may be padded, so the source advances by stride and the destination
        // by width.
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width,
                        data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), width * 4);
        // RGB24 leaves the top byte undefined; these pictures have no transparency at all.
        if (format == CAIRO_FORMAT_RGB24)
            for (std::uint32_t& pixel : pixels) pixel |= 0xFF000000u;
        image->width = static_cast<std::int32_t>(width);
        image->height = static_cast<std::int32_t>(height);
        image->pixels.assign(pixels.begin(), pixels.end());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace velmorant::ui
