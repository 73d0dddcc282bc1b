// What the audio block costs per call at 48 kHz: an idle engine, one held note on the start-up
// patch, the worst block the editor and a host can make (511 queued edits and 256 events), a held
// note on the heaviest patch the model allows under each master pitch algorithm, with the stages
// taken away one by one so the share of each can be read off, and the real default preset and
// five factory presets of other kinds with no note and with one held note.
// The counter audio_x is seconds of audio per second of CPU: 4 or more means a block takes at
// most a quarter of its own real-time duration.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "engine/engine.h"
#include "engine/host_params.h"
#include "io/fxp.h"
#include "model/default_patch.h"
#include "tests/engine/whole_patch.h"
#include "tests/host/process_block.h"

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
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(frames, kRate));
    for (auto _ : state) {
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    count_audio(state, frames);
}

void BM_ProcessHeldNote(benchmark::State& state) {
    int const frames = static_cast<int>(state.range(0));
    auto synth = make_synth();
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(frames, kRate));
    block->note_on(0, 60, 0.9f);
    synth->process_block(block->data());
    block->clear_inputs();
    for (auto _ : state) {
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    count_audio(state, frames);
}

void BM_ProcessWorstBlock(benchmark::State& state) {
    int const frames = static_cast<int>(state.range(0));
    auto synth = make_synth();
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(frames, kRate));
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0)
            block->note_on((i * 7) % frames, 36 + i % 48, 0.8f);
        else
            block->note_off((i * 7) % frames, 36 + (i - 1) % 48);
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
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    count_audio(state, frames);
}

// What a heaviest-patch block keeps: 0 everything; 1 the EQ bands as BELLs instead of MULTI PEAKs
// and COMBs (their control-rate re-design is most of the rack's cost); 2 the rack emptied (its
// routes stay); 3 the oscillators emptied too, so what is left is modulation, the master pitch
// stage and the rest.
enum HeavyStages { kWholePatch = 0, kBellEqs = 1, kWithoutRack = 2, kWithoutRackOrOscillators = 3 };

// A held note on the heaviest patch, master pitch +5 semitones with the algorithm of range(0),
// 256-frame blocks.
void BM_ProcessHeaviestPatch(benchmark::State& state) {
    constexpr int kFrames = 256;
    auto synth = make_synth();
    ui::Patch patch = test::heaviest_patch();
    if (patch.routes.count != ui::kMaxRoutes || patch.rack.count != ui::kRackSlots) {
        state.SkipWithError("the heaviest patch lost routes or modules to the sanitiser");
        return;
    }
    auto const stages = static_cast<HeavyStages>(state.range(1));
    if (stages == kBellEqs)
        for (ui::ModuleData& m : patch.rack.modules)
            if (m.type == ui::ModuleType::Eq)
                for (BandData& band : m.bands) band.type = 2;
    if (stages >= kWithoutRack) patch.rack.count = 0;
    if (stages >= kWithoutRackOrOscillators) {
        for (ui::Oscillator& osc : patch.oscillators) osc = ui::Oscillator{};
        patch.osc_order.count = 0;
    }
    *synth->live_patch = patch;
    synth->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(kFrames, kRate));
    block->parameter(kParamMasterPitch, 0, (5.0 + 24.0) / 48.0);
    block->parameter(kParamPitchAlgorithm, 0, static_cast<double>(state.range(0)) / 2.0);
    block->note_on(0, 57, 0.9f);
    synth->process_block(block->data());
    block->clear_inputs();
    // Past the latency of the master stage and the four PITCH SHIFT modules, into the steady state.
    for (int i = 0; i < 100; ++i) synth->process_block(block->data());
    for (auto _ : state) {
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    count_audio(state, kFrames);
    static char const* const kAlgorithms[] = {"Granular", "Phase vocoder", "Signalsmith"};
    static char const* const kStages[] = {"whole patch", "BELL EQ bands", "without rack",
                                          "without rack or oscillators"};
    state.SetLabel(std::string(kAlgorithms[state.range(0)]) + ", " + kStages[state.range(1)]);
}

