/*
 * Draws the interface into a cairo surface. Shapes and text go through cairo in logical units,
 * under a transform that scales them and then subtracts a device-pixel origin; images, layers,
 * fades and opacity groups are placed or blended in device pixels, partly by writing the surface
 * memory directly. Direct access goes through one helper that flushes cairo first, and the writer
 * marks the surface dirty afterwards. Clips are kept twice, in cairo's saved states and as boxes,
 * so that layers can be composited without cairo when the boxes describe the clip exactly. Clip,
 * fade and opacity calls come in pairs: the opening call saves state which the closing one
 * consumes.
 */
#include "render/cairo_renderer.h"

#include <new>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

namespace velmorant::ui {
namespace {

// The pixels of a surface we may read and write as 32-bit words, or none.
struct Pixels {
    // A null data pointer is the "none" case that callers test for. The stride is in bytes, not in
    // pixels.
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint32_t* row(int y) const {
        // The offset is added in bytes before the cast, because rows may be padded beyond width *
        // 4.
        return reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    }
};

// Anything that is not a healthy 32-bit image surface gives an empty result, and callers then skip
// their work or fall back to cairo.
Pixels pixels_of(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return {};
    // Drawing that cairo still holds back must reach memory before the bytes are read or changed.
    cairo_surface_flush(surface);
    Pixels p{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
             cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
    if (!p.data || p.width <= 0 || p.height <= 0) return {};
    return p;
}

// The image's own pixels as a cairo surface, valid while the image stays unchanged. Null when cairo
// cannot take the image (too large, or pixels that do not match its size): a surface in error set
// as the source would stop the context drawing for good.
cairo_surface_t* wrap(const Image& image) {
    // The product is taken in size_t, so large sides do not overflow int. An exact match of the
    // pixel count keeps cairo from reading past the vector.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return nullptr;
    // cairo takes a mutable pointer, but the wrapper serves as a drawing source and is never a
    // target here, so the image is not written.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data()));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width,
                                                                   image.height, image.width * 4);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_destroy(surface);
    return nullptr;
}

// 0..limit; NaN gives 0.
int clamp_to(double v, int limit) {
    // Written as a negation so that NaN, which fails every comparison, lands here along with
    // negatives and zero.
    if (!(v > 0)) return 0;
    // The comparison comes before the cast, since converting a double too large for int is
    // undefined. The fraction is cut: 12.9 gives 12.
    return v < limit ? static_cast<int>(v) : limit;
}

// Path coordinates and radii within this many logical units, NaN as 0. cairo's fixed-point path
// keeps about 2^23 device pixels: beyond it shapes come out wrong, and an arc's segment count grows
// with its radius until one of 1e30 takes seconds and one of 1e300 never ends. A million units is
// far past any window even at the largest scale, so nothing visible changes.
constexpr double kFarthest = 1 << 20;

double bounded(double v) {
    // std::clamp would hand NaN straight back, so it is caught first.
    if (!(v == v)) return 0.0;
    return std::clamp(v, -kFarthest, kFarthest);
}

// Angles whose size alone would cost cairo precision (its steps no longer move them) come back to
// within a turn of zero; nearer ones stay exactly as given.
constexpr double kFarAngle = 1 << 20;

// cairo_arc with its inputs bounded. A span of more than a turn is one turn (cairo would walk every
// turn of a span of 1e300), and angles that are not finite draw nothing: cairo aborts on NaN.
void bounded_arc(cairo_t* cr, double cx, double cy, double radius, double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    constexpr double turn = 2 * std::numbers::pi;
    const double span = end - start;
    // The negated test also catches a span that overflowed to infinity, as from -1e308 to 1e308.
    if (!(span <= turn))
        end = start + turn;
    else if (span < -turn)
        end = start + std::fmod(span, turn); // cairo keeps only the part past whole turns
    if (std::abs(start) > kFarAngle) {
        const double reduced = std::fmod(start, turn);
        // The end moves by the same amount as the start, which keeps the span. It has to be
        // computed while start still holds the old angle.
        end = reduced + (end - start);
        start = reduced;
    }
    cairo_arc(cr, bounded(cx), bounded(cy), radius > 0 ? std::min(radius, kFarthest) : 0.0, start, end);
}

// Blends a saved byte towards the current one by e / 256.
std::uint32_t blend_bytes(std::uint32_t saved, std::uint32_t current, std::uint32_t e) {
    std::uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        const std::uint32_t s = (saved >> c) & 0xFF, v = (current >> c) & 0xFF;
        // The two weights add up to 256 and 128 rounds to nearest: saved 100, current 200 and e =
        // 64 give (19200 + 12800 + 128) >> 8 = 125.
        out |= ((s * (256 - e) + v * e + 128) >> 8) << c;
    }
    return out;
}

// Every byte of `now` becomes old·(256 − a) + now·a, rounded, over 256. Premultiplied pixels blend
// exactly this way, channel by channel.
void blend_towards(const std::uint8_t* __restrict old, std::uint8_t* __restrict now, std::size_t n,
                   std::uint32_t a) {
    // With a in 0..256 the largest sum is 255 * 256 + 128 = 65408, which still fits in 16 bits.
    const std::uint16_t keep = static_cast<std::uint16_t>(256 - a), take = static_cast<std::uint16_t>(a);
    for (std::size_t i = 0; i < n; ++i)
        now[i] = static_cast<std::uint8_t>((old[i] * keep + now[i] * take + 128) >> 8);
}

// Length of the well-formed UTF-8 sequence at p (no overlong forms, surrogates or code points past
// U+10FFFF), or 0.
int utf8_sequence(const unsigned char* p) {
    // Bytes are tested in order and each test stops at the first failure. The terminating NUL is
    // no continuation byte, so a sequence cut off by the end of the string is rejected without
    // reading beyond it.
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    auto cont = [p](int i) { return (p[i] & 0xC0) == 0x80; };
    // Leads 0xC0 and 0xC1 are left out because they could only encode ASCII in an overlong form.
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte carries the special limits: after 0xE0 it starts at 0xA0 to exclude
        // overlong forms, and after 0xED it ends at 0x9F to exclude the surrogates from U+D800.
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After 0xF0 the second byte starts at 0x90, which is U+10000; after 0xF4 it ends at 0x8F,
        // which is U+10FFFF.
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// The text itself when it is well-formed UTF-8; otherwise a copy in `repaired` with every malformed
// byte replaced by U+FFFD. cairo puts its context into a permanent error state on malformed text,
// after which nothing at all would draw.
const char* well_formed(const char* utf8, std::string* repaired) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t at = 0;
    // Well-formed text is scanned once and returned without a copy. The NUL test comes first
    // because utf8_sequence counts NUL as a one-byte sequence.
    for (int n; p[at] && (n = utf8_sequence(p + at)) > 0;) at += static_cast<std::size_t>(n);
    if (!p[at]) return utf8;
    repaired->assign(utf8, at);
    while (p[at]) {
        const int n = utf8_sequence(p + at);
        if (n > 0) {
            repaired->append(utf8 + at, static_cast<std::size_t>(n));
            at += static_cast<std::size_t>(n);
        } else {
            repaired->append("\xEF\xBF\xBD");
            // Moving on by a single byte lets the next valid character be found again. A
            // three-byte character cut after two bytes therefore becomes two replacement marks.
            ++at;
        }
    }
    // The result points into `repaired`, so the caller's string has to outlive its use.
    return repaired->c_str();
}

} // namespace

