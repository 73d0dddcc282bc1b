// The one abstract drawing target of the editor. Coordinates are logical pixels; the renderer
// multiplies by its device scale. Images are at device resolution and drawn pixel for pixel, except
// by image_scaled. One thread per renderer.
#pragma once

#include "render/color.h"
#include "render/image.h"
#include "widgets/geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmorant::ui {

struct TextStyle {
    double size = 12.0; // logical pixels
    Color color;
    std::uint8_t weight = 0; // 0 normal, 1 bold
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right: which edge the x given to text is
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // Device pixels per logical pixel.
    virtual double scale() const = 0;
    // Paints the colour over everything inside the current clip.
    virtual void clear(const Color& color) = 0;
    // Saves the state and intersects the clip with the union of the rectangles (none: clips all).
    virtual void push_clip(const Rect* rects, std::size_t count) = 0;
    virtual void pop_clip() = 0;
    // What is drawn until end_fade fades out over `band` logical pixels at the area's top and bottom.
    // Does not nest: a second begin_fade drops the first one's region.
    virtual void begin_fade(const Rect& area, double band) = 0;
    virtual void end_fade() = 0;
    // Opacity groups nest; the defaults draw the group opaque.
    virtual void begin_opacity() {}
    virtual void end_opacity(double alpha) { (void)alpha; }
    // Copies the image's pixels (alpha included, not blended) to the target's device origin.
    virtual void backdrop(const Image& image) = 0;
    // Draws `content` into a layer kept under `id`, redrawn only when `hash` or the sub-pixel
    // placement changes, then shows it. Callers fold the area's size into the hash.
    virtual void cached(int id, const Rect& area, std::uint64_t hash,
                        const std::function<void(Renderer&)>& content) = 0;
    virtual void image(const Image& image, double x, double y, double alpha) = 0;
    virtual void image_clipped(const Image& image, double x, double y, const Rect& clip) = 0;
    // Clipped to the pie slice around (cx, cy) from `start` to `end` (radians, clockwise on screen).
    virtual void image_wedge(const Image& image, double x, double y, double cx, double cy, double radius,
                             double start, double end) = 0;
    // Centred on (x, y), rotated by `angle` radians.
    virtual void image_rotated(const Image& image, double x, double y, double angle) = 0;
    // Stretched onto the area, clipped to its rounded outline.
    virtual void image_scaled(const Image& image, const Rect& area, double radius) = 0;
    virtual void fill(const Rect& rect, double radius, const Color& color) = 0;
    virtual void stroke(const Rect& rect, double radius, const Color& color, double width) = 0;
    virtual void polyline(const Point* points, std::size_t count, const Color& color, double width) = 0;
    // Fills between the line through the points and the baseline, shaded from `top` to `bottom`.
    virtual void area(const Point* points, std::size_t count, double baseline, const Color& top,
                      const Color& bottom) = 0;
    virtual void circle(double cx, double cy, double radius, const Color& color) = 0;
    virtual void arc(double cx, double cy, double radius, double start, double end, const Color& color,
                     double width) = 0;
    virtual void text(double x, double baseline_y, const char* utf8, const TextStyle& style) = 0;
    // The default estimates from the character count: 0.57 of the size per character, 0.64 bold.
    virtual double text_width(const char* utf8, const TextStyle& style);
    // The default fills with the channel-wise average of the two colours.
    virtual void gradient(const Rect& rect, double radius, const Color& from, const Color& to);
    // Replaces the area (rounded by `radius`) with a blurred copy of what is drawn there; `key`
    // names that content, so an unchanged key may reuse the last blur.
    virtual void blur_region(const Rect& area, double radius, double blur, std::uint64_t key) = 0;
};

} // namespace velmorant::ui
