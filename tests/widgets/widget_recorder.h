// The widget tests' renderer: records like the recording renderer, and also names the sprite each
// image call drew, keeps the angles of arcs and wedges and the centre of circles, and caches layers
// as a real renderer does (content drawn only when the key of its id changes), counting the draws.
#pragma once

#include "render/color_alpha.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/support/recording_renderer.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmorant::test {

struct WidgetRecorder : RecordingRenderer {
    struct Arc {
        double cx, cy, radius, start, end;
        ui::Color colour;
        double width;
    };
    struct Wedge {
        std::string name;
        double x, y, radius, start, end;
    };
    struct Disc {
        double cx, cy, radius;
        ui::Color colour;
    };

    const ui::Skin* skin = nullptr;
    std::vector<std::string> drawn; // sprite names of every image call, in order
    std::vector<Arc> arcs;
    std::vector<Wedge> wedges;
    std::vector<Disc> discs;
    std::vector<std::string> texts;
    std::map<int, std::uint64_t> layer_keys;
    int layer_draws = 0; // content functions run

    void reset() {
        calls.clear();
        drawn.clear();
        arcs.clear();
        wedges.clear();
        discs.clear();
        texts.clear();
    }

    void cached(int id, const ui::Rect& area, std::uint64_t hash,
                const std::function<void(ui::Renderer&)>& content) override {
        record_only("cached", area);
        calls.back().id = id;
        const auto it = layer_keys.find(id);
        if (it != layer_keys.end() && it->second == hash) return;
        layer_keys[id] = hash;
        ++layer_draws;
        if (content) content(*this);
    }
    void image(const ui::Image& img, double x, double y, double alpha) override {
        RecordingRenderer::image(img, x, y, alpha);
        name_last(img);
    }
    void image_clipped(const ui::Image& img, double x, double y, const ui::Rect& clip) override {
        RecordingRenderer::image_clipped(img, x, y, clip);
        calls.back().rect = clip; // the part shown matters more than the image's size
        name_last(img);
    }
    void image_wedge(const ui::Image& img, double x, double y, double cx, double cy, double radius,
                     double start, double end) override {
        RecordingRenderer::image_wedge(img, x, y, cx, cy, radius, start, end);
        name_last(img);
        wedges.push_back({drawn.back(), x, y, radius, start, end});
    }
    void image_rotated(const ui::Image& img, double x, double y, double angle) override {
        RecordingRenderer::image_rotated(img, x, y, angle);
        name_last(img);
    }
    void image_scaled(const ui::Image& img, const ui::Rect& area, double radius) override {
        RecordingRenderer::image_scaled(img, area, radius);
        name_last(img);
    }
    void arc(double cx, double cy, double radius, double start, double end, const ui::Color& colour,
             double width) override {
        RecordingRenderer::arc(cx, cy, radius, start, end, colour, width);
        arcs.push_back({cx, cy, radius, start, end, colour, width});
    }
    void circle(double cx, double cy, double radius, const ui::Color& colour) override {
        RecordingRenderer::circle(cx, cy, radius, colour);
        discs.push_back({cx, cy, radius, colour});
    }
    void text(double x, double baseline_y, const char* utf8, const ui::TextStyle& style) override {
        RecordingRenderer::text(x, baseline_y, utf8, style);
        texts.push_back(utf8 ? utf8 : "");
        last_style = style;
    }

    // The recorded calls of one operation, in order.
    std::vector<Call> of(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }

    ui::TextStyle last_style;

private:
    void record_only(const char* op, const ui::Rect& rect) { calls.push_back({op, rect, {}, 0.0, {}, 0}); }
    void name_last(const ui::Image& img) {
        std::string name = "?";
        if (skin)
            for (const auto& [key, stored] : skin->sprites)
                if (&stored == &img) name = key;
        calls.back().text = name;
        drawn.push_back(name);
    }
};

// A solid sprite of w × h device pixels.
inline ui::Image solid_image(int w, int h, std::uint32_t pixel = 0xff808080u) {
    ui::Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), pixel);
    return img;
}

inline bool same_colour(const ui::Color& a, const ui::Color& b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
           std::abs(a.a - b.a) < 1e-9;
}

using ui::with_alpha;

} // namespace velmorant::test