CairoRenderer::CairoRenderer(cairo_surface_t* surface, double scale) : CairoRenderer(surface, scale, 0, 0) {}

CairoRenderer::CairoRenderer(cairo_surface_t* surface, double scale, std::int32_t origin_x,
                             std::int32_t origin_y)
    : surface_(surface), cr_(cairo_create(surface)), scale_(scale), origin_x_(origin_x), origin_y_(origin_y) {
    // Translating before scaling keeps the origin in device pixels: device = logical * scale -
    // origin. At scale 2 with origin 100, logical 60 lands on pixel 20. In the other order the
    // origin would be scaled too.
    cairo_translate(cr_, -origin_x, -origin_y);
    cairo_scale(cr_, scale, scale);
}

CairoRenderer::~CairoRenderer() {
    // The layers own their surfaces. The target surface is not destroyed here: it stays with the
    // caller, which is what lets cached() keep a layer after its temporary renderer is gone.
    for (auto& [id, layer] : layers_)
        if (layer.surface) cairo_surface_destroy(layer.surface);
    cairo_destroy(cr_);
}

void CairoRenderer::source(const Color& color) {
    cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
}

void CairoRenderer::path(const Rect& rect, double radius) {
    cairo_new_path(cr_);
    double x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    double right = x + w, bottom = y + h;
    // The negated form sends NaN edges into the branch as well. Rectangles within bounds keep
    // their exact values.
    if (!(std::abs(x) <= kFarthest && std::abs(y) <= kFarthest && std::abs(right) <= kFarthest &&
          std::abs(bottom) <= kFarthest)) {
        // Bounded corners, so the corner arcs below stay within bounds too.
        x = bounded(x);
        y = bounded(y);
        right = bounded(right);
        bottom = bounded(bottom);
        w = right - x;
        h = bottom - y;
    }
    // Half the shorter side is the largest radius that fits: 100 x 20 with radius 50 gets r = 10
    // and becomes a pill. A zero, negative or NaN result falls through to the plain rectangle.
    const double r = std::min({radius, w / 2, h / 2});
    if (!(r > 0.0)) {
        cairo_rectangle(cr_, x, y, w, h);
        return;
    }
    constexpr double pi = std::numbers::pi;
    // The four corners run clockwise on screen from the top right. cairo joins each arc to the
    // previous one with a line, which forms the straight sides.
    cairo_arc(cr_, right - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr_, right - r, bottom - r, r, 0, pi / 2);
    cairo_arc(cr_, x + r, bottom - r, r, pi / 2, pi);
    cairo_arc(cr_, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr_);
}

