// What the editor costs per frame and per gesture, against the 16.7 ms of a 60 Hz frame: the
// signatures on the heaviest patch the model allows (computed every frame; they allocate nothing
// but the one key string), a knob move on a full edit ring, where the edit is coalesced into the
// pending list, and `draw` into the cairo renderer offscreen: an idle frame as the window host runs
// it (the tick over silent spectrum taps, both signatures, and no drawing, as nothing changed), the
// live areas redrawn over an unchanged static layer, a knob whose live value moves (a partial
// frame) and one being dragged (whole frames), the tick's analysis of 32 spectrum taps with its frame, a
// whole frame over the fallback static layer against one over a baked backdrop, and a whole frame of 3000 x
// 1950 pixels. Draw benchmarks report the mean and the worst frame in milliseconds.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/frame_times.h"
#include "bench/spectrum_taps.h"
#include "editor/editor.h"
#include "editor/patch_hash.h"
#include "model/make_module.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/editor/editor_test_access.h"
#include "tests/engine/whole_patch.h"
#include "tests/support/alloc_guard.h"
#include "widgets/knob.h"

namespace velmorant::ui {
namespace {

void BM_SignatureOfTheHeaviestPatch(benchmark::State& state) {
    Patch const patch = test::heaviest_patch();
    for (auto _ : state) {
        Hash hash;
        hash_patch_picture(patch, hash);
        benchmark::DoNotOptimize(hash.value);
    }
}
BENCHMARK(BM_SignatureOfTheHeaviestPatch);

// An editor showing the heaviest patch.
std::unique_ptr<Editor> heaviest_editor(EditorContext context = {}) {
    auto editor = std::make_unique<Editor>(std::move(context), nullptr);
    EditorTestAccess::patch(*editor) = test::heaviest_patch();
    editor->follow_path();
    editor->finish_page_motion();
    return editor;
}

void BM_EditorSignatures(benchmark::State& state) {
    auto const editor = heaviest_editor();
    editor->choice("split") = 400; // the one key string the lookup makes is then needed
    long most = 0;
    for (auto _ : state) {
        test::AllocGuard guard;
        benchmark::DoNotOptimize(editor->signature());
        benchmark::DoNotOptimize(editor->live_signature());
        most = std::max(most, guard.count());
    }
    state.counters["allocations"] = double(most);
    // "split" fits the string's own buffer, so even the key string costs no heap block.
    if (most > 1) state.SkipWithError("the signatures allocated beyond the key string");
}
BENCHMARK(BM_EditorSignatures);

void BM_KnobMoveOnAFullRing(benchmark::State& state) {
    auto ring = std::make_unique<EditRing>();
    EditorContext context;
    context.edits = ring.get();
    Editor editor(std::move(context), nullptr);
    Edit insert;
    insert.kind = kind_of(EditKind::InsertModule);
    insert.module = make_module(ModuleType::Delay, 7, 0);
    editor.send(insert);
    Edit filler;
    filler.kind = 200;
    while (ring->push(filler)) {
    }
    Edit knob;
    knob.kind = kind_of(EditKind::ModuleParam);
    knob.index = 7;
    knob.sub = 1;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        knob.value = value;
        editor.send(knob);
    }
    state.counters["pending"] = double(editor.pending_edits().size());
}
BENCHMARK(BM_KnobMoveOnAFullRing);

// ---- drawing ----

// An offscreen window of `size` logical units at `scale` per cent, drawn by the cairo renderer.
struct Window {
    cairo_surface_t* surface;
    std::unique_ptr<CairoRenderer> renderer;

    Window(Size size, int scale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width * scale / 100,
                                             size.height * scale / 100)),
          renderer(std::make_unique<CairoRenderer>(surface, scale / 100.0)) {}
    ~Window() {
        renderer.reset();
        cairo_surface_destroy(surface);
    }
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;
};

// A skin of the first built-in theme; with a backdrop, one image of the window's size baked under
// the key the column layout draws.
std::shared_ptr<Skin> bench_skin(Size size, int scale, bool backdrop) {
    auto skin = flat_skin(builtin_themes()[0].spec, scale, size);
    if (backdrop) {
        Image image;
        image.width = size.width * scale / 100;
        image.height = size.height * scale / 100;
        image.pixels.assign(std::size_t(image.width) * std::size_t(image.height),
                            premultiplied(skin->theme.background, 1.0));
        skin->sprites["static/signal"] = std::move(image);
    }
    return skin;
}

// The knob until the rack page puts its own there: a live value that moves every frame.
Knob& moving_knob(Editor& editor, double& live_value) {
    Knob& knob = editor.root()->add<Knob>();
    knob.rect = {640, 300, 48, 48};
    knob.value = [] { return 0.4; };
    knob.text = [] { return std::string("40 %"); };
    knob.set = [](double) {};
    knob.live = [&live_value](double& v) {
        v = live_value;
        return true;
    };
    knob.tick(0.0);
    return knob;
}

