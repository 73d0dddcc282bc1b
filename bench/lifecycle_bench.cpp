// Start-up and shut-down as a host's plug-in scan feels them: initialize and terminate of one
// instance on a first run (an empty configuration folder: the log, the settings file and the
// wavetable pack are written) and on a later run (everything is there already), and the whole
// scan of one instance from construction to release for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "plugin/velmorant_synth.h"

namespace {

namespace fs = std::filesystem;

// A fresh HOME and XDG_CONFIG_HOME for the benchmark, so no user's folders are touched.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "velmorant-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) root_ = pattern;
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "config");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~ScratchHome() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

private:
    fs::path root_;
};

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