// dx and dy are device pixels before the origin is subtracted; the callers have already multiplied
// by the scale.
void CairoRenderer::blit(const Image& image, double dx, double dy, double alpha) {
    if (image.empty()) return;
    cairo_surface_t* wrapper = wrap(image);
    if (!wrapper) return;
    // Rounding happens before the origin is removed, so an image meets the same pixel in a layer
    // as in the window. For 2.5 and origin 10 this gives 3 - 10 = -7, while rounding -7.5 would
    // give -8.
    const double x = std::round(dx) - origin_x_, y = std::round(dy) - origin_y_;
    cairo_save(cr_);
    // Under the identity matrix one image pixel covers one device pixel, without resampling.
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, wrapper, x, y);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, image.width, image.height);
    cairo_clip(cr_);
    if (alpha >= 1.0)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    // The restore has already dropped the wrapper as the context's source, so this releases it
    // while the image's pixels still exist.
    cairo_surface_destroy(wrapper);
}

void CairoRenderer::clear(const Color& color) {
    source(color);
    cairo_paint(cr_);
}

void CairoRenderer::push_clip(const Rect* rects, std::size_t count) {
    // This saved state stays open until pop_clip restores it, and each entry of clips_ stands for
    // one such state.
    cairo_save(cr_);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    // One rectangle is described exactly by its box; with several, the box is just their bounds
    // and exact is false. With none, the box and cairo's clip are both empty and nothing draws.
    ClipBox box{0, 0, 0, 0, count <= 1};
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        // Edges snap outwards to whole device pixels, so the clip has no soft edges and matches
        // the integer box. At scale 1.25, x = 10 and w = 10 give 12 to 25 rather than 12.5 to 25.
        const double x0 = std::floor(r.x * scale_) - origin_x_, y0 = std::floor(r.y * scale_) - origin_y_;
        const double x1 = std::ceil((r.x + r.w) * scale_) - origin_x_;
        const double y1 = std::ceil((r.y + r.h) * scale_) - origin_y_;
        // A rectangle turned inside out would add area through the winding rule; it has none.
        if (!(x1 > x0 && y1 > y0)) continue;
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        const int ix0 = clamp_to(x0, INT32_MAX / 2), iy0 = clamp_to(y0, INT32_MAX / 2);
        const int ix1 = clamp_to(x1, INT32_MAX / 2), iy1 = clamp_to(y1, INT32_MAX / 2);
        box = any ? ClipBox{std::min(box.x0, ix0), std::min(box.y0, iy0), std::max(box.x1, ix1),
                            std::max(box.y1, iy1), box.exact}
                  : ClipBox{ix0, iy0, ix1, iy1, box.exact};
        any = true;
    }
    cairo_clip(cr_);
    // The matrix is put back by hand because the state saved above must stay open. The clip itself
    // is unaffected by later matrix changes.
    cairo_set_matrix(cr_, &matrix);
    clips_.push_back(box);
}

