// What each instance costs a host: resident memory per instance by instance count, each made
// through the module's factory as a host makes it (initialize, processing set up at 48 kHz,
// active), and the time of the factory's createInstance alone. Each count runs in a child
// process of its own, so that memory a run frees and the allocator keeps cannot hide the next
// run's. Counters: rss_mb_per_instance = (RSS(N) - RSS(0)) / N in MB (10^6 bytes).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scratch_home.h"
#include "plugin/velmorant_synth.h"
#include "vst3/factory.h"

namespace {

using namespace Steinberg;

using velmorant::bench::ScratchHome;

// Resident bytes of this process, from /proc/self/statm.
long long resident_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long long size = 0;
    long long resident = 0;
    int const read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

Vst::IComponent* create_component(IPluginFactory* factory) {
    PClassInfo info{};
    if (factory->getClassInfo(0, &info) != kResultOk) return nullptr;
    void* object = nullptr;
    if (factory->createInstance(info.cid, Vst::IComponent::iid, &object) != kResultOk) return nullptr;
    return static_cast<Vst::IComponent*>(object);
}

// In the child: the growth of RSS from N active instances, or -1.
long long rss_growth(int count) {
    IPluginFactory* const factory = GetPluginFactory();
    if (factory == nullptr) return -1;
    long long const before = resident_bytes();
    std::vector<Vst::IComponent*> instances;
    for (int i = 0; i < count; ++i) {
        Vst::IComponent* const component = create_component(factory);
        if (component == nullptr || component->initialize(nullptr) != kResultOk) return -1;
        Vst::IAudioProcessor* processor = nullptr;
        if (component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) !=
            kResultOk)
            return -1;
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000.0};
        if (processor->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
            return -1;
        processor->release();
        instances.push_back(component);
    }
    long long const after = resident_bytes();
    for (Vst::IComponent* component : instances) {
        component->setActive(false);
        component->terminate();
        component->release();
    }
    return after - before;
}

void BM_ResidentMemoryPerInstance(benchmark::State& state) {
    ScratchHome home;
    int const count = static_cast<int>(state.range(0));
    long long growth = -1;
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t const child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            long long const bytes = rss_growth(count);
            ssize_t const written = write(pipe_ends[1], &bytes, sizeof bytes);
            _exit(written == sizeof bytes ? 0 : 1);
        }
        close(pipe_ends[1]);
        long long bytes = -1;
        if (child < 0 || read(pipe_ends[0], &bytes, sizeof bytes) != sizeof bytes) bytes = -1;
        close(pipe_ends[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        growth = bytes;
    }
    if (growth < 0) {
        state.SkipWithError("an instance could not be made");
        return;
    }
    state.counters["rss_mb_per_instance"] = static_cast<double>(growth) / count / 1e6;
    state.counters["rss_mb_total"] = static_cast<double>(growth) / 1e6;
}
BENCHMARK(BM_ResidentMemoryPerInstance)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The factory's createInstance, as a host's scan calls it; the release stays outside the timing.
void BM_CreateInstance(benchmark::State& state) {
    ScratchHome home;
    IPluginFactory* const factory = GetPluginFactory();
    for (auto _ : state) {
        Vst::IComponent* const component = create_component(factory);
        state.PauseTiming();
        if (component == nullptr) {
            state.SkipWithError("createInstance failed");
            return;
        }
        component->release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateInstance)->Unit(benchmark::kMillisecond);

} // namespace
