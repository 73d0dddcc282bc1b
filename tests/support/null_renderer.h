// A renderer that draws nothing, for tests and benchmarks that count or catch a few calls (or the
// painting code's own allocations) without pixels. Layers run their content at once; text widths
// and gradients keep the interface's defaults. Header only.
#pragma once

#include "render/renderer.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmorant::test {

class NullRenderer : public ui::Renderer {
public:
    double scale() const override { return 1.0; }
    void clear(const ui::Color&) override {}
    void push_clip(const ui::Rect*, std::size_t) override {}
    void pop_clip() override {}
    void begin_fade(const ui::Rect&, double) override {}
    void end_fade() override {}
    void backdrop(const ui::Image&) override {}
    void cached(int, const ui::Rect&, std::uint64_t,
                const std::function<void(ui::Renderer&)>& content) override {
        if (content) content(*this);
    }
    void image(const ui::Image&, double, double, double) override {}
    void image_clipped(const ui::Image&, double, double, const ui::Rect&) override {}
    void image_wedge(const ui::Image&, double, double, double, double, double, double, double) override {}
    void image_rotated(const ui::Image&, double, double, double) override {}
    void image_scaled(const ui::Image&, const ui::Rect&, double) override {}
    void fill(const ui::Rect&, double, const ui::Color&) override {}
    void stroke(const ui::Rect&, double, const ui::Color&, double) override {}
    void polyline(const ui::Point*, std::size_t, const ui::Color&, double) override {}
    void area(const ui::Point*, std::size_t, double, const ui::Color&, const ui::Color&) override {}
    void circle(double, double, double, const ui::Color&) override {}
    void arc(double, double, double, double, double, const ui::Color&, double) override {}
    void text(double, double, const char*, const ui::TextStyle&) override {}
    void blur_region(const ui::Rect&, double, double, std::uint64_t) override {}
};

} // namespace velmorant::test