void CairoRenderer::pop_clip() {
    // An unmatched pop is ignored, since a cairo_restore without its save would put the context
    // into an error state.
    if (clips_.empty()) return;
    clips_.pop_back();
    cairo_restore(cr_);
}

// Composites a layer at device position x, y without cairo. True means finished, including when
// nothing is visible; false has changed nothing and leaves the drawing to the caller.
bool CairoRenderer::blit_layer(cairo_surface_t* layer, int x, int y) {
    const Pixels p = pixels_of(surface_);
    const Pixels src = pixels_of(layer);
    if (!p.data || !src.data || cairo_image_surface_get_format(layer) != CAIRO_FORMAT_ARGB32) return false;
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(p.width, x + src.width), y1 = std::min(p.height, y + src.height);
    for (const ClipBox& c : clips_) {
        // Boxes hold one push each, so all open levels are intersected here. One that is a mere
        // bound of several rectangles would let pixels through between them.
        if (!c.exact) return false;
        x0 = std::max(x0, c.x0);
        y0 = std::max(y0, c.y0);
        x1 = std::min(x1, c.x1);
        y1 = std::min(y1, c.y1);
    }
    if (x1 <= x0 || y1 <= y0) return true;
    // Source positions follow the clipped start: with x = -5 the span begins at target column 0
    // and layer column 5.
    for (int row = y0; row < y1; ++row) over_span(p.row(row) + x0, src.row(row - y) + (x0 - x), x1 - x0);
    cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
    return true;
}

void CairoRenderer::begin_fade(const Rect& area, double band) {
    // There is one set of strips, so fades do not nest: a new one discards any still open. If the
    // surface gives no pixels, the set stays empty and end_fade does nothing.
    strips_.clear();
    const Pixels p = pixels_of(surface_);
    if (!p.data) return;
    const int x0 = clamp_to(std::floor(area.x * scale_) - origin_x_, p.width);
    const int x1 = clamp_to(std::ceil((area.x + area.w) * scale_) - origin_x_, p.width);
    if (x1 <= x0) return;
    // A band of at least one device pixel keeps the divisions in the weights below away from zero.
    const double b = std::max(band * scale_, 1.0);
    const double top = area.y * scale_, bottom = (area.y + area.h) * scale_;

    // Saves the rows from..to as they are before the content is drawn, with a weight for each row.
    // The range is in device rows before the origin is subtracted.
    auto add = [&](double from, double to, auto weight) {
        const int y0 = clamp_to(from - origin_y_, p.height), y1 = clamp_to(to - origin_y_, p.height);
        if (y1 <= y0) return;
        Strip s;
        s.x = x0;
        s.y = y0;
        s.width = x1 - x0;
        s.height = y1 - y0;
        s.saved.resize(std::size_t(s.width) * s.height);
        s.weights.resize(s.height);
        for (int r = 0; r < s.height; ++r) {
            // Adding the origin back makes the weight depend on the place in the window, not on
            // where this surface starts.
            const double device_row = y0 + r + origin_y_;
            s.weights[r] = static_cast<int>(std::lround(256.0 * std::clamp(weight(device_row), 0.0, 1.0)));
            std::memcpy(&s.saved[std::size_t(r) * s.width], p.row(y0 + r) + x0, std::size_t(s.width) * 4);
        }
        strips_.push_back(std::move(s));
    };
    // For top = 100 and b = 8, row 100 has weight 0, row 104 has 128 and row 107 has 224. The
    // extra row above the area gets 0, so content spilling into it is undone.
    add(std::floor(top) - 1, std::ceil(top + b), [&](double y) { return (y - top) / b; });
    // The mirror image: for bottom = 200 and b = 8, row 192 has 224 and row 199 has 0. If the area
    // is short enough for the strips to overlap, the shared rows are faded by both weights in
    // turn.
    add(std::floor(bottom - b), std::ceil(bottom) + 1, [&](double y) { return (bottom - y - 1) / b; });
}