// The master pitch stage alone on the same shift and algorithm, per 256-frame block.
void BM_MasterPitchStage(benchmark::State& state) {
    constexpr int kFrames = 256;
    auto synth = make_synth();
    rack::MasterPitch& stage = synth->chain.master;
    stage.algorithm = static_cast<int>(state.range(0));
    stage.semitones = 5.0;
    double phase = 0.0;
    for (auto _ : state) {
        for (int s = 0; s < kFrames; ++s) {
            phase += 220.0 / kRate;
            double left = 0.3 * std::sin(6.283185307179586 * phase);
            double right = left;
            stage.process(left, right);
            benchmark::DoNotOptimize(left);
            benchmark::DoNotOptimize(right);
        }
    }
    count_audio(state, kFrames);
}

// The default preset a new instance starts with, then five factory presets of other kinds.
constexpr char const* kPresets[] = {"KICKS A/Kick.vlmrt",        "BASS/Reese Bass.vlmrt",
                                    "PADS/Warm Pad.vlmrt",       "LEADS/Saw Lead.vlmrt",
                                    "KEYS/Electric Piano.vlmrt", "FX/Drone.vlmrt"};

// The factory preset at `path` (relative to the library), decoded from the embedded files.
bool factory_patch(std::string const& path, ui::Patch& patch) {
    std::size_t count = 0;
    ui::FactoryAsset const* assets = ui::factory_assets(count);
    for (std::size_t i = 0; assets && i < count; ++i) {
        if (path != assets[i].path) continue;
        std::vector<std::uint8_t> bytes;
        for (std::size_t c = 0; c < assets[i].count; ++c)
            bytes.insert(bytes.end(), assets[i].chunks[c].data,
                         assets[i].chunks[c].data + assets[i].chunks[c].size);
        fxp::DecodedPreset decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size());
        if (!decoded.valid) return false;
        patch = decoded.patch;
        return true;
    }
    return false;
}

// The factory preset of range(0) as an instance plays it, 256-frame blocks: range(1) 0 with no note
// at all (past the end of any tail), 1 with one held note on middle C.
void BM_ProcessFactoryPreset(benchmark::State& state) {
    constexpr int kFrames = 256;
    std::string const path = kPresets[state.range(0)];
    state.SetLabel(path + (state.range(1) == 0 ? ", no note" : ", held note"));
    ui::Patch patch;
    if (!factory_patch(path, patch)) {
        state.SkipWithError("the preset is not in the factory library");
        return;
    }
    auto synth = make_synth();
    *synth->live_patch = patch;
    synth->samples.load(*synth->live_patch);
    synth->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(kFrames, kRate));
    if (state.range(1) == 1) block->note_on(0, 60, 0.9f);
    synth->process_block(block->data());
    block->clear_inputs();
    // Eight seconds: past the master stage's latency, a note's attack and the tails a silent rack
    // still rings out after its reset (a saturator's DC blocker takes about six).
    for (int i = 0; i < 1500; ++i) synth->process_block(block->data());
    for (auto _ : state) {
        synth->process_block(block->data());
        benchmark::DoNotOptimize(block->left().data());
    }
    count_audio(state, kFrames);
}

// The factory preset of range(0) as the Ardour measurement (scripts/host-cost.sh) plays it: 256-frame
// blocks with the transport rolling at 120 BPM. range(1) 0 with no note; 1 with one note held and
// timed from 2 to 7 seconds after it starts, the window the script measures, struck again for every
// window (an untimed restart and two seconds of lead-in). range(2) says what happens between
// blocks, untimed: 0 nothing (warm caches); 1 touches 4 MB, as other work on a shared core does
// between a host's cycles; 2 sleeps a block's duration, as a host's process thread waits for its
// next cycle (the core idles, its caches and clock go to others); 3 sleeps and moves the thread to
// the next core it may use, as a host's process threads move from cycle to cycle.
enum BetweenBlocks { kWarm = 0, kColdCaches = 1, kPaced = 2, kPacedMoving = 3 };

