// Cost of the effect chain per sample of audio for an empty, a typical and a worst rack of the
// saturating, clipping, shaping and gate kinds, the cost of re-planning a full rack, and the
// time-based modules of the heaviest patch (each kind alone and all 24 together) under the
// engine's control-rate modulation; and racks on silence, every sample processed against runs at
// rest taken as the engine takes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "dsp/fft.h"
#include "engine/denormals.h"
#include "engine/engine.h"
#include "io/fxp.h"
#include "model/make_module.h"
#include "model/patch.h"
#include "rack/chain.h"
#include "tests/engine/whole_patch.h"
#include "tests/host/process_block.h"

namespace {

using namespace velmorant;
using ui::ModuleType;

constexpr int kBlock = 512;
constexpr double kRate = 48000.0;
constexpr int kControlInterval = 16;

struct Bench {
    Bench()
        : chain(std::make_unique<rack::Chain>()), patch(std::make_unique<ui::Patch>()),
          taps(rack::kScopeTapCount), displays(rack::kGateDisplayCount) {
        chain->scope_taps = taps.data();
        chain->gate_displays = displays.data();
        chain->set_rate(kRate);
        for (int n = 0; n < kBlock; ++n) {
            double const t = n / kRate;
            left[n] = 0.4 * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                      0.05 * std::sin(2.0 * std::numbers::pi * 3300.0 * t);
            right[n] = 0.4 * std::sin(2.0 * std::numbers::pi * 165.0 * t);
        }
    }
    void add(ModuleType type, float p0 = -1.0f, float p1 = -1.0f) {
        ui::ModuleData m = ui::make_module(type, patch->rack.count + 1, 0);
        if (p0 >= 0.0f) m.params[0] = p0;
        if (p1 >= 0.0f) m.params[1] = p1;
        patch->rack.modules[static_cast<std::size_t>(patch->rack.count++)] = m;
    }
    // With `modulate`, every module's modulation moves every 16 samples and its control pass
    // runs, as the engine's modulation pass does.
    void block(bool modulate = false) {
        for (int n = 0; n < kBlock; ++n) {
            if (modulate && n % kControlInterval == 0) control();
            double l = 0.0, r = 0.0;
            chain->process_stereo(left[n], right[n], l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    void control() {
        phase += 0.002;
        float wave[rack::kModulationSlots];
        for (int m = 0; m < rack::kModulationSlots; ++m)
            wave[m] = static_cast<float>(0.05 * std::sin(phase + 0.7 * m));
        rack::Chain::Path& path = chain->paths[static_cast<std::size_t>(chain->active)];
        for (int i = 0; i < path.count; ++i) {
            rack::Chain::Slot& slot = path.slots[static_cast<std::size_t>(i)];
            for (int m = 0; m < rack::kModulationSlots; ++m)
                slot.module->modulation[m] = wave[(m + i) % rack::kModulationSlots];
            slot.module->control(slot.data, chain->rate);
        }
    }
    std::unique_ptr<rack::Chain> chain;
    std::unique_ptr<ui::Patch> patch;
    double phase = 0.0;
    std::vector<rack::ScopeTap> taps;
    std::vector<rack::GateDisplay> displays;
    double left[kBlock] = {};
    double right[kBlock] = {};
};

void per_sample(benchmark::State& state, Bench& bench, bool modulate = false) {
    bench.chain->commit(*bench.patch);
    for (int i = 0; i < 20; ++i) bench.block(modulate);
    for (auto _ : state) bench.block(modulate);
    // Seconds of computing per sample of audio (shown with an SI prefix: "n" is ns).
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// One module of one kind (the argument is its ui::ModuleType), driven hard.
void BM_OneModule(benchmark::State& state) {
    Bench bench;
    auto const type = static_cast<ModuleType>(state.range(0));
    bench.add(type, type == ModuleType::Clipper ? 12.0f : type == ModuleType::TailGate ? -48.0f : 100.0f);
    state.SetLabel(ui::module_info(type).name);
    per_sample(state, bench);
}
BENCHMARK(BM_OneModule)->Arg(1)->Arg(4)->Arg(5)->Arg(8)->Arg(9)->Arg(10)->Arg(12);

// Every kind of this family at its limit of four, all driven hard: 28 modules.
void fill_worst(Bench& bench) {
    for (int copy = 0; copy < 4; ++copy) {
        bench.add(ModuleType::Saturator, 100.0f);
        bench.add(ModuleType::TubeSaturator, 100.0f);
        bench.add(ModuleType::HardClip, 100.0f);
        bench.add(ModuleType::Clipper, 12.0f, -1.0f);
        bench.add(ModuleType::Distortion, 80.0f, static_cast<float>(copy % 3));
        bench.add(ModuleType::TailGate);
        bench.add(ModuleType::Waveshaper);
    }
}

// A full rack of 32: the worst rack and four default EQs.
void fill_full(Bench& bench) {
    fill_worst(bench);
    for (int copy = 0; copy < 4; ++copy) bench.add(ModuleType::Eq);
}

void BM_EmptyRack(benchmark::State& state) {
    Bench bench;
    per_sample(state, bench);
}
BENCHMARK(BM_EmptyRack);

void BM_EmptyRackWithoutDisplays(benchmark::State& state) {
    Bench bench;
    bench.chain->scope_taps = nullptr;
    bench.chain->gate_displays = nullptr;
    per_sample(state, bench);
}
BENCHMARK(BM_EmptyRackWithoutDisplays);

void BM_TypicalRack(benchmark::State& state) {
    Bench bench;
    bench.add(ModuleType::Saturator, 35.0f);
    bench.add(ModuleType::Distortion, 25.0f, 1.0f);
    bench.add(ModuleType::Clipper, 6.0f);
    bench.add(ModuleType::TailGate);
    per_sample(state, bench);
}
BENCHMARK(BM_TypicalRack);

void BM_WorstRack(benchmark::State& state) {
    Bench bench;
    fill_worst(bench);
    per_sample(state, bench);
}
BENCHMARK(BM_WorstRack);

// A rack edit of a full rack (every module moved): planning onto the instances in use.
void BM_FullRackPlan(benchmark::State& state) {
    Bench bench;
    fill_full(bench);
    bench.chain->commit(*bench.patch);
    auto reversed = std::make_unique<ui::Patch>(*bench.patch);
    std::reverse(reversed->rack.modules.begin(), reversed->rack.modules.begin() + reversed->rack.count);
    rack::Chain::Path& pending = bench.chain->paths[static_cast<std::size_t>(1 - bench.chain->active)];
    for (auto _ : state) {
        bench.chain->switching = false;
        benchmark::DoNotOptimize(bench.chain->plan(*reversed, pending));
    }
}
BENCHMARK(BM_FullRackPlan);

// A full-rack switch with every instance new: plan, prepare and reset of 32 modules, no fade.
void BM_FullRackCommit(benchmark::State& state) {
    Bench bench;
    fill_full(bench);
    auto renamed = std::make_unique<ui::Patch>(*bench.patch);
    for (int i = 0; i < renamed->rack.count; ++i)
        renamed->rack.modules[static_cast<std::size_t>(i)].id += 100;
    bool flip = false;
    for (auto _ : state) {
        bench.chain->commit(flip ? *renamed : *bench.patch);
        flip = !flip;
    }
}
BENCHMARK(BM_FullRackCommit);

// The faded switch as the user hears it: the rack edit and the 1024 samples over which the old
// path fades out, switches and the new one fades in (8 ms, 384 samples, at 48 kHz), on a full rack.
void BM_FullRackFadedSwitch(benchmark::State& state) {
    Bench bench;
    fill_full(bench);
    bench.chain->commit(*bench.patch);
    auto reversed = std::make_unique<ui::Patch>(*bench.patch);
    std::reverse(reversed->rack.modules.begin(), reversed->rack.modules.begin() + reversed->rack.count);
    bool flip = false;
    for (auto _ : state) {
        bench.chain->edit_rack(flip ? *bench.patch : *reversed);
        bench.block();
        bench.block();
        flip = !flip;
    }
}
BENCHMARK(BM_FullRackFadedSwitch);

// The time-based modules of the heaviest patch at their costliest settings: one kind alone (the
// argument is its ui::ModuleType; four copies, as the patch holds), or (-1) all 24 in its order.
void BM_HeaviestTimeModules(benchmark::State& state) {
    Bench bench;
    ui::Patch const heaviest = test::heaviest_patch();
    auto const kind = state.range(0);
    for (int i = 0; i < heaviest.rack.count; ++i) {
        ui::ModuleData const& m = heaviest.rack.modules[static_cast<std::size_t>(i)];
        if (m.type == ModuleType::Eq || (kind >= 0 && static_cast<int>(m.type) != kind)) continue;
        bench.patch->rack.modules[static_cast<std::size_t>(bench.patch->rack.count++)] = m;
    }
    state.SetLabel(kind >= 0 ? ui::module_info(static_cast<ModuleType>(kind)).name : "all 24");
    per_sample(state, bench, true);
}
// One forward and one inverse transform, as a vocoder hop (4096) or a stretcher block (3072) makes.
void BM_FftPair(benchmark::State& state) {
    dsp::Fft fft;
    auto const size = static_cast<int>(state.range(0));
    fft.prepare(size);
    std::vector<std::complex<double>> data(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = {std::sin(0.01 * static_cast<double>(i)), 0.0};
    for (auto _ : state) {
        fft.forward(data.data());
        fft.inverse(data.data());
        for (auto& v : data) v /= static_cast<double>(size);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_FftPair)->Arg(4096)->Arg(3072);

// A rack on silence as the engine plays it: a control pass every 16 samples ends a run, and each
// run's start asks the rack whether it rests (`runs`), or every sample goes through the rack.
void idle_block(rack::Chain& chain, bool runs) {
    for (int n = 0; n < kBlock; n += kControlInterval) {
        double l = 0.0, r = 0.0;
        if (runs && chain.rest_output(0.0, 0.0, l, r)) {
            chain.rest(0.0, 0.0, kControlInterval);
        } else {
            for (int k = 0; k < kControlInterval; ++k) chain.process_stereo(0.0, 0.0, l, r);
        }
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
}

// A tone, then `seconds` of silence (the rings flush to zero, the smoothing ends), then the
// measured silence.
void idle(benchmark::State& state, Bench& bench, bool runs, int seconds) {
    FlushDenormals flush;
    bench.chain->commit(*bench.patch);
    for (int i = 0; i < 40; ++i) bench.block();
    for (int i = 0; i < seconds * static_cast<int>(kRate) / kBlock; ++i) idle_block(*bench.chain, true);
    for (auto _ : state) idle_block(*bench.chain, runs);
    double l = 0.0, r = 0.0;
    state.counters["rests"] = bench.chain->rest_output(0.0, 0.0, l, r) ? 1.0 : 0.0;
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One module of a kind with its defaults on silence; range(1) 0 every sample, 1 runs at rest.
void BM_IdleModule(benchmark::State& state) {
    Bench bench;
    auto const type = static_cast<ModuleType>(state.range(0));
    bench.add(type);
    state.SetLabel(std::string(ui::module_info(type).name) +
                   (state.range(1) ? ", runs at rest" : ", every sample"));
    idle(state, bench, state.range(1) != 0, 10);
}
BENCHMARK(BM_IdleModule)
    ->ArgNames({"kind", "runs"})
    ->ArgsProduct({{static_cast<int>(ModuleType::Phaser), static_cast<int>(ModuleType::HardClip),
                    static_cast<int>(ModuleType::Distortion), static_cast<int>(ModuleType::ChordResonator),
                    static_cast<int>(ModuleType::PitchShift)},
                   {0, 1}});

// The first factory preset (in library order) whose rack holds a module of `type`; its path, or
// empty when none does.
std::string factory_preset_with(ModuleType type, ui::Patch& patch) {
    std::size_t count = 0;
    ui::FactoryAsset const* assets = ui::factory_assets(count);
    for (std::size_t i = 0; assets && i < count; ++i) {
        std::string const path = assets[i].path;
        if (path.size() < 6 || path.compare(path.size() - 6, 6, ".vlmrt") != 0) continue;
        std::vector<std::uint8_t> bytes;
        for (std::size_t c = 0; c < assets[i].count; ++c)
            bytes.insert(bytes.end(), assets[i].chunks[c].data,
                         assets[i].chunks[c].data + assets[i].chunks[c].size);
        fxp::DecodedPreset const decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size());
        if (!decoded.valid) continue;
        for (int m = 0; m < decoded.patch.rack.count; ++m)
            if (decoded.patch.rack.modules[static_cast<std::size_t>(m)].type == type) {
                patch = decoded.patch;
                return path;
            }
    }
    return {};
}

// The rack of the first factory preset that holds a module of kind range(0), on silence after ten
// seconds; range(1) 0 every sample, 1 runs at rest.
void BM_IdleFactoryRack(benchmark::State& state) {
    Bench bench;
    auto const preset = std::make_unique<ui::Patch>();
    std::string const found = factory_preset_with(static_cast<ModuleType>(state.range(0)), *preset);
    if (found.empty()) {
        state.SkipWithError("no factory preset holds this kind");
        return;
    }
    bench.patch->rack = preset->rack;
    state.SetLabel(found + (state.range(1) ? ", runs at rest" : ", every sample"));
    idle(state, bench, state.range(1) != 0, 10);
}
BENCHMARK(BM_IdleFactoryRack)
    ->ArgNames({"kind", "runs"})
    ->ArgsProduct({{static_cast<int>(ModuleType::Phaser), static_cast<int>(ModuleType::HardClip),
                    static_cast<int>(ModuleType::Distortion), static_cast<int>(ModuleType::ChordResonator),
                    static_cast<int>(ModuleType::PitchShift)},
                   {0, 1}});

BENCHMARK(BM_HeaviestTimeModules)->ArgName("kind")->Arg(-1)->Arg(13)->Arg(11)->Arg(3)->Arg(6)->Arg(2)->Arg(7);

// What an idle instance costs: the whole engine on the first factory preset that holds a module of
// kind range(0), no note for ten seconds (past every tail), then 256-frame blocks of silence.
void BM_IdleFactoryPresetInEngine(benchmark::State& state) {
    constexpr int kFrames = 256;
    auto const preset = std::make_unique<ui::Patch>();
    std::string const found = factory_preset_with(static_cast<ModuleType>(state.range(0)), *preset);
    if (found.empty()) {
        state.SkipWithError("no factory preset holds this kind");
        return;
    }
    state.SetLabel(found);
    auto synth = std::make_unique<Engine>();
    synth->change_rate(kRate);
    synth->apply_patch(0);
    *synth->live_patch = *preset;
    synth->samples.load(*synth->live_patch);
    synth->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(kFrames, kRate));
    for (int i = 0; i < 10 * static_cast<int>(kRate) / kFrames; ++i) synth->process_block(block->data());
    for (auto _ : state) {
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleFactoryPresetInEngine)
    ->ArgName("kind")
    ->Arg(static_cast<int>(ModuleType::Phaser))
    ->Arg(static_cast<int>(ModuleType::HardClip))
    ->Arg(static_cast<int>(ModuleType::Distortion))
    ->Arg(static_cast<int>(ModuleType::ChordResonator))
    ->Arg(static_cast<int>(ModuleType::PitchShift));

} // namespace
