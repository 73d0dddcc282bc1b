// A renderer that records its calls instead of drawing, keeping the four default operations of
// the interface, so tests can see clips, fills, texts and sprite draws. Header only: binaries that
// include it link the renderer library.
#pragma once

#include "render/renderer.h"

#include <string>
#include <vector>

namespace velmorant::test {

// Each override reduces its arguments to one Call through `record`, so the order of `calls` is the
// order of painting. The operations left to the interface's defaults add no entry under their own
// names.
class RecordingRenderer : public ui::Renderer {
public:
    // One flat shape for all operations: what an operation does not fill stays at its default, so
    // check `op` before reading the rest.
    struct Call {
        std::string op;
        ui::Rect rect;
        ui::Color color;
        // It also holds the rectangle count of a clip, the band of a fade, the hash of a layer,
        // the area of an image's clip, the sweep of a wedge and the alignment of a text.
        double value = 0.0; // alpha, radius, width or angle, whichever the operation has
        std::string text;
        int id = 0;
    };

    // `clear()` adds an entry here like other operations and does not empty the list.
    std::vector<Call> calls;
    // What `scale()` reports; a test can set it before painting.
    double device_scale = 1.0;

    // Names of the recorded operations in order.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.op);
        return out;
    }

    double scale() const override { return device_scale; }
    void clear(const ui::Color& color) override { record("clear", {}, color); }
    void push_clip(const ui::Rect* rects, std::size_t count) override {
        // Just the first rectangle is kept: three rectangles give `rects[0]` and a value of 3.
        // With a count of 0 the pointer is not read, so it may be null.
        record("push_clip", count ? rects[0] : ui::Rect{}, {}, static_cast<double>(count));
    }
    void pop_clip() override { record("pop_clip"); }
    void begin_fade(const ui::Rect& area, double band) override { record("begin_fade", area, {}, band); }
    void end_fade() override { record("end_fade"); }
    void backdrop(const ui::Image& image) override {
        record("backdrop", {0, 0, double(image.width), double(image.height)});
    }
    void cached(int id, const ui::Rect& area, std::uint64_t hash,
                const std::function<void(ui::Renderer&)>& content) override {
        record("cached", area, {}, static_cast<double>(hash));
        // Must come before the content runs: its calls append their own entries, and `back()`
        // would then be one of those. The layer's operations follow its "cached" entry.
        calls.back().id = id;
        if (content) content(*this);
    }
    void image(const ui::Image& image, double x, double y, double alpha) override {
        record("image", {x, y, double(image.width), double(image.height)}, {}, alpha);
    }
    void image_clipped(const ui::Image& image, double x, double y, const ui::Rect& clip) override {
        // The value is the clip's area, so a 10 by 4 clip gives 40; the clip's position is not
        // kept.
        record("image_clipped", {x, y, double(image.width), double(image.height)}, {}, clip.w * clip.h);
    }
    void image_wedge(const ui::Image& image, double x, double y, double, double, double, double start,
                     double end) override {
        // Only the sweep is kept: a wedge from 1.0 to 2.5 gives 1.5. Its centre and radius are
        // dropped.
        record("image_wedge", {x, y, double(image.width), double(image.height)}, {}, end - start);
    }
    void image_rotated(const ui::Image& image, double x, double y, double angle) override {
        record("image_rotated", {x, y, double(image.width), double(image.height)}, {}, angle);
    }
    void image_scaled(const ui::Image&, const ui::Rect& area, double radius) override {
        record("image_scaled", area, {}, radius);
    }
    void fill(const ui::Rect& rect, double radius, const ui::Color& color) override {
        record("fill", rect, color, radius);
    }
    void stroke(const ui::Rect& rect, double, const ui::Color& color, double width) override {
        record("stroke", rect, color, width);
    }
    void polyline(const ui::Point* points, std::size_t count, const ui::Color& color, double width) override {
        // The first point stands for the whole line, as a rectangle of no size; an empty line
        // gives an empty one.
        record("polyline", count ? ui::Rect{points[0].x, points[0].y, 0, 0} : ui::Rect{}, color, width);
    }
    void area(const ui::Point* points, std::size_t count, double baseline, const ui::Color& top,
              const ui::Color&) override {
        // The rectangle mixes the first point's x with the baseline as y, and only the top colour
        // is kept.
        record("area", count ? ui::Rect{points[0].x, baseline, 0, 0} : ui::Rect{}, top);
    }
    void circle(double cx, double cy, double radius, const ui::Color& color) override {
        // The box around the circle: centre (10, 10) with radius 4 gives {6, 6, 8, 8}.
        record("circle", {cx - radius, cy - radius, 2 * radius, 2 * radius}, color, radius);
    }
    void arc(double cx, double cy, double radius, double, double, const ui::Color& color,
             double width) override {
        record("arc", {cx - radius, cy - radius, 2 * radius, 2 * radius}, color, width);
    }
    void text(double x, double baseline_y, const char* utf8, const ui::TextStyle& style) override {
        // Not a bounding box: y is the baseline, the width is 0 and the height is the font size.
        record("text", {x, baseline_y, 0, style.size}, style.color, style.align);
        // Null is recorded as an empty text, because a std::string cannot be assigned from a null
        // pointer.
        calls.back().text = utf8 ? utf8 : "";
    }
    void blur_region(const ui::Rect& area, double radius, double, std::uint64_t) override {
        record("blur_region", area, {}, radius);
    }

private:
    // Text and id start out empty; the operations that have them fill them in through
    // `calls.back()` right afterwards.
    void record(const char* op, const ui::Rect& rect = {}, const ui::Color& color = {}, double value = 0.0) {
        calls.push_back({op, rect, color, value, {}, 0});
    }
};

} // namespace velmorant::test