void CairoRenderer::end_fade() {
    if (strips_.empty()) return;
    const Pixels p = pixels_of(surface_);
    if (p.data) {
        for (const Strip& s : strips_) {
            for (int r = 0; r < s.height; ++r) {
                const std::uint32_t e = static_cast<std::uint32_t>(s.weights[r]);
                // Full weight keeps the new content as drawn.
                if (e >= 256) continue;
                std::uint32_t* row = p.row(s.y + r) + s.x;
                const std::uint32_t* saved = &s.saved[std::size_t(r) * s.width];
                for (int x = 0; x < s.width; ++x)
                    if (row[x] != saved[x]) row[x] = blend_bytes(saved[x], row[x], e);
            }
            cairo_surface_mark_dirty_rectangle(surface_, s.x, s.y, s.width, s.height);
        }
    }
    strips_.clear();
}

void CairoRenderer::begin_opacity() {
    // The group draws straight onto the surface; this copy of what lay beneath is blended back by
    // end_opacity. Copies form a stack, so groups may nest.
    const Pixels p = pixels_of(surface_);
    if (!p.data) return;
    // The buffer of the last closed group is reused: a window-sized allocation per group would cost
    // more in page faults than the copy itself.
    std::vector<std::uint8_t> copy = std::move(spare_snapshot_);
    copy.assign(p.data, p.data + std::size_t(p.stride) * p.height);
    snapshots_.push_back(std::move(copy));
}

void CairoRenderer::end_opacity(double alpha) {
    if (snapshots_.empty()) return;
    const Pixels p = pixels_of(surface_);
    if (!p.data) return;
    // Alpha becomes a weight in 0..256, so 0.5 gives 128. A saved byte of 40 and a drawn one of
    // 200 then mix to 120; weight 0 restores the snapshot entirely.
    const std::uint32_t a = alpha < 0.0   ? 0u
                            : alpha > 1.0 ? 256u
                                          : static_cast<std::uint32_t>(std::trunc(alpha * 256.0 + 0.5));
    const std::vector<std::uint8_t>& saved = snapshots_.back();
    const std::size_t n = std::min(saved.size(), std::size_t(p.stride) * p.height);
    blend_towards(saved.data(), p.data, n, a);
    cairo_surface_mark_dirty(surface_);
    // The buffer has to be moved out before pop_back destroys the entry.
    spare_snapshot_ = std::move(snapshots_.back());
    snapshots_.pop_back();
}

void CairoRenderer::backdrop(const Image& image) {
    if (image.empty()) return;
    cairo_surface_t* wrapper = wrap(image);
    if (!wrapper) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // SOURCE replaces the pixels, alpha included, instead of blending over what an earlier frame
    // left there.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr_, wrapper, -origin_x_, -origin_y_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, -origin_x_, -origin_y_, image.width, image.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(wrapper);
}

namespace {

struct MappedPixels {
    // The size is kept beside the pointer because free_pixels needs both.
    void* pixels;
    std::size_t bytes;
};

// cairo identifies user data by the address of its key; the value is never looked at.
const cairo_user_data_key_t kMappedPixelsKey{};

// cairo calls this when the last reference to the surface goes, so the pixels live exactly as long
// as the surface.
void unmap_surface_pixels(void* data) {
    auto* mapped = static_cast<MappedPixels*>(data);
    free_pixels(mapped->pixels, mapped->bytes);
    delete mapped;
}

} // namespace

