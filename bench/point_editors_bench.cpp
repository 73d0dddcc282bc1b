// A frame of the envelope graphs while every modulator plays: 19 envelope editors laid out over a
// 1200 × 800 window as the signal page shows them, the playheads moving each frame, drawn as the
// editor draws a live change (a partial frame clipped to the editors' live rects) by the cairo
// renderer. Budget: 2 ms, the same as a knob drag; the cached grid layers must not be redrawn
// (the "grid_redraws" counter stays 0). Measured with the skin's dot sprites and without them
// (vector dots: a flat skin, or a skin that lacks them).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/live_state.h"
#include "model/band_types.h"
#include "model/envelope.h"
#include "model/make_module.h"
#include "pages/point_editors/envelope_editor.h"
#include "pages/point_editors/eq_editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/forwarding_renderer.h"
#include "tests/support/null_renderer.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

// Passes every call to the cairo renderer and counts the layers it is asked to draw.
class CountingRenderer final : public test::ForwardingRenderer {
public:
    using ForwardingRenderer::ForwardingRenderer;
    long layer_draws = 0;

    void cached(int id, const Rect& area, std::uint64_t hash,
                const std::function<void(Renderer&)>& content) override {
        to.cached(id, area, hash, [&](Renderer& layer) {
            ++layer_draws;
            content(layer);
        });
    }
};

// A shape of eight points with every segment kind.
EnvShape busy_shape(int envelope) {
    EnvShape s;
    s.on = 1;
    s.count = 8;
    for (int i = 0; i < 8; ++i)
        s.points[std::size_t(i)] = {float(i) / 7.0f, float((i * 5 + envelope) % 8) / 7.0f,
                                    i % 2 ? -5.0f / 7.0f : 0.6f, i % kSegmentKinds};
    return s;
}

void BM_EnvelopePlayheadsFrame(benchmark::State& state) {
    test::PageModel model;
    model.size = {1200, 800};
    LiveState& live = model.make_live();
    live.key_held.store(1);
    std::vector<std::unique_ptr<EnvelopeEditor>> editors;
    for (int e = 0; e < kModulators; ++e) {
        model.patch.envelopes[std::size_t(e)].length = float(1 + e % 4);
        write_env(model.patch, e, busy_shape(e));
        auto editor = std::make_unique<EnvelopeEditor>(model, e);
        // Four columns of five graphs, each in a 300 × 160 envelope view.
        editor->rect = {double(e % 4) * 300.0 + 12.0, double(e / 4) * 160.0 + 28.0, 276.0, 120.0};
        editor->layer = e + 1;
        editors.push_back(std::move(editor));
    }

    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    // Baked dots, as a skin with the envelope dot sprites has them; without, every dot is drawn as
    // vectors.
    if (state.range(0) == 1)
        for (int slot = 0; slot < 4; ++slot) {
            Image dot = sprite_canvas(1.0, 30, 30);
            for (auto& p : dot.pixels) p = 0x80808080u;
            skin->sprites["dot/env/" + std::to_string(slot)] = dot;
        }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
    long grid_redraws = 0;
    {
        CairoRenderer cairo(surface, 1.0);
        CountingRenderer renderer(cairo);
        const Painter painter(renderer, *skin, false);
        std::vector<Rect> rects;
        float position = 0.0f;
        const auto frame = [&] {
            position = position >= 1.0f ? 0.0f : position + 0.004f;
            for (int e = 0; e < kModulators; ++e) {
                live.modulator_positions[std::size_t(e)].store(position);
                live.modulator_values[std::size_t(e)].store(1.0f - position);
            }
            rects.clear();
            for (const auto& editor : editors) editor->live_rects(rects);
            renderer.push_clip(rects.data(), rects.size());
            for (const auto& editor : editors) {
                renderer.fill(editor->rect, 8.0, skin->theme.well);
                editor->paint(painter);
            }
            renderer.pop_clip();
        };
        renderer.clear(skin->theme.background);
        frame(); // the first frame draws the grid layers
        renderer.layer_draws = 0;
        for (auto _ : state) frame();
        grid_redraws = renderer.layer_draws;
    }
    cairo_surface_destroy(surface);
    state.counters["grid_redraws"] = double(grid_redraws);
}
BENCHMARK(BM_EnvelopePlayheadsFrame)->ArgName("dot_sprites")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- the EQ display ----
// One EQ editor the size of a wide EQ card's graph (568 × 260) in a 1200 × 800 window, drawn as a
// live frame: clipped to its live rect, the well filled, then the editor's paint. The spectrum
// moves every frame, as it does while sound plays. Counters: the band designs per frame (through
// the editor's design seam) and the most allocations any frame made.

