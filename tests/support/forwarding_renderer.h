// A renderer that passes every call on to another one, for tests and benchmarks that watch or
// change one or two calls of a real renderer and draw the rest as it does. Header only: binaries
// that include it link the renderer library.
#pragma once

#include "render/renderer.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmorant::test {

// Each override passes its arguments on unchanged and returns what the target returns. A subclass
// overrides just the calls it cares about and can still reach the real renderer through `to`.
class ForwardingRenderer : public ui::Renderer {
public:
    // Keeps a reference, not a copy, so `target` must outlive this object.
    explicit ForwardingRenderer(ui::Renderer& target) : to(target) {}

    double scale() const override { return to.scale(); }
    void clear(const ui::Color& c) override { to.clear(c); }
    void push_clip(const ui::Rect* rects, std::size_t count) override { to.push_clip(rects, count); }
    void pop_clip() override { to.pop_clip(); }
    void begin_fade(const ui::Rect& area, double band) override { to.begin_fade(area, band); }
    void end_fade() override { to.end_fade(); }
    // The interface has defaults for the opacity pair, `text_width` and `gradient`: NullRenderer
    // does without them. Leaving one out here would still compile, but the default would run
    // instead of the target's own version.
    void begin_opacity() override { to.begin_opacity(); }
    void end_opacity(double alpha) override { to.end_opacity(alpha); }
    void backdrop(const ui::Image& image) override { to.backdrop(image); }
    void cached(int id, const ui::Rect& area, std::uint64_t hash,
                const std::function<void(ui::Renderer&)>& content) override {
        // The target decides which renderer the content draws into. A subclass that must see the
        // calls made inside a layer has to override this too, as UncachedRenderer does.
        to.cached(id, area, hash, content);
    }
    void image(const ui::Image& image, double x, double y, double alpha) override {
        to.image(image, x, y, alpha);
    }
    void image_clipped(const ui::Image& image, double x, double y, const ui::Rect& clip) override {
        to.image_clipped(image, x, y, clip);
    }
    void image_wedge(const ui::Image& image, double x, double y, double cx, double cy, double radius,
                     double start, double end) override {
        to.image_wedge(image, x, y, cx, cy, radius, start, end);
    }
    void image_rotated(const ui::Image& image, double x, double y, double angle) override {
        to.image_rotated(image, x, y, angle);
    }
    void image_scaled(const ui::Image& image, const ui::Rect& area, double radius) override {
        to.image_scaled(image, area, radius);
    }
    void fill(const ui::Rect& rect, double radius, const ui::Color& color) override {
        to.fill(rect, radius, color);
    }
    void stroke(const ui::Rect& rect, double radius, const ui::Color& color, double width) override {
        to.stroke(rect, radius, color, width);
    }
    void polyline(const ui::Point* points, std::size_t count, const ui::Color& color, double width) override {
        to.polyline(points, count, color, width);
    }
    void area(const ui::Point* points, std::size_t count, double baseline, const ui::Color& top,
              const ui::Color& bottom) override {
        to.area(points, count, baseline, top, bottom);
    }
    void circle(double cx, double cy, double radius, const ui::Color& color) override {
        to.circle(cx, cy, radius, color);
    }
    void arc(double cx, double cy, double radius, double start, double end, const ui::Color& color,
             double width) override {
        to.arc(cx, cy, radius, start, end, color, width);
    }
    void text(double x, double baseline_y, const char* utf8, const ui::TextStyle& style) override {
        to.text(x, baseline_y, utf8, style);
    }
    double text_width(const char* utf8, const ui::TextStyle& style) override {
        // Measured by the target, so layout based on text widths matches what the target draws.
        return to.text_width(utf8, style);
    }
    void gradient(const ui::Rect& rect, double radius, const ui::Color& from,
                  const ui::Color& to_colour) override {
        // The last parameter is `to_colour` because a parameter called `to` would hide the member
        // this call goes through.
        to.gradient(rect, radius, from, to_colour);
    }
    void blur_region(const ui::Rect& area, double radius, double blur, std::uint64_t key) override {
        to.blur_region(area, radius, blur, key);
    }

protected:
    // Protected, so that subclasses can call the target directly before, after or instead of
    // forwarding.
    ui::Renderer& to;
};

// Draws every layer straight through instead of keeping it: the picture a renderer's cached
// layers must reproduce.
class UncachedRenderer : public ForwardingRenderer {
public:
    using ForwardingRenderer::ForwardingRenderer;
    // The id, area and hash are ignored, so the content runs on each call even when the hash has
    // not changed.
    void cached(int, const ui::Rect&, std::uint64_t,
                const std::function<void(ui::Renderer&)>& content) override {
        // Passing `*this` and not `to` brings layers nested in the content back here, so they are
        // drawn straight through as well. An empty function is skipped, since calling one throws.
        if (content) content(*this);
    }
};

} // namespace velmorant::test
