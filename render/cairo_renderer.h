// The renderer on a cairo image surface. Besides mapping every operation onto cairo it adds what
// cairo lacks: pixel-strip fades, opacity groups by surface snapshots, per-widget cached layers and
// one cached frosted-glass blur. The target surface belongs to the caller; one thread per renderer.
#pragma once

#include "render/renderer.h"

#include <cairo.h>

#include <cstdint>
#include <map>
#include <vector>

namespace velmorant::ui {

// As cairo_image_surface_create, but pixels of kMappedPixelBytes or more are mapped for the surface
// alone and unmapped when it is destroyed, so a freed back buffer or layer returns to the system.
// A surface in error when it cannot be made.
cairo_surface_t* create_pixel_surface(cairo_format_t format, int width, int height);

class CairoRenderer final : public Renderer {
public:
    // One saved rectangle of target pixels (device pixels of the target) and a weight per row,
    // 0..256: how much of what was drawn since begin_fade the row keeps.
    struct Strip {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint32_t> saved;
        std::vector<int> weights;
    };

    // An owned ARGB32 surface, the content hash it was drawn with and the sub-pixel phase of its
    // top-left corner (each 0 <= f < 1).
    struct Layer {
        cairo_surface_t* surface = nullptr;
        std::uint64_t hash = 0;
        double fx = 0.0;
        double fy = 0.0;
    };

    CairoRenderer(cairo_surface_t* surface, double scale);
    // A renderer on a region of the window: `surface` pixel (0, 0) sits at device position
    // (origin_x, origin_y) of the window, and coordinates stay the window's logical ones.
    CairoRenderer(cairo_surface_t* surface, double scale, std::int32_t origin_x, std::int32_t origin_y);
    ~CairoRenderer() override;
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    // Straight-alpha colour as the cairo source.
    void source(const Color& color);
    // The rounded-rectangle path; a radius of 0 or less gives the plain rectangle.
    void path(const Rect& rect, double radius);
    // Draws the image with its top-left at window device position (dx, dy), rounded to whole pixels.
    void blit(const Image& image, double dx, double dy, double alpha);

    double scale() const override { return scale_; }
    void clear(const Color& color) override;
    void push_clip(const Rect* rects, std::size_t count) override;
    // An unbalanced pop_clip is ignored (a restore without a save would stop the context drawing).
    void pop_clip() override;
    void begin_fade(const Rect& area, double band) override;
    void end_fade() override;
    void begin_opacity() override;
    void end_opacity(double alpha) override;
    void backdrop(const Image& image) override;
    // An empty function is content that draws nothing: the id's layer is dropped and nothing shows.
    void cached(int id, const Rect& area, std::uint64_t hash,
                const std::function<void(Renderer&)>& content) override;
    void image(const Image& image, double x, double y, double alpha) override;
    void image_clipped(const Image& image, double x, double y, const Rect& clip) override;
    void image_wedge(const Image& image, double x, double y, double cx, double cy, double radius,
                     double start, double end) override;
    void image_rotated(const Image& image, double x, double y, double angle) override;
    void image_scaled(const Image& image, const Rect& area, double radius) override;
    void fill(const Rect& rect, double radius, const Color& color) override;
    void stroke(const Rect& rect, double radius, const Color& color, double width) override;
    void polyline(const Point* points, std::size_t count, const Color& color, double width) override;
    void area(const Point* points, std::size_t count, double baseline, const Color& top,
              const Color& bottom) override;
    void circle(double cx, double cy, double radius, const Color& color) override;
    void arc(double cx, double cy, double radius, double start, double end, const Color& color,
             double width) override;
    void text(double x, double baseline_y, const char* utf8, const TextStyle& style) override;
    double text_width(const char* utf8, const TextStyle& style) override;
    void gradient(const Rect& rect, double radius, const Color& from, const Color& to) override;
    void blur_region(const Rect& area, double radius, double blur, std::uint64_t key) override;

private:
    // The device bounds of one push_clip level in target pixels; `exact` when the level's clip is
    // that rectangle itself (one rectangle or none).
    struct ClipBox {
        int x0, y0, x1, y1;
        bool exact;
    };

    void select_font(const TextStyle& style);
    // Shows a layer by compositing its pixels straight into the target where the clip is a plain
    // rectangle; false when cairo must do it.
    bool blit_layer(cairo_surface_t* layer, int x, int y);

    std::vector<Strip> strips_;
    std::vector<std::vector<std::uint8_t>> snapshots_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    double scale_;
    std::int32_t origin_x_;
    std::int32_t origin_y_;
    std::map<int, Layer> layers_;
    Image blur_;
    std::uint64_t blur_key_ = 0;
    std::vector<std::uint8_t> spare_snapshot_; // the last closed group's buffer, kept for the next
    std::vector<ClipBox> clips_;               // one per open push_clip
};

} // namespace velmorant::ui
