// What the audio block costs per call at 48 kHz: an idle engine, one held note on the start-up
// patch, and the worst block the editor and a host can make (511 queued edits and 256 events).
// The counter audio_x is seconds of audio per second of CPU: 4 or more means a block takes at
// most a quarter of its own real-time duration.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "model/default_patch.h"
#include "tests/engine/fake_host.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;

// The start-up patch a new instance plays before any preset: the default rack and one SUB
// oscillator on the first modulator.
ui::Patch start_up_patch() {
    ui::Patch patch = legacy::effects_init_patch();
    patch.rack = ui::init_rack();
    patch.envelopes[0].on = 1;
    patch.envelopes[0].loop = 1;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.on = 1;
    osc.level = 0.5f;
    osc.high_cut = 20000.0f;
    osc.attack = 10.0f;
    osc.decay = 350.0f;
    osc.sustain = 0.7f;
    osc.release = 450.0f;
    patch.osc_order.count = 1;
    patch.routes.count = 1;
    patch.routes.items[0].target = ui::osc_target(0, 0);
    patch.routes.items[0].depth = 1.0f;
    return patch;
}

std::unique_ptr<Engine> make_synth() {
    auto synth = std::make_unique<Engine>();
    synth->change_rate(kRate);
    synth->apply_patch(0);
    *synth->live_patch = start_up_patch();
    synth->apply_patch(0);
    return synth;
}

void count_audio(benchmark::State& state, int frames) {
    state.counters["audio_x"] =
        benchmark::Counter(frames / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProcessIdle(benchmark::State& state) {
    int const frames = static_cast<int>(state.range(0));
    auto synth = make_synth();
    auto block = std::make_unique<test::FakeBlock>(frames, kRate);
    for (auto _ : state) {
        synth->process_block(block->data);
        benchmark::DoNotOptimize(block->left.data());
    }
    count_audio(state, frames);
}

void BM_ProcessHeldNote(benchmark::State& state) {
    int const frames = static_cast<int>(state.range(0));
    auto synth = make_synth();
    auto block = std::make_unique<test::FakeBlock>(frames, kRate);
    block->events.note_on(60, 0, 0.9f);
    synth->process_block(block->data);
    block->next();
    for (auto _ : state) {
        synth->process_block(block->data);
        benchmark::DoNotOptimize(block->left.data());
    }
    count_audio(state, frames);
}

void BM_ProcessWorstBlock(benchmark::State& state) {
    int const frames = static_cast<int>(state.range(0));
    auto synth = make_synth();
    auto block = std::make_unique<test::FakeBlock>(frames, kRate);
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0) block->events.note_on(36 + i % 48, (i * 7) % frames, 0.8f);
        else block->events.note_off(36 + (i - 1) % 48, (i * 7) % frames);
    }
    ui::Edit edit;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 511; ++i) {
            edit.kind = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 7);
            edit.index = i % 3 == 0 ? 1 : i % 8;
            edit.sub = i % 4;
            edit.value = static_cast<float>(i % 10) * 0.1f;
            synth->edits.push(edit);
        }
        state.ResumeTiming();
        synth->process_block(block->data);
        benchmark::DoNotOptimize(block->left.data());
    }
    count_audio(state, frames);
}

BENCHMARK(BM_ProcessIdle)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ProcessHeldNote)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ProcessWorstBlock)->Arg(64)->Arg(256)->Arg(1024);

} // namespace
} // namespace velmorant