void BM_ProcessFactoryPresetInHost(benchmark::State& state) {
    constexpr int kFrames = 256;
    constexpr int kLeadIn = 375; // two seconds
    constexpr int kWindow = 938; // five seconds
    std::string const path = kPresets[state.range(0)];
    bool const held = state.range(1) == 1;
    auto const between = static_cast<BetweenBlocks>(state.range(2));
    bool const cold = between == kColdCaches;
    static char const* const kBetween[] = {"", ", cold caches", ", paced", ", paced, moving cores"};
    state.SetLabel(path + (held ? ", held note" : ", no note") + kBetween[between]);
    ui::Patch patch;
    if (!factory_patch(path, patch)) {
        state.SkipWithError("the preset is not in the factory library");
        return;
    }
    auto synth = make_synth();
    *synth->live_patch = patch;
    synth->samples.load(*synth->live_patch);
    synth->apply_patch(0);
    auto block = std::make_unique<test::ProcessBlock>(test::BlockSetup{kFrames, 2, kRate, true, false});
    double beats = 0.0;
    auto play = [&] {
        block->transport(true, 120.0, beats);
        synth->process_block(block->data());
        beats += kFrames / kRate * 2.0;
        block->clear_inputs();
    };
    auto strike = [&] {
        block->note_off(0, 60);
        play();
        for (int i = 0; i < 1500; ++i) play(); // past every tail and the rack's reset
        if (held) block->note_on(0, 60, 100.0f / 127.0f);
        for (int i = 0; i < kLeadIn; ++i) play();
    };
    std::vector<char> other_work(cold ? std::size_t{4} << 20 : 0);
    strike();
    int in_window = 0;
    std::vector<int> cores;
    if (between == kPacedMoving) {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    }
    std::size_t core = 0;
    for (auto _ : state) {
        if (between != kWarm || in_window == kWindow) {
            state.PauseTiming();
            if (in_window == kWindow) {
                strike();
                in_window = 0;
            }
            for (std::size_t i = 0; i < other_work.size(); i += 64) ++other_work[i];
            benchmark::DoNotOptimize(other_work.data());
            if (between >= kPaced) {
                std::this_thread::sleep_for(std::chrono::microseconds(kFrames * 1000000 / 48000));
                if (!cores.empty()) {
                    core = (core + 1) % cores.size();
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cores[core], &one);
                    sched_setaffinity(0, sizeof one, &one);
                }
            }
            state.ResumeTiming();
        }
        play();
        ++in_window;
        benchmark::DoNotOptimize(block->left().data());
    }
    if (!cores.empty()) {
        cpu_set_t all;
        CPU_ZERO(&all);
        for (int c : cores) CPU_SET(c, &all);
        sched_setaffinity(0, sizeof all, &all);
    }
    count_audio(state, kFrames);
}

BENCHMARK(BM_ProcessIdle)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ProcessHeldNote)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ProcessWorstBlock)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_ProcessHeaviestPatch)
    ->ArgNames({"algorithm", "stages"})
    ->ArgsProduct({{0, 1, 2}, {kWholePatch, kBellEqs, kWithoutRack, kWithoutRackOrOscillators}})
    // 375 blocks are two seconds of audio: the measured stretch covers a whole cycle of the
    // shorter modulator loops, whose position moves the cost of the MULTI PEAK designs by a
    // factor of two or more. One run each: the whole patch takes far longer than its audio.
    ->Iterations(375);
BENCHMARK(BM_MasterPitchStage)->ArgName("algorithm")->DenseRange(0, 2)->MinTime(1.0);
BENCHMARK(BM_ProcessFactoryPreset)->ArgNames({"preset", "note"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}});
BENCHMARK(BM_ProcessFactoryPresetInHost)
    ->ArgNames({"preset", "note", "between"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {kWarm, kColdCaches}});
// Paced like a host's cycles: one five-second window each, in real time, on the default preset.
BENCHMARK(BM_ProcessFactoryPresetInHost)
    ->ArgNames({"preset", "note", "between"})
    ->ArgsProduct({{0}, {0, 1}, {kPaced, kPacedMoving}})
    ->Iterations(938);

} // namespace
} // namespace velmorant
