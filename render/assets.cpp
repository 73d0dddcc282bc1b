#include "render/assets.h"

#include "widgets/hash.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace velmorant::ui {

namespace {

const EmbeddedAsset* find_template(const char* name) {
    for (const EmbeddedAsset& asset : kEmbeddedAssets)
        if (std::strcmp(asset.name, name) == 0) return &asset;
    return nullptr;
}

struct PngReader {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at;
};

// A read past the end fails, as a truncated file would.
cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (length > reader->size - reader->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Empty when cairo cannot decode the bytes into an RGB or RGBA image.
Image decode_png(const unsigned char* bytes, std::size_t size) {
    PngReader reader{bytes, size, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png, &reader);
    Image image;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && width >= 1 && height >= 1 &&
        (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * width;
            std::memcpy(row, data + static_cast<std::ptrdiff_t>(y) * stride,
                        static_cast<std::size_t>(width) * 4);
            // RGB24 leaves the alpha byte undefined; the image layout wants it opaque.
            if (format == CAIRO_FORMAT_RGB24)
                for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// Which source samples make up each output sample when a line of `from` samples is area-averaged to
// `to`: output i covers [i * from / to, (i + 1) * from / to).
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> spans(int from, int to) {
    std::vector<Span> out(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double start = static_cast<double>(i) * from / to;
        const double end = static_cast<double>(i + 1) * from / to;
        const int first = static_cast<int>(std::floor(start));
        const int last = std::min(from, static_cast<int>(std::ceil(end)));
        Span& span = out[static_cast<std::size_t>(i)];
        span.first = first;
        for (int k = first; k < last; ++k)
            span.weights.push_back(std::max(0.0, std::min<double>(k + 1, end) - std::max<double>(k, start)));
    }
    return out;
}

// One pass along a line: samples `step` words apart, each output channel the weighted mean rounded to
// a byte, colours then kept within alpha so the result stays valid premultiplied ARGB.
void resample_line(const std::uint32_t* src, std::ptrdiff_t src_step, const std::vector<Span>& map,
                   std::uint32_t* dst, std::ptrdiff_t dst_step) {
    for (std::size_t i = 0; i < map.size(); ++i) {
        const Span& span = map[i];
        double sum[4] = {0, 0, 0, 0};
        double total = 0;
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const double w = span.weights[k];
            if (w <= 0) continue;
            const std::uint32_t p = src[(span.first + static_cast<std::ptrdiff_t>(k)) * src_step];
            for (int c = 0; c < 4; ++c) sum[c] += w * static_cast<double>((p >> (8 * c)) & 0xFFu);
            total += w;
        }
        std::uint32_t out = 0;
        if (total > 0) {
            std::uint32_t ch[4];
            for (int c = 0; c < 4; ++c)
                ch[c] = static_cast<std::uint32_t>(std::clamp(sum[c] / total, 0.0, 255.0) + 0.5);
            for (int c = 0; c < 3; ++c) ch[c] = std::min(ch[c], ch[3]);
            out = ch[3] << 24 | ch[2] << 16 | ch[1] << 8 | ch[0];
        }
        dst[static_cast<std::ptrdiff_t>(i) * dst_step] = out;
    }
}

} // namespace

int device_pixels(double logical, double scale) {
    const double px = std::ceil(logical * scale - 1e-6);
    // Not positive, not a number or beyond cairo's largest surface: no pixels, rather than an
    // undefined conversion or an allocation that throws.
    return px > 0.0 && px <= kMaxImageSide ? static_cast<int>(px) : 0;
}

Vars& Vars::set(const char* name, double value) {
    // llround of a count past long long, or of NaN, is undefined: values are held to a range no
    // artwork reaches, where thousandths are still exact, and NaN is 0.
    constexpr double kLargest = 1e12;
    const double held = value == value ? std::clamp(value, -kLargest, kLargest) : 0.0;
    const long long thousandths = std::llround(held * 1000.0);
    // Unsigned magnitude, so even the most negative count negates without overflow.
    const unsigned long long magnitude =
        thousandths < 0 ? 0ull - static_cast<unsigned long long>(thousandths) : thousandths;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%03llu", thousandths < 0 ? "-" : "", magnitude / 1000,
                  magnitude % 1000);
    insert_or_assign(name, text);
    return *this;
}

Vars& Vars::set(const char* name, const Color& color) {
    insert_or_assign(name, to_hex(color));
    return *this;
}

bool expand_template(std::string_view svg, const Vars& vars, std::string* out) {
    out->clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = svg.find("{{", at);
        if (open == std::string_view::npos) {
            out->append(svg.substr(at));
            return true;
        }
        if (svg.size() - open - 2 < 2) return false;
        const std::size_t close = svg.find("}}", open + 2);
        if (close == std::string_view::npos) return false;
        const auto value = vars.find(svg.substr(open + 2, close - open - 2));
        if (value == vars.end()) return false;
        out->append(svg.substr(at, open - at));
        out->append(value->second);
        at = close + 2;
    }
}