cairo_surface_t* create_pixel_surface(cairo_format_t format, int width, int height) {
    const int stride = width > 0 && height > 0 ? cairo_format_stride_for_width(format, width) : -1;
    const std::size_t bytes = stride > 0 ? std::size_t(stride) * std::size_t(height) : 0;
    if (bytes < kMappedPixelBytes) return cairo_image_surface_create(format, width, height);
    MappedPixels* mapped = new (std::nothrow) MappedPixels{nullptr, bytes};
    if (mapped) {
        try {
            mapped->pixels = allocate_pixels(bytes);
        } catch (const std::bad_alloc&) {
            // An exception is turned into null, so both kinds of failed allocation share the
            // branch below.
            mapped->pixels = nullptr;
        }
    }
    if (!mapped || !mapped->pixels) {
        delete mapped;
        // Out of memory: cairo's own attempt gives the surface in error.
        return cairo_image_surface_create(format, width, height);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(mapped->pixels), format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kMappedPixelsKey, mapped, unmap_surface_pixels) !=
            CAIRO_STATUS_SUCCESS) {
        // The cleanup callback is not attached if either step failed, so the memory is released by
        // hand, after the surface that points to it.
        cairo_surface_destroy(surface);
        unmap_surface_pixels(mapped);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

// Shows content from a bitmap kept under id and redraws the bitmap when the hash changes. Empty
// content drops the layer instead. The size of the area takes no part in the test, so the hash has
// to change with it.
void CairoRenderer::cached(int id, const Rect& area, std::uint64_t hash,
                           const std::function<void(Renderer&)>& content) {
    if (!content) {
        auto it = layers_.find(id);
        if (it != layers_.end()) {
            if (it->second.surface) cairo_surface_destroy(it->second.surface);
            layers_.erase(it);
        }
        return;
    }
    const double x0 = std::floor(area.x * scale_), y0 = std::floor(area.y * scale_);
    // The fraction of a pixel is part of the bitmap, while whole-pixel moves reuse it. At scale
    // 1.25, x = 10 and x = 14 give 12.5 and 17.5, both with fx = 0.5.
    const double fx = area.x * scale_ - x0, fy = area.y * scale_ - y0;
    Layer& layer = layers_[id];
    if (!layer.surface || layer.hash != hash || std::abs(fx - layer.fx) > 1e-6 ||
        std::abs(fy - layer.fy) > 1e-6) {
        if (layer.surface) cairo_surface_destroy(layer.surface);
        const double x1 = std::ceil((area.x + area.w) * scale_), y1 = std::ceil((area.y + area.h) * scale_);
        // Beyond cairo's largest surface the layer is a surface in error, which shows nothing.
        constexpr double kTooLarge = 32768;
        layer.surface =
            create_pixel_surface(CAIRO_FORMAT_ARGB32, static_cast<int>(std::clamp(x1 - x0, 1.0, kTooLarge)),
                                 static_cast<int>(std::clamp(y1 - y0, 1.0, kTooLarge)));
        // The hash is stored even when the surface is in error, so a failed layer is not attempted
        // again on every frame.
        layer.hash = hash;
        layer.fx = fx;
        layer.fy = fy;
        {
            // With the layer's corner as origin, the content draws at its usual logical
            // coordinates and lands at pixel 0, 0. The inner scope ends this renderer before the
            // layer is flushed and shown.
            CairoRenderer sub(layer.surface, scale_, static_cast<std::int32_t>(x0),
                              static_cast<std::int32_t>(y0));
            content(sub);
        }
        cairo_surface_flush(layer.surface);
    }
    if (cairo_surface_status(layer.surface) != CAIRO_STATUS_SUCCESS) return;
    // Both terms are whole numbers, so the casts to int below lose nothing.
    const double lx = x0 - origin_x_, ly = y0 - origin_y_;
    // Every frame shows every layer: where the clip allows, skip cairo's per-call setup.
    if (blit_layer(layer.surface, static_cast<int>(lx), static_cast<int>(ly))) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, layer.surface, lx, ly);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, lx, ly, cairo_image_surface_get_width(layer.surface),
                    cairo_image_surface_get_height(layer.surface));
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CairoRenderer::image(const Image& image, double x, double y, double alpha) {
    if (image.empty()) return;
    blit(image, x * scale_, y * scale_, alpha);
}

