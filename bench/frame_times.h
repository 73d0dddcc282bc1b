// Times each frame of a benchmark: the mean and the worst one, in milliseconds, reported as the
// benchmark's counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

struct FrameTimes {
    double total_ms = 0.0;
    double worst_ms = 0.0;
    long frames = 0;

    template <class F> void time(F&& frame) {
        auto const start = std::chrono::steady_clock::now();
        frame();
        double const ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total_ms += ms;
        worst_ms = std::max(worst_ms, ms);
        ++frames;
    }
    void report(benchmark::State& state) const {
        state.counters["mean_ms"] = frames ? total_ms / double(frames) : 0.0;
        state.counters["max_ms"] = worst_ms;
    }
};
