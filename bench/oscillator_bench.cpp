// What the built-in oscillators cost per sample of one voice at 48 kHz: 1 and 8 active oscillators
// of each rendered kind, slightly detuned against each other, with their modulation pass but no
// routes; and the voice of the heaviest patch, whose 19 looping modulators reach every oscillator
// parameter through its full route table. The counter osc_sample_ns (shown with a unit of s) is the
// cost of one oscillator for one sample; audio_x is seconds of audio per second of CPU for the
// whole voice.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "tests/engine/whole_patch.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;
constexpr int kSamples = 480; // 10 ms per iteration

struct Kind {
    ui::OscKind kind;
    int wave;
};

// Saw on SUB, the saw/square blend on BLEND and a 64-harmonic table on WAVETABLE.
constexpr Kind kKinds[] = {{ui::OscKind::Sub, 2}, {ui::OscKind::Blend, 5}, {ui::OscKind::Wavetable, 6}};

ui::Patch patch_with(Kind kind, int count) {
    ui::Patch patch;
    for (int n = 0; n < count; ++n) {
        ui::Oscillator& osc = patch.oscillators[n];
        osc.kind = kind.kind;
        osc.wave = kind.wave;
        osc.on = 1;
        osc.level = 0.1f;
        osc.high_cut = 20000.0f;
        osc.blend = 0.5f;
        osc.wt_position = 0.3f;
        osc.fine = static_cast<float>(3 * n);
        patch.osc_order.items[n] = n;
    }
    patch.osc_order.count = count;
    return patch;
}

void oscillators(benchmark::State& state) {
    Kind const kind = kKinds[state.range(0)];
    int const count = static_cast<int>(state.range(1));
    auto engine = std::make_unique<Engine>();
    engine->change_rate(kRate);
    engine->apply_patch(0); // loads the program, so the next call keeps the patch below
    *engine->live_patch = patch_with(kind, count);
    engine->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(16, kRate));
    engine->process_block(block->data()); // block-level state: smoothing, tempo, level links
    engine->note_on(45, 0, 1.0f, 0.0);
    ui::Patch const& patch = *engine->live_patch;
    Voice& voice = engine->voices[0];
    double sink = 0.0;
    for (auto _ : state) {
        for (int s = 0; s < kSamples; ++s) sink += engine->render_oscillator(voice, patch, kRate);
        benchmark::DoNotOptimize(sink);
    }
    double const samples = static_cast<double>(state.iterations()) * kSamples;
    state.counters["osc_sample_ns"] =
        benchmark::Counter(samples * count * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_x"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.SetLabel(kind.kind == ui::OscKind::Sub     ? "SUB saw"
                   : kind.kind == ui::OscKind::Blend ? "BLEND saw/square"
                                                     : "WAVETABLE 64 harmonics");
}

// The heaviest patch without its rack: per sample the clocks, the voice with its route sums and
// level links, and every 16th sample the control pass, as the render loop runs them.
void heaviest_voice(benchmark::State& state) {
    ui::Patch patch = test::heaviest_patch();
    patch.rack.count = 0; // its routes stay: the control pass still walks them
    auto engine = std::make_unique<Engine>();
    engine->change_rate(kRate);
    engine->apply_patch(0);
    *engine->live_patch = patch;
    engine->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(16, kRate));
    engine->process_block(block->data());
    engine->note_on(45, 0, 1.0f, 0.0);
    ui::Patch const& live = *engine->live_patch;
    Voice& voice = engine->voices[0];
    double const beats_per_sample = engine->effective_tempo / (60.0 * kRate);
    double sink = 0.0;
    for (auto _ : state) {
        for (int s = 0; s < kSamples; ++s) {
            engine->mod_clock += 1.0;
            engine->beat_clock += beats_per_sample;
            if (s % 16 == 0) engine->update_oscillator_controls(live, kRate);
            sink += engine->render_oscillator(voice, live, kRate);
        }
        benchmark::DoNotOptimize(sink);
    }
    double const samples = static_cast<double>(state.iterations()) * kSamples;
    state.counters["osc_sample_ns"] = benchmark::Counter(
        samples * ui::kOscillatorSlots * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_x"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.SetLabel("8 oscillators, 547 routes, 19 looping modulators");
}

BENCHMARK(oscillators)->ArgsProduct({{0, 1, 2}, {1, 8}})->ArgNames({"kind", "oscillators"});
BENCHMARK(heaviest_voice);

} // namespace
} // namespace velmorant