void CairoRenderer::image_clipped(const Image& image, double x, double y, const Rect& clip) {
    if (image.empty() || clip.w <= 0 || clip.h <= 0) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // This clip is in logical units and is not snapped, unlike push_clip, so its edges may be
    // antialiased.
    cairo_rectangle(cr_, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(cr_);
    blit(image, x * scale_, y * scale_, 1.0);
    cairo_restore(cr_);
}

void CairoRenderer::image_wedge(const Image& image, double x, double y, double cx, double cy, double radius,
                                double start, double end) {
    // The negated comparison rejects NaN angles along with empty and reversed spans.
    if (image.empty() || !(start < end)) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    // Starting at the centre makes a pie slice: cairo adds the line to the start of the arc, and
    // closing the path adds the line back.
    cairo_move_to(cr_, bounded(cx), bounded(cy));
    bounded_arc(cr_, cx, cy, radius, start, end);
    cairo_close_path(cr_);
    cairo_clip(cr_);
    blit(image, x * scale_, y * scale_, 1.0);
    cairo_restore(cr_);
}

void CairoRenderer::image_rotated(const Image& image, double x, double y, double angle) {
    if (image.empty()) return;
    cairo_surface_t* wrapper = wrap(image);
    if (!wrapper) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // x and y give the image's centre. The image is not scaled, and its position is not rounded,
    // since rotation resamples it anyway.
    cairo_translate(cr_, x * scale_ - origin_x_, y * scale_ - origin_y_);
    cairo_rotate(cr_, angle);
    cairo_set_source_surface(cr_, wrapper, -image.width / 2.0, -image.height / 2.0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(wrapper);
}

void CairoRenderer::image_scaled(const Image& image, const Rect& area, double radius) {
    if (image.empty() || area.w <= 0 || area.h <= 0) return;
    cairo_surface_t* wrapper = wrap(image);
    if (!wrapper) return;
    cairo_save(cr_);
    // The clip is set before the matrix changes, so area and radius are still read in logical
    // units.
    path(area, radius);
    cairo_clip(cr_);
    cairo_translate(cr_, area.x, area.y);
    cairo_scale(cr_, area.w / image.width, area.h / image.height);
    cairo_set_source_surface(cr_, wrapper, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    // Bilinear filtering samples past the border; repeating the edge pixels keeps the rim from
    // fading into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(wrapper);
}

void CairoRenderer::fill(const Rect& rect, double radius, const Color& color) {
    if (rect.w <= 0 || rect.h <= 0) return;
    path(rect, radius);
    source(color);
    cairo_fill(cr_);
}

void CairoRenderer::stroke(const Rect& rect, double radius, const Color& color, double width) {
    // The line is centred on the outline, so a width of 2 reaches one unit to each side.
    path(rect, radius);
    source(color);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void CairoRenderer::polyline(const Point* points, std::size_t count, const Color& color, double width) {
    if (count < 2) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    source(color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
}

void CairoRenderer::area(const Point* points, std::size_t count, double baseline, const Color& top,
                         const Color& bottom) {
    if (count < 2) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, baseline);
    // Starting from the baseline makes the shading cover the whole filled shape: points at 40 and
    // 60 over a baseline of 100 shade from 40 to 100.
    double y0 = baseline, y1 = baseline;
    for (std::size_t i = 0; i < count; ++i) {
        cairo_line_to(cr_, points[i].x, points[i].y);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    cairo_line_to(cr_, points[count - 1].x, baseline);
    cairo_close_path(cr_);
    if (top.r == bottom.r && top.g == bottom.g && top.b == bottom.b && top.a == bottom.a) {
        source(top);
        cairo_fill(cr_);
        return;
    }
    // The axis is at least one unit long, since a curve lying flat on the baseline would otherwise
    // give it no length.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, y0, 0, std::max(y0 + 1, y1));
    cairo_pattern_add_color_stop_rgba(shade, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(shade, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr_, shade);
    cairo_fill(cr_);
    cairo_pattern_destroy(shade);
}

void CairoRenderer::circle(double cx, double cy, double radius, const Color& color) {
    cairo_new_path(cr_);
    bounded_arc(cr_, cx, cy, radius, 0, 2 * std::numbers::pi);
    source(color);
    cairo_fill(cr_);
}

void CairoRenderer::arc(double cx, double cy, double radius, double start, double end, const Color& color,
                        double width) {
    cairo_new_path(cr_);
    bounded_arc(cr_, cx, cy, radius, start, end);
    source(color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr_);
}

void CairoRenderer::select_font(const TextStyle& style) {
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           style.weight ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, style.size);
}

void CairoRenderer::text(double x, double baseline_y, const char* utf8, const TextStyle& style) {
    if (!utf8) return;
    std::string repaired;
    utf8 = well_formed(utf8, &repaired);
    // The font must be selected before measuring, because the extents are those of the context's
    // current font.
    select_font(style);
    if (style.align == 1 || style.align == 2) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, utf8, &extents);
        // Alignment uses the advance, as text_width does, not the inked width. With an advance of
        // 30 at x = 100, centred text starts at 85 and right-aligned text at 70.
        x -= style.align == 1 ? extents.x_advance / 2 : extents.x_advance;
    }
    source(style.color);
    cairo_move_to(cr_, x, baseline_y);
    cairo_show_text(cr_, utf8);
    cairo_new_path(cr_);
}

double CairoRenderer::text_width(const char* utf8, const TextStyle& style) {
    if (!utf8) return 0.0;
    std::string repaired;
    // The same repair and font as in text(), so the measured width matches what is drawn.
    utf8 = well_formed(utf8, &repaired);
    select_font(style);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, utf8, &extents);
    return extents.x_advance;
}

void CairoRenderer::gradient(const Rect& rect, double radius, const Color& from, const Color& to) {
    // The colours run along the diagonal from the top left corner to the bottom right.
    cairo_pattern_t* shade = cairo_pattern_create_linear(rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
    cairo_pattern_add_color_stop_rgba(shade, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(shade, 1, to.r, to.g, to.b, to.a);
    path(rect, radius);
    cairo_set_source(cr_, shade);
    cairo_fill(cr_);
    cairo_pattern_destroy(shade);
}

// Blurs what the surface already holds under the area, so whatever lies behind has to be drawn
// first.
void CairoRenderer::blur_region(const Rect& area, double radius, double blur, std::uint64_t key) {
    const Pixels p = pixels_of(surface_);
    if (!p.data) return;
    const int x0 = clamp_to(std::trunc(area.x * scale_) - origin_x_, p.width);
    const int y0 = clamp_to(std::trunc(area.y * scale_) - origin_y_, p.height);
    const int x1 = clamp_to(std::ceil((area.x + area.w) * scale_) - origin_x_, p.width);
    const int y1 = clamp_to(std::ceil((area.y + area.h) * scale_) - origin_y_, p.height);
    if (x1 <= x0 || y1 <= y0) return;
    const int w = x1 - x0, h = y1 - y0;
    // The blurred copy is reused while its size and key stay the same. Position, blur strength and
    // content are not compared, so the key has to stand for them.
    if (blur_.width != w || blur_.height != h || blur_.empty() || key != blur_key_) {
        // The window surface's alpha means nothing; the glass is opaque.
        Image region;
        region.width = w;
        region.height = h;
        region.pixels.resize(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* row = p.row(y0 + y) + x0;
            for (int x = 0; x < w; ++x) region.pixels[std::size_t(y) * w + x] = row[x] | 0xFF000000u;
        }
        Image small = downsample(region, 4);
        // The image was shrunk by 4, so the radius shrinks with it: blur 12 at scale 2 is 24
        // device pixels, or 6 here. The minimum of 1 keeps some blur for small values.
        const int blur_radius = std::max(1, clamp_to(std::trunc(blur * scale_ * 0.25), 1 << 21));
        // Qualified because the parameter named blur hides the function.
        ui::blur(small, blur_radius);
        blur_ = upsample(small, w, h);
        blur_key_ = key;
    }
    cairo_save(cr_);
    path(area, radius);
    cairo_clip(cr_);
    // blit subtracts the origin, so it is added here to land on x0, y0 again.
    blit(blur_, x0 + origin_x_, y0 + origin_y_, 1.0);
    cairo_restore(cr_);
}

} // namespace velmorant::ui
