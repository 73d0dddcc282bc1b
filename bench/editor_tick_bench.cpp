// What the editor's tick costs per frame on the signal page: idle (no taps registered) and with
// 1, 8 and 32 registered spectrum taps, each analysed on both channels every tick. The budget is a
// 16.7 ms frame, of which the tick should take a small part.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/spectrum_taps.h"
#include "editor/editor.h"

namespace velmorant::ui {
namespace {

void BM_TickWithSpectrumTaps(benchmark::State& state) {
    auto live = std::make_unique<LiveState>();
    auto edits = std::make_unique<EditRing>();
    fill_spectrum_taps(*live, static_cast<int>(state.range(0)));
    EditorContext context;
    context.live = live.get();
    context.edits = edits.get();
    Editor editor(std::move(context), nullptr);
    double now = 1.0;
    for (auto _ : state) {
        editor.tick(now);
        now += 1.0 / 60.0;
        benchmark::DoNotOptimize(editor.spectrum(1).levels_db[0]);
    }
}
BENCHMARK(BM_TickWithSpectrumTaps)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