constexpr int kEqId = 9;
constexpr Rect kEqRect{316, 246, 568, 260};

long g_eq_designs = 0;
dsp::BandDesign counted_design(BandData const& band, double rate) {
    ++g_eq_designs;
    return band_design(band, rate);
}

// Sixteen bands over the plane: four nine-peak MULTI PEAK bands among bells, shelves, cuts, a
// spread bell, a notch and a comb; each band's gain (or frequency) fed by its own modulator.
void sixteen_bands(test::PageModel& model) {
    model.patch.rack.count = 1;
    ModuleData& eq = model.patch.rack.modules[0];
    eq = make_module(ModuleType::Eq, kEqId, 0);
    eq.band_count = kEqBands;
    int32_t const types[kEqBands] = {kLowCut,     kMultiPeak, kBell,      kLowShelf, kMultiPeak, kBell,
                                     kSpreadBell, kNotch,     kMultiPeak, kBell,     kHighShelf, kComb,
                                     kMultiPeak,  kBell,      kBell,      kHighCut};
    for (int b = 0; b < kEqBands; ++b) {
        BandData& band = eq.bands[std::size_t(b)];
        band = default_band();
        band.on = 1;
        band.type = types[b];
        band.freq = float(30.0 * std::pow(600.0, b / 15.0));
        band.gain = float((b % 5) * 3 - 6);
        band.q = 1.5f;
        band.slope = 2.0f;
        band.spread = 0.4f;
        band.comb_feedback = 0.5f;
        band.comb_mix = 0.4f;
        band.peaks = 9;
        band.spread_mode = b % 3;
        band.spread_dir = b % 3;
    }
}

void route_every_band(test::PageModel& model) {
    model.patch.routes.count = kEqBands;
    for (int b = 0; b < kEqBands; ++b) {
        model.patch.envelopes[std::size_t(b)].on = 1;
        bool const gain = band_has_gain(model.patch.rack.modules[0].bands[std::size_t(b)].type);
        model.patch.routes.items[std::size_t(b)] = {
            b, kEqId * 64 + 3 * b + (gain ? 0 : 1), 0.4f, 1, 0.0f, 0.0f, 0};
    }
}

// Draws nothing: a frame through it shows what the editor's own code allocates, without cairo's.
// A layer is drawn again only when its key changes, as a caching renderer would.
class LayerKeyRenderer final : public test::NullRenderer {
public:
    void cached(int, const Rect&, std::uint64_t hash,
                const std::function<void(Renderer&)>& content) override {
        if (hash != last_) content(*this);
        last_ = hash;
    }

private:
    std::uint64_t last_ = 0;
};

enum EqFrame { kIdle = 0, kGhosts = 1, kGlow = 2, kAfterEdit = 3 };

