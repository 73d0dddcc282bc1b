// Start-up and shut-down as a host's plug-in scan feels them: initialize and terminate of one
// instance on a first run (an empty configuration folder: the log, the settings file and the
// wavetable pack are written) and on a later run (everything is there already), and the whole
// scan of one instance from construction to release for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/scratch_home.h"
#include "plugin/velmorant_synth.h"

namespace {

using velmorant::bench::ScratchHome;

// Construction and release stay outside the timing: they are the engine's and the rack's cost.
void initialize_and_terminate(benchmark::State& state) {
    state.PauseTiming();
    auto* synth = new velmorant::VelmorantSynth();
    state.ResumeTiming();
    synth->initialize(nullptr);
    synth->terminate();
    state.PauseTiming();
    synth->release();
    state.ResumeTiming();
}

void BM_InitializeTerminateFirstRun(benchmark::State& state) {
    std::optional<ScratchHome> home;
    for (auto _ : state) {
        state.PauseTiming();
        home.reset();
        home.emplace();
        state.ResumeTiming();
        initialize_and_terminate(state);
    }
}
BENCHMARK(BM_InitializeTerminateFirstRun)->Unit(benchmark::kMillisecond);

void BM_InitializeTerminateLaterRun(benchmark::State& state) {
    ScratchHome home;
    for (auto _ : state) initialize_and_terminate(state);
}
BENCHMARK(BM_InitializeTerminateLaterRun)->Unit(benchmark::kMillisecond);

void BM_ScanOneInstanceLaterRun(benchmark::State& state) {
    ScratchHome home;
    for (auto _ : state) {
        auto* synth = new velmorant::VelmorantSynth();
        synth->initialize(nullptr);
        synth->terminate();
        synth->release();
    }
}
BENCHMARK(BM_ScanOneInstanceLaterRun)->Unit(benchmark::kMillisecond);

} // namespace
