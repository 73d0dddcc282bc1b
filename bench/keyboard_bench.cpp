// The keyboard tools on the editor thread: one ideal-note analysis step (four a second; it must
// stay far below a frame, at most 1 ms), one keyboard frame with a full spark cloud and the bake
// display running (at most 0.5 ms), and whether a keyboard at rest keeps its live signature.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "pages/keyboard/note_guess.h"
#include "pages/keyboard/piano.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "widgets/hash.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;

void BM_NoteGuessUpdate(benchmark::State& state) {
    auto ring = std::make_unique<ui::SharedArray<float, ui::kScopeLength>>();
    for (int i = 0; i < ui::kScopeLength; ++i)
        (*ring)[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0));
    ui::NoteGuess guess;
    for (auto _ : state) {
        guess.update(ui::SampleTap{ring.get(), 100000}, 48000.0);
        benchmark::DoNotOptimize(guess.note);
    }
}
BENCHMARK(BM_NoteGuessUpdate)->Unit(benchmark::kMicrosecond);

class BusyModel : public test::PageModel {
public:
    int suggested_note() const override { return note; }
    double suggested_confidence() const override { return 1.0; }
    int note = 60;
};

void BM_KeyboardFrame(benchmark::State& state) {
    BusyModel model;
    ui::LiveState& live = model.make_live();
    model.patch.bake = {72, 12, 12};
    live.bake_busy = 1;
    for (int s = 0; s < ui::kLiveBakeSlots; ++s) live.bake_progress[s] = 0.04f * static_cast<float>(s);
    ui::Piano piano(model);
    piano.rect = {0.0, 0.0, 1100.0, 80.0};
    double now = 0.0;
    // Alternating far keys keeps the dot fast, so the cloud fills to its cap.
    for (int i = 0; i < 200; ++i) {
        model.note = i % 2 ? 36 : 108;
        piano.tick(now += 1.0 / 60.0);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1100, 80);
    {
        ui::CairoRenderer renderer(surface, 1.0);
        auto skin = ui::flat_skin(ui::ThemeSpec{}, 100, ui::Size{});
        ui::Painter const painter(renderer, *skin, true);
        int i = 0;
        for (auto _ : state) {
            // A full cloud every frame: the cap is what a frame must afford.
            while (piano.particles.size() < ui::kPianoMaxSparks)
                piano.particles.push_back({piano.dot_x, 12.0, 3.0, 9.0, 0.0, 0.6});
            model.note = ++i % 2 ? 36 : 108;
            piano.tick(now += 1.0 / 60.0);
            piano.paint(painter);
        }
        state.counters["sparks"] = static_cast<double>(piano.particles.size());
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_KeyboardFrame)->Unit(benchmark::kMicrosecond);

// With no suggestion and no bake the keyboard must not ask for repaints: the counter is the number
// of frames whose live signature differed from the one before (0 expected).
void BM_KeyboardAtRest(benchmark::State& state) {
    BusyModel model;
    model.note = -1;
    model.make_live();
    ui::Piano piano(model);
    piano.rect = {0.0, 0.0, 1100.0, 80.0};
    double now = 0.0;
    std::uint64_t last = 0;
    std::int64_t changed = -1;
    for (auto _ : state) {
        piano.tick(now += 1.0 / 60.0);
        ui::Hash h;
        piano.live_hash(h);
        if (h.value != last) ++changed;
        last = h.value;
    }
    state.counters["signature_changes"] = static_cast<double>(changed);
}
BENCHMARK(BM_KeyboardAtRest);

} // namespace