void BM_EqEditorFrame(benchmark::State& state) {
    auto const mode = static_cast<EqFrame>(state.range(0));
    test::PageModel model;
    model.size = {1200, 800};
    sixteen_bands(model);
    if (mode == kGhosts) route_every_band(model);
    LiveState& live = model.make_live();
    live.key_held.store(mode == kGhosts ? 1 : 0);
    EqEditor editor(model, kEqId);
    editor.rect = kEqRect;
    editor.layer = 1;
    editor.designer = &counted_design;
    if (mode == kGlow) editor.glows[4] = 1.0;

    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    // Baked band and ghost dots, as a skin with those sprites has them; without, vector dots.
    if (state.range(1) == 1)
        for (int b = 0; b < kEqBands; ++b) {
            Image ghost = sprite_canvas(1.0, 34, 34);
            Image dot = sprite_canvas(1.0, 38, 38);
            for (auto& p : ghost.pixels) p = 0x40404040u;
            for (auto& p : dot.pixels) p = 0x80808080u;
            skin->sprites["dot/ghost/" + std::to_string(b)] = ghost;
            skin->sprites["dot/band/" + std::to_string(b)] = dot;
        }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
    long designs = 0;
    long most_allocations = 0;
    {
        CairoRenderer renderer(surface, 1.0);
        const Painter painter(renderer, *skin, false);
        std::vector<Rect> rects;
        rects.reserve(4);
        int step = 0;
        BandData edited = model.patch.rack.modules[0].bands[2];
        const auto frame = [&] {
            ++step;
            for (int i = 0; i < kSpectrumBands; ++i)
                model.spectrum_buffer.levels_db[std::size_t(i)] =
                    -50.0 + 30.0 * std::sin(0.07 * i + 0.3 * step);
            for (int b = 0; b < kEqBands; ++b)
                live.modulator_values[std::size_t(b)].store(0.5f + 0.5f * float(std::sin(0.05 * step + b)));
            if (mode == kAfterEdit) {
                edited.gain = float(step % 24) - 12.0f;
                send_band_edit(model, kEqId, 2, edited);
                model.edits.clear();
            }
            rects.clear();
            editor.live_rects(rects);
            renderer.push_clip(rects.data(), rects.size());
            renderer.fill(editor.rect, 10.0, skin->theme.well);
            editor.paint(painter);
            renderer.pop_clip();
        };
        renderer.clear(skin->theme.background);
        frame();
        frame(); // the caches settle
        g_eq_designs = 0;
        for (auto _ : state) {
            test::AllocGuard guard;
            frame();
            most_allocations = std::max(most_allocations, guard.count());
        }
        designs = g_eq_designs;
    }
    cairo_surface_destroy(surface);
    // The same frame twice more without cairo; the second's allocations are the editor's own.
    long own = 0;
    {
        LayerKeyRenderer null;
        const Painter painter(null, *skin, false);
        for (int pass = 0; pass < 2; ++pass) {
            if (mode == kAfterEdit) {
                BandData edited = model.patch.rack.modules[0].bands[2];
                edited.gain += 1.0f;
                send_band_edit(model, kEqId, 2, edited);
                model.edits.clear();
            }
            test::AllocGuard guard;
            editor.paint(painter);
            own = guard.count();
        }
    }
    state.counters["designs_per_frame"] = double(designs) / double(state.iterations());
    state.counters["allocations"] = double(most_allocations);
    state.counters["own_allocations"] = double(own);
}
BENCHMARK(BM_EqEditorFrame)
    ->ArgNames({"idle0_ghosts1_glow2_edit3", "dot_sprites"})
    ->ArgsProduct({{kIdle, kGhosts, kGlow, kAfterEdit}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The spectrum alone at a UI scale of 150 %: the levels folded into columns and the image built
// and blitted.
void BM_EqSpectrum(benchmark::State& state) {
    test::PageModel model;
    sixteen_bands(model);
    model.make_live();
    EqEditor editor(model, kEqId);
    editor.rect = kEqRect;
    auto skin = flat_skin(ThemeSpec{}, 150, Size{});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1800, 1200);
    long most_allocations = 0;
    {
        CairoRenderer renderer(surface, 1.5);
        const Painter painter(renderer, *skin, false);
        int step = 0;
        const auto frame = [&] {
            ++step;
            for (int i = 0; i < kSpectrumBands; ++i)
                model.spectrum_buffer.levels_db[std::size_t(i)] =
                    -50.0 + 30.0 * std::sin(0.07 * i + 0.3 * step);
            editor.paint_spectrum(painter);
        };
        frame();
        for (auto _ : state) {
            test::AllocGuard guard;
            frame();
            most_allocations = std::max(most_allocations, guard.count());
        }
    }
    cairo_surface_destroy(surface);
    state.counters["allocations"] = double(most_allocations);
}
BENCHMARK(BM_EqSpectrum)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