bool expand_asset(const char* name, const Vars& vars, std::string* out) {
    const EmbeddedAsset* asset = find_template(name);
    return asset && expand_template(asset->svg, vars, out);
}

Image render_asset(const char* name, const Vars& vars, double w, double h, double scale) {
    std::string svg;
    if (!expand_asset(name, vars, &svg)) {
        std::fprintf(stderr, "velmorant ui: cannot expand asset '%s'\n", name);
        return {};
    }
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (error) g_error_free(error);
    if (!handle) {
        std::fprintf(stderr, "velmorant ui: cannot parse asset '%s'\n", name);
        return {};
    }
    Image image;
    image.width = device_pixels(w, scale);
    image.height = device_pixels(h, scale);
    if (image.width == 0 || image.height == 0) {
        g_object_unref(handle);
        return image;
    }
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0u);

    double doc_w = 0.0;
    double doc_h = 0.0;
    const bool sized = rsvg_handle_get_intrinsic_size_in_pixels(handle, &doc_w, &doc_h);
    const double sx = sized && doc_w > 0.0 ? image.width / doc_w : scale;
    const double sy = sized && doc_h > 0.0 ? image.height / doc_h : scale;
    // The document's own viewport, stretched by the transform: a W x H viewport would letterbox
    // wherever rounding to whole pixels changes the aspect.
    const RsvgRectangle viewport{0.0, 0.0, image.width / sx, image.height / sy};

    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()),
                                            CAIRO_FORMAT_ARGB32, image.width, image.height, image.width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, sx, sy);
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const bool surface_ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    if (!drawn || !surface_ok) {
        std::fprintf(stderr, "velmorant ui: cannot parse asset '%s'\n", name);
        return {};
    }
    return image;
}

std::uint64_t assets_hash() {
    // The widgets' hash, so every fingerprint of the editor starts from the one seed.
    Hash hash;
    for (const EmbeddedAsset& asset : kEmbeddedAssets) {
        hash.bytes(asset.name, std::strlen(asset.name));
        hash.bytes(asset.svg, std::strlen(asset.svg));
    }
    hash.bytes("logo", 4);
    hash.bytes(kPng0, kPng0Size);
    return hash.value;
}

const Image* decoded_png(const char* name) {
    // Never destroyed: a skin bake left to finish on its own thread may still read the cache while
    // the process runs its exit handlers.
    static auto* const mutex = new std::mutex;
    static auto* const cache = new std::map<std::string, Image, std::less<>>;
    const std::lock_guard lock(*mutex);
    auto found = cache->find(std::string_view(name));
    if (found == cache->end()) {
        Image image;
        if (std::strcmp(name, "logo") == 0) {
            image = decode_png(kPng0, kPng0Size);
            if (image.pixels.empty()) std::fprintf(stderr, "velmorant ui: cannot decode png '%s'\n", name);
        }
        // Kept even when empty, so a failure is reported once; nodes never move, so the pointer
        // handed out stays valid after the lock is released.
        found = cache->emplace(name, std::move(image)).first;
    }
    return found->second.pixels.empty() ? nullptr : &found->second;
}

bool png_size(const char* name, int* w, int* h) {
    const Image* image = decoded_png(name);
    if (!image) return false;
    *w = image->width;
    *h = image->height;
    return true;
}

Image render_png(const char* name, double w, double h, double scale) {
    const Image* source = decoded_png(name);
    const int width = device_pixels(w, scale);
    const int height = device_pixels(h, scale);
    if (!source || width <= 0 || height <= 0) return {};

    Image across;
    across.width = width;
    across.height = source->height;
    across.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(source->height));
    const std::vector<Span> columns = spans(source->width, width);
    for (int y = 0; y < source->height; ++y)
        resample_line(source->pixels.data() + static_cast<std::ptrdiff_t>(y) * source->width, 1, columns,
                      across.pixels.data() + static_cast<std::ptrdiff_t>(y) * width, 1);

    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::vector<Span> rows = spans(source->height, height);
    for (int x = 0; x < width; ++x)
        resample_line(across.pixels.data() + x, width, rows, out.pixels.data() + x, width);
    return out;
}

} // namespace velmorant::ui