// A frame in which nothing changes, as the window host runs it: the tick, while the engine keeps
// writing silence into `range(0)` spectrum taps (800 samples per frame, 48 kHz at 60 Hz), then
// both signatures, and a draw only if one of them moved (`draws` counts them: 0 when idle).
void BM_IdleFrame(benchmark::State& state) {
    auto live = std::make_unique<LiveState>();
    auto edits = std::make_unique<EditRing>();
    int const taps = static_cast<int>(state.range(0));
    for (int t = 0; t < taps; ++t) live->scope_taps[t].id = t + 1;
    EditorContext context;
    context.live = live.get();
    context.edits = edits.get();
    Editor editor(std::move(context), nullptr);
    auto const skin = bench_skin(editor.window(), 100, true);
    Window window(editor.window(), 100);
    double now = 1.0;
    std::uint64_t written = 0;
    std::uint64_t last_static = 0;
    std::uint64_t last_live = 0;
    auto frame = [&] {
        advance_spectrum_taps(*live, taps, written);
        editor.tick(now);
        now += 1.0 / 60.0;
        std::uint64_t const static_signature = editor.signature();
        std::uint64_t const live_signature = editor.live_signature();
        if (static_signature == last_static && live_signature == last_live) return false;
        bool const static_unchanged = static_signature == last_static;
        last_static = static_signature;
        last_live = live_signature;
        editor.draw(*window.renderer, *skin, static_unchanged);
        return true;
    };
    // The page settles first: its opening draws and the levels falling to silence.
    for (int i = 0; i < 600; ++i) frame();
    int draws = 0;
    FrameTimes times;
    for (auto _ : state) times.time([&] { draws += frame() ? 1 : 0; });
    times.report(state);
    state.counters["draws"] = draws;
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);

// The live layer redrawn over an unchanged static layer: every live area of the page, about a
// fifth of the window, whether or not anything in them moved.
void BM_DrawLiveAreas(benchmark::State& state) {
    Editor editor(EditorContext{}, nullptr);
    auto const skin = bench_skin(editor.window(), 100, true);
    Window window(editor.window(), 100);
    editor.draw(*window.renderer, *skin, false);
    FrameTimes times;
    for (auto _ : state) times.time([&] { editor.draw(*window.renderer, *skin, true); });
    times.report(state);
}
BENCHMARK(BM_DrawLiveAreas);

void BM_DrawKnobDragPartialFrame(benchmark::State& state) {
    Editor editor(EditorContext{}, nullptr);
    double live_value = 0.0;
    moving_knob(editor, live_value);
    auto const skin = bench_skin(editor.window(), 100, true);
    Window window(editor.window(), 100);
    editor.draw(*window.renderer, *skin, false);
    FrameTimes times;
    for (auto _ : state) {
        live_value = live_value > 0.99 ? 0.0 : live_value + 0.01;
        times.time([&] { editor.draw(*window.renderer, *skin, true); });
    }
    times.report(state);
}
BENCHMARK(BM_DrawKnobDragPartialFrame)->Unit(benchmark::kMicrosecond);

// The drag itself moves the knob's value, which is part of the static signature: whole frames.
void BM_DrawKnobDragWholeFrame(benchmark::State& state) {
    Editor editor(EditorContext{}, nullptr);
    double live_value = 0.5;
    Knob& knob = moving_knob(editor, live_value);
    double value = 0.0;
    knob.value = [&value] { return value; };
    knob.dragging = true;
    auto const skin = bench_skin(editor.window(), 100, true);
    Window window(editor.window(), 100);
    double now = 1.0;
    FrameTimes times;
    for (auto _ : state) {
        value = value > 0.99 ? 0.0 : value + 0.01;
        knob.tick(now);
        now += 1.0 / 60.0;
        times.time([&] { editor.draw(*window.renderer, *skin, false); });
    }
    times.report(state);
}
BENCHMARK(BM_DrawKnobDragWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_TickAndDrawWithSpectrumTaps(benchmark::State& state) {
    auto live = std::make_unique<LiveState>();
    auto edits = std::make_unique<EditRing>();
    fill_spectrum_taps(*live, kSpectrumSlots);
    EditorContext context;
    context.live = live.get();
    context.edits = edits.get();
    auto const editor = heaviest_editor(std::move(context));
    auto const skin = bench_skin(editor->window(), 100, true);
    Window window(editor->window(), 100);
    double now = 1.0;
    std::uint64_t written = rack::kScopeTapLength;
    FrameTimes times;
    for (auto _ : state) {
        // The sound goes on: every tap's window moves by a frame's samples.
        advance_spectrum_taps(*live, kSpectrumSlots, written);
        times.time([&] {
            editor->tick(now);
            editor->draw(*window.renderer, *skin, true);
        });
        now += 1.0 / 60.0;
    }
    times.report(state);
}
BENCHMARK(BM_TickAndDrawWithSpectrumTaps)->Unit(benchmark::kMillisecond);

// Whole frames: arg 0 draws the fallback static layer, 1 the baked backdrop; the second arg is the
// scale per cent, 150 at the largest window making 3000 x 1950 pixels.
void BM_DrawWholeFrame(benchmark::State& state) {
    bool const backdrop = state.range(0) != 0;
    int const scale = static_cast<int>(state.range(1));
    auto const editor = heaviest_editor();
    if (scale != 100) editor->set_size({2000, 1300});
    auto const skin = bench_skin(editor->window(), scale, backdrop);
    Window window(editor->window(), scale);
    FrameTimes times;
    for (auto _ : state) times.time([&] { editor->draw(*window.renderer, *skin, false); });
    times.report(state);
    state.SetLabel(std::string(backdrop ? "backdrop " : "fallback ") +
                   std::to_string(editor->window().width * scale / 100) + " x " +
                   std::to_string(editor->window().height * scale / 100));
}
BENCHMARK(BM_DrawWholeFrame)
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({0, 150})
    ->Args({1, 150})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmorant::ui
