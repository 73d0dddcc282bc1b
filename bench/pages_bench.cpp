// Cost of redrawing a wavetable preview's stack, as every step of a WT POSITION drag does: the
// 193-point frame of 64 harmonics on top evaluated and stroked, over the nine ghost frames the
// view keeps in its cached layer. The budget is 2 ms, an eighth of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <vector>

#include "editor/editor.h"
#include "pages/oscillators/wave_view.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr Rect kStack{16, 56, 268, 108}; // a full-size panel's preview at a 600-unit height

// The ten frames' points alone.
void BM_WavetableStackPoints(benchmark::State& state) {
    Oscillator osc;
    osc.kind = OscKind::Wavetable;
    osc.wave = 6; // a table drawn with all 64 harmonics
    float const* bank = preview_bank();
    std::vector<Point> points;
    for (auto _ : state) {
        for (int g = 0; g <= kWaveGhosts; ++g) {
            wave_frame_points(osc, bank, kStack, g / 9.0, points);
            benchmark::DoNotOptimize(points.data());
        }
    }
}
BENCHMARK(BM_WavetableStackPoints)->Unit(benchmark::kMicrosecond);

// The view's paint with a new position each time, so the frame on top is redrawn on every call.
void BM_WavetableStackRedraw(benchmark::State& state) {
    Editor editor{EditorContext{}, nullptr};
    Oscillator& osc = EditorTestAccess::patch(editor).oscillators[0];
    osc = Oscillator{};
    osc.kind = OscKind::Wavetable;
    osc.on = 1;
    osc.wave = 6;
    WaveView view(editor, 0, 1, true);
    view.rect = kStack;
    view.layer = 1;
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, {300, 200});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    {
        CairoRenderer renderer(surface, 1.0);
        Painter painter(renderer, *skin, false);
        preview_bank(); // installed before timing, as the plug-in's start-up does
        int step = 0;
        for (auto _ : state) {
            osc.wt_position = static_cast<float>((step++ % 100) / 100.0);
            view.paint(painter);
        }
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_WavetableStackRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
