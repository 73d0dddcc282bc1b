// What a user waits for after an edit: the time to bake a whole block of keys (the start-up patch,
// 5 keys below and 5 above its root, four beats at 120 BPM and 48 kHz) on the baker's render pool,
// and the cost of one key alone on one thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/sample_player.h"
#include "engine/pitch_baker.h"
#include "plugin/bake_render.h"
#include "plugin/start_patch.h"

namespace {

using velmorant::ui::PitchBaker;

constexpr double kRate = 48000.0;
constexpr double kTempo = 120.0;

PitchBaker::Request default_request() {
    PitchBaker::Request request;
    request.patch = velmorant::fallback_start_patch();
    request.patch.ideal_note = 60;
    request.block = velmorant::ui::BakeBlock{40, 5, 5};
    request.patch.bake = request.block;
    request.rate = kRate;
    request.tempo = kTempo;
    request.token = 1;
    request.valid = 1;
    return request;
}

void BM_BakeDefaultBlock(benchmark::State& state) {
    auto baker = std::make_unique<PitchBaker>();
    baker->render = velmorant::render_bake_key;
    auto request = std::make_unique<PitchBaker::Request>(default_request());
    for (auto _ : state) {
        // Every key missing, as after an edit of the sound.
        baker->source.clear();
        baker->keys.fill(nullptr);
        baker->make(*request);
        if (!baker->latest) state.SkipWithError("the bake failed");
        baker->take();
    }
    state.counters["keys"] = 11;
    state.counters["render_threads"] = velmorant::ui::bake_workers(std::thread::hardware_concurrency());
}
BENCHMARK(BM_BakeDefaultBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BakeOneKey(benchmark::State& state) {
    PitchBaker::Request const request = default_request();
    unsigned long const frames = velmorant::ui::bake_key_frames(kRate, kTempo);
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    std::vector<float> rendering;
    for (auto _ : state) {
        rendering.clear();
        if (!velmorant::render_bake_key(request.patch, 60, kRate, kTempo, frames + 128, rendering, cancel,
                                        progress))
            state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(velmorant::dsp::resample_stereo(rendering, 1.0, frames));
    }
    state.counters["audio_s"] = double(frames) / kRate;
}
BENCHMARK(BM_BakeOneKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
