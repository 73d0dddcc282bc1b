// PNG pictures of update messages decoded into images. The header is checked before cairo decodes
// anything, so no file can make the decoder allocate for more than 1,024 × 1,024 pixels.
#pragma once

#include <cstddef>
#include <string>

#include <cairo.h>

#include "render/image.h"

namespace velmorant::ui {

inline constexpr std::size_t kPngMinBytes = 24;
inline constexpr std::size_t kPngMaxBytes = 2097152;
inline constexpr int kPngMaxSide = 1024;

// The byte string cairo's PNG reader pulls from, and how far it has read.
struct PngBytes {
    const std::string* bytes = nullptr;
    std::size_t position = 0;
};

// cairo read callback over a PngBytes closure: copies `length` bytes and advances, or reports a read
// error when fewer remain.
cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length);

// Decodes a PNG of 24 bytes to 2 MiB whose header declares 1 to 1,024 pixels each way into `image`
// as premultiplied ARGB (pictures without alpha come out opaque). False, with `image` unchanged, for
// anything else.
bool decode_announcement_png(const std::string& bytes, Image* image);

} // namespace velmorant::ui
