// The open editor on a private X server, as a host shows it: the pace of its frames over a few
// seconds (mean, worst and shortest interval between idle passes against the 16.67 ms period) and
// the CPU its editor thread uses while nothing changes (target: at most 0.5 % of a core). Arg 1
// also runs the host's audio thread, 256-frame blocks of silence at 48 kHz in real time, so the
// engine writes the default preset's spectrum taps as it does in a host; arg 0 runs no audio.
// Arg 2 is arg 1 with the host's window hidden after the first frames (target: at most 0.1 %).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "editor/velmorant_view.h"
#include "plugin/velmorant_synth.h"
#include "tests/host/host_thread.h"
#include "tests/host/host_window.h"
#include "tests/host/plug_frame.h"
#include "tests/host/process_block.h"
#include "tests/host/xvfb.h"
#include "tests/support/temp_home.h"

#include <X11/Xlib.h>

namespace {

using namespace Steinberg;

std::int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Pass {
    std::int64_t wall;
    std::int64_t cpu;
};

// The host's audio thread: silent blocks at their real pace until told to stop.
class AudioThread {
public:
    explicit AudioThread(velmorant::VelmorantSynth& synth) : synth_(synth) {
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kFrames, 48000.0};
        synth_.setupProcessing(setup);
        synth_.setActive(true);
        synth_.setProcessing(true);
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() {
        stop_ = true;
        thread_.join();
        synth_.setProcessing(false);
        synth_.setActive(false);
    }
    AudioThread(AudioThread const&) = delete;
    AudioThread& operator=(AudioThread const&) = delete;

private:
    static constexpr int kFrames = 256;

    void run() {
        velmorant::test::ProcessBlock block(velmorant::test::bare_block(kFrames));
        auto next = std::chrono::steady_clock::now();
        auto const period = std::chrono::nanoseconds(1'000'000'000LL * kFrames / 48000);
        while (!stop_) {
            synth_.process(block.next_block(kFrames).data());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    velmorant::VelmorantSynth& synth_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_IdleEditorWindow(benchmark::State& state) {
    bool const audio = state.range(0) >= 1;
    bool const hidden = state.range(0) == 2;
    velmorant::test::Xvfb server;
    if (!server.ok()) {
        state.SkipWithError("no private X server");
        return;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    velmorant::test::TempHome home;
    auto* synth = new velmorant::VelmorantSynth();
    synth->initialize(nullptr);
    velmorant::test::TestRunLoop run_loop;
    velmorant::test::TestPlugFrame frame{&run_loop};
    auto host = std::make_unique<velmorant::test::HostThread>(&run_loop);
    velmorant::test::HostWindow window(server.name(), 1200, 800);
    std::optional<AudioThread> audio_thread;
    if (audio) audio_thread.emplace(*synth);

    std::mutex mutex;
    std::vector<Pass> passes;
    passes.reserve(1024);
    velmorant::ui::VelmorantView* view = nullptr;
    host->call([&] {
        view = static_cast<velmorant::ui::VelmorantView*>(synth->createView("editor"));
        view->setFrame(&frame);
        view->observe_passes([&](std::int64_t now) {
            std::lock_guard<std::mutex> lock(mutex);
            if (passes.size() < passes.capacity()) passes.push_back({now, thread_cpu_ns()});
        });
        view->attached(window.parent(), kPlatformTypeX11EmbedWindowID);
    });
    // The first frames draw the page and bake the skin; the idle editor comes after.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (hidden) {
        // As a host closes a plug-in's window: its own window unmapped, the view kept.
        XUnmapWindow(window.display(), window.window());
        XSync(window.display(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            passes.clear();
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    host->call([&] {
        view->removed();
        view->release();
    });
    audio_thread.reset();
    host.reset();
    synth->terminate();
    synth->release();

    if (passes.size() < 2) {
        state.SkipWithError("no frames");
        return;
    }
    double worst = 0.0, shortest = 1e9;
    for (std::size_t i = 1; i < passes.size(); ++i) {
        double const ms = double(passes[i].wall - passes[i - 1].wall) / 1e6;
        worst = std::max(worst, ms);
        shortest = std::min(shortest, ms);
    }
    double const span = double(passes.back().wall - passes.front().wall);
    state.counters["frames"] = double(passes.size());
    state.counters["mean_ms"] = span / 1e6 / double(passes.size() - 1);
    state.counters["worst_ms"] = worst;
    state.counters["shortest_ms"] = shortest;
    state.counters["cpu_pct"] = 100.0 * double(passes.back().cpu - passes.front().cpu) / span;
}
BENCHMARK(BM_IdleEditorWindow)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
