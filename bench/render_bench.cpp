// What the editor's frame budget feels: the frosted-glass blur at two radii (its cost must not grow
// with the radius), a glass region drawn cold and warm, an opacity group over the whole window, and
// the blit of a knob-sized cached layer, which every widget pays every frame.
#include <benchmark/benchmark.h>

#include "render/cairo_renderer.h"
#include "render/image.h"

#include <cairo.h>

#include <cmath>
#include <random>

namespace {

using namespace velmorant::ui;

Image noise(int w, int h) {
    Image image{w, h, ImagePixels(std::size_t(w) * h)};
    std::mt19937 rng(5);
    for (auto& p : image.pixels) p = rng() | 0xFF000000u;
    return image;
}

void BM_Blur1200x800(benchmark::State& state) {
    Image image = noise(1200, 800);
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        blur(image, radius);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1200 * 800);
}
BENCHMARK(BM_Blur1200x800)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// A window surface with something colourful on it.
struct Window {
    cairo_surface_t* surface;
    Window(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
        cairo_t* cr = cairo_create(surface);
        for (int i = 0; i < 40; ++i) {
            cairo_set_source_rgb(cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0);
            cairo_arc(cr, (i * 97) % w, (i * 61) % h, 40 + i % 60, 0, 6.3);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
    }
    ~Window() { cairo_surface_destroy(surface); }
};

// The settings drawer's glass: 420 × 700 logical pixels with a blur of 24.
void BM_BlurRegion(benchmark::State& state) {
    const bool warm = state.range(0) != 0;
    Window window(1200, 800);
    CairoRenderer r(window.surface, 1.0);
    std::uint64_t key = 1;
    for (auto _ : state) {
        r.blur_region({760, 60, 420, 700}, 16, 24, warm ? 1 : ++key);
    }
}
BENCHMARK(BM_BlurRegion)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OpacityGroupFullWindow(benchmark::State& state) {
    const double scale = state.range(0) / 100.0;
    const int w = static_cast<int>(std::ceil(state.range(1) * scale));
    const int h = static_cast<int>(std::ceil(state.range(2) * scale));
    Window window(w, h);
    CairoRenderer r(window.surface, scale);
    for (auto _ : state) {
        r.begin_opacity();
        r.fill({100, 100, 200, 100}, 8, {1, 1, 1, 1});
        r.end_opacity(0.5);
    }
}
BENCHMARK(BM_OpacityGroupFullWindow)
    ->ArgNames({"scale", "w", "h"})
    ->Args({100, 1200, 800})
    ->Args({150, 2000, 1300})
    ->Unit(benchmark::kMillisecond);

// A knob's cached dial, unchanged since the last frame: size in logical pixels at a scale in per cent
// (a module card knob at 100 %, a large one at 125 %), and a 1 × 1 layer for the fixed cost of a hit.
void BM_CachedLayerHit(benchmark::State& state) {
    const double size = static_cast<double>(state.range(0));
    const double scale = state.range(1) / 100.0;
    Window window(1500, 1000);
    CairoRenderer r(window.surface, scale);
    const auto knob = [size](Renderer& layer) {
        layer.circle(400 + size / 2, 200 + size / 2, size * 0.42, {0.2, 0.2, 0.25, 1});
        layer.arc(400 + size / 2, 200 + size / 2, size * 0.36, 2.4, 6.9, {1, 0.36, 0.54, 1}, 3);
    };
    const std::function<void(Renderer&)> content = knob;
    r.cached(1, {400, 200, size, size}, 42, content);
    for (auto _ : state) r.cached(1, {400, 200, size, size}, 42, content);
}
BENCHMARK(BM_CachedLayerHit)
    ->ArgNames({"size", "scale"})
    ->Args({44, 100})
    ->Args({56, 125})
    ->Args({1, 100})
    ->Unit(benchmark::kMicrosecond);

} // namespace
