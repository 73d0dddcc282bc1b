// What the editor's tick costs per frame on the signal page: idle (no taps registered) and with
// 1, 8 and 32 registered spectrum taps. With sound, every tap's counts move by a frame's 800
// samples, so each is analysed on both channels every tick; with silence the taps' counts move
// too, but over zeros, which need no transform. The budget is a 16.7 ms frame, of which the tick
// should take a small part.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/spectrum_taps.h"
#include "editor/editor.h"

namespace velmorant::ui {
namespace {

// `range(0)` taps; `range(1)` 1 for a sine in each, 0 for silence.
void BM_TickWithSpectrumTaps(benchmark::State& state) {
    auto live = std::make_unique<LiveState>();
    auto edits = std::make_unique<EditRing>();
    int const taps = static_cast<int>(state.range(0));
    fill_spectrum_taps(*live, taps);
    if (state.range(1) == 0)
        for (int t = 0; t < taps; ++t)
            for (int n = 0; n < rack::kScopeTapLength; ++n) {
                live->scope_taps[t].left[n] = 0.0f;
                live->scope_taps[t].right[n] = 0.0f;
            }
    EditorContext context;
    context.live = live.get();
    context.edits = edits.get();
    Editor editor(std::move(context), nullptr);
    double now = 1.0;
    std::uint64_t written = rack::kScopeTapLength;
    for (auto _ : state) {
        advance_spectrum_taps(*live, taps, written);
        editor.tick(now);
        now += 1.0 / 60.0;
        benchmark::DoNotOptimize(editor.spectrum(1).levels_db[0]);
    }
    state.SetLabel(state.range(1) != 0 ? "sound" : "silence");
}
BENCHMARK(BM_TickWithSpectrumTaps)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({32, 1})
    ->Args({1, 0})
    ->Args({32, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
