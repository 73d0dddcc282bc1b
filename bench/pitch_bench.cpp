// Cost of the master pitch stage and of the spectral stretcher, per sample of stereo audio at 48 kHz
// in 256-frame host blocks, beside the same shift through the peer library in real-time mode (its R3
// "finer" and R2 "faster" engines), so one run of this binary gives the ratios that matter:
// stretcher against R3 at the same shift, the whole stage (all three algorithms) against R3, and the
// worst 256-frame block as a share of its real-time duration. It also measures how exactly the
// stretcher lands a sine at +5 and +12 semitones.
#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/spectral_stretch.h"
#include "rack/master_pitch.h"
#include "tests/dsp/pitch_measure.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kBlockSeconds = kBlock / kRate;
constexpr int kSignalFrames = 1 << 17;

// Two seconds or so of a stereo programme: a chord of partials plus a little noise, looped.
struct Programme {
    std::vector<double> left, right;
    Programme() : left(kSignalFrames), right(kSignalFrames) {
        unsigned noise = 1;
        for (int i = 0; i < kSignalFrames; ++i) {
            double t = i / kRate;
            noise = noise * 1664525u + 1013904223u;
            double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
            left[static_cast<size_t>(i)] = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                           0.2 * std::sin(2 * std::numbers::pi * 330 * t) + n;
            right[static_cast<size_t>(i)] = 0.3 * std::sin(2 * std::numbers::pi * 277 * t) +
                                            0.2 * std::sin(2 * std::numbers::pi * 1100 * t) - n;
        }
    }
};

Programme const& programme() {
    static Programme const p;
    return p;
}

// This thread's CPU time in ns: a block's cost without the time the scheduler gave to other work, which
// on a shared machine would otherwise decide the worst block.
double thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Per-block timing: mean cost per stereo sample and the worst block as a share of its duration, with
// the 99.9th percentile beside the worst.
struct BlockClock {
    BlockClock() { times_ns.reserve(1 << 20); }
    std::vector<double> times_ns;
    double total_ns = 0.0;
    template <class F> void time(F&& block) {
        double const start = thread_ns();
        block();
        double const ns = thread_ns() - start;
        total_ns += ns;
        if (times_ns.size() < times_ns.capacity()) times_ns.push_back(ns);
    }
    void report(benchmark::State& state) {
        auto const blocks = static_cast<long>(times_ns.size());
        if (blocks == 0) return;
        std::sort(times_ns.begin(), times_ns.end());
        auto share = [](double ns) { return 100.0 * ns * 1e-9 / kBlockSeconds; };
        state.counters["ns_per_sample"] = total_ns / static_cast<double>(blocks * kBlock);
        state.counters["worst_block_rt_pct"] = share(times_ns.back());
        state.counters["p999_block_rt_pct"] = share(times_ns[static_cast<size_t>(blocks * 999 / 1000)]);
        state.SetItemsProcessed(blocks * kBlock);
    }
};

// One 256-frame block of the programme from frame `at` on through the stage; `at` moves on.
void play_block(rack::MasterPitch& stage, Programme const& p, size_t& at) {
    for (int i = 0; i < kBlock; ++i, at = (at + 1) % kSignalFrames) {
        double l = p.left[at], r = p.right[at];
        stage.process(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
}

void BM_MasterPitch(benchmark::State& state) {
    rack::MasterPitch stage;
    stage.algorithm = static_cast<int>(state.range(0));
    stage.semitones = static_cast<double>(state.range(1));
    stage.prepare(kRate, false);
    Programme const& p = programme();
    BlockClock clock;
    double worst_call_ns = 0.0;
    size_t at = 0;
    for (auto _ : state) {
        clock.time([&] { play_block(stage, p, at); });
    }
    // The worst single call, timed apart so the clock reads do not weigh on the mean above; one second
    // holds every step of both shifters' frames.
    for (int i = 0; i < 48000; ++i, at = (at + 1) % kSignalFrames) {
        double l = p.left[at], r = p.right[at];
        double const start = thread_ns();
        stage.process(l, r);
        worst_call_ns = std::max(worst_call_ns, thread_ns() - start);
        benchmark::DoNotOptimize(l);
    }
    clock.report(state);
    state.counters["worst_call_ns"] = worst_call_ns;
}
BENCHMARK(BM_MasterPitch)
    ->ArgNames({"algorithm", "semitones"})
    ->Args({0, 5})
    ->Args({1, 5})
    ->Args({2, 5})
    ->Args({2, 12})
    ->MinTime(2.0);

// The whole stage per 256-frame block as a host calls it, with range(2) saying what happens between
// blocks, untimed: 0 nothing; 1 32 MB of other memory touched, the size of the shared cache (every
// cache level goes to other work); 2 a block's duration asleep, as a host's process thread waits
// for its next cycle while other programs take the core. Paced blocks cost about 1.8 times warm
// ones on a shared machine: what the stage costs in a host.
void BM_MasterPitchBetweenBlocks(benchmark::State& state) {
    rack::MasterPitch stage;
    stage.algorithm = static_cast<int>(state.range(0));
    stage.semitones = static_cast<double>(state.range(1));
    stage.prepare(kRate, false);
    int const between = static_cast<int>(state.range(2));
    static char const* const kBetween[] = {"warm", "cold caches", "paced"};
    state.SetLabel(kBetween[between]);
    Programme const& p = programme();
    std::vector<char> other_work(between == 1 ? std::size_t{32} << 20 : 0);
    BlockClock clock;
    size_t at = 0;
    for (auto _ : state) {
        if (between == 1)
            for (std::size_t i = 0; i < other_work.size(); i += 64) ++other_work[i];
        if (between == 2) {
            timespec const pause{0, static_cast<long>(kBlockSeconds * 1e9)};
            nanosleep(&pause, nullptr);
        }
        benchmark::DoNotOptimize(other_work.data());
        clock.time([&] { play_block(stage, p, at); });
    }
    clock.report(state);
}
BENCHMARK(BM_MasterPitchBetweenBlocks)
    ->ArgNames({"algorithm", "semitones", "between"})
    ->ArgsProduct({{0}, {0, 5}, {0, 1, 2}})
    ->Iterations(2000);

void BM_Stretch(benchmark::State& state) {
    dsp::SpectralStretch stretch;
    stretch.configure(2, 3072, 768, true);
    stretch.setTransposeSemitones(static_cast<double>(state.range(0)), 0.0);
    Programme const& p = programme();
    BlockClock clock;
    size_t at = 0;
    for (auto _ : state) {
        clock.time([&] {
            for (int i = 0; i < kBlock; ++i, at = (at + 1) % kSignalFrames) {
                double const x[2] = {p.left[at], p.right[at]};
                double y[2];
                double const* in[2] = {&x[0], &x[1]};
                double* out[2] = {&y[0], &y[1]};
                stretch.process(in, out, 1);
                benchmark::DoNotOptimize(y);
            }
        });
    }
    clock.report(state);
}
BENCHMARK(BM_Stretch)->ArgName("semitones")->Arg(5)->Arg(12)->MinTime(2.0);

void BM_RubberBand(benchmark::State& state) {
    using RubberBand::RubberBandStretcher;
    bool const finer = state.range(0) == 3;
    RubberBandStretcher::Options options =
        RubberBandStretcher::OptionProcessRealTime |
        (finer ? RubberBandStretcher::OptionEngineFiner : RubberBandStretcher::OptionEngineFaster);
    RubberBandStretcher peer(static_cast<size_t>(kRate), 2, options);
    peer.setPitchScale(std::exp2(static_cast<double>(state.range(1)) / 12.0));
    peer.setMaxProcessSize(kBlock);
    Programme const& p = programme();
    std::vector<float> in_left(kBlock), in_right(kBlock), out_left(4 * kBlock), out_right(4 * kBlock);
    float const* in[2] = {in_left.data(), in_right.data()};
    float* out[2] = {out_left.data(), out_right.data()};
    BlockClock clock;
    size_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i, at = (at + 1) % kSignalFrames) {
            in_left[static_cast<size_t>(i)] = static_cast<float>(p.left[at]);
            in_right[static_cast<size_t>(i)] = static_cast<float>(p.right[at]);
        }
        clock.time([&] {
            peer.process(in, kBlock, false);
            int available = peer.available();
            while (available > 0) {
                size_t got =
                    peer.retrieve(out, std::min<size_t>(static_cast<size_t>(available), out_left.size()));
                benchmark::DoNotOptimize(out_left.data());
                available -= static_cast<int>(got);
                if (got == 0) break;
            }
        });
    }
    clock.report(state);
}
BENCHMARK(BM_RubberBand)
    ->ArgNames({"engine", "semitones"})
    ->Args({3, 5})
    ->Args({3, 12})
    ->Args({2, 5})
    ->Args({2, 12})
    ->MinTime(2.0);

// Cents between the stretcher's output and the exact shift of a 440 Hz sine.
double stretch_cents(double semitones) {
    dsp::SpectralStretch stretch;
    stretch.configure(2, 3072, 768, true);
    stretch.setTransposeSemitones(semitones, 0.0);
    std::vector<double> out(96000);
    for (size_t i = 0; i < out.size(); ++i) {
        double const x = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate);
        double const both[2] = {x, x};
        double y[2];
        double const* in[2] = {&both[0], &both[1]};
        double* o[2] = {&y[0], &y[1]};
        stretch.process(in, o, 1);
        out[i] = y[0];
    }
    double const want = 440.0 * std::exp2(semitones / 12.0);
    return test::cents(test::measure_frequency(out, 8000, out.size(), kRate, want), want);
}

// Keeps every run's counters so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        for (Run const& run : runs) {
            auto& kept = counters[run.benchmark_name()];
            for (auto const& [name, counter] : run.counters) kept[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double get(std::string const& name, std::string const& counter) const {
        auto run = counters.find(name);
        if (run == counters.end()) return std::numeric_limits<double>::quiet_NaN();
        auto value = run->second.find(counter);
        return value == run->second.end() ? std::numeric_limits<double>::quiet_NaN() : value->second;
    }
    std::map<std::string, std::map<std::string, double>> counters;
};

void print_ratios(RatioReporter const& r) {
    auto cost = [&](std::string const& name) { return r.get(name, "ns_per_sample"); };
    auto worst = [&](std::string const& name) { return r.get(name, "worst_block_rt_pct"); };
    auto p999 = [&](std::string const& name) { return r.get(name, "p999_block_rt_pct"); };
    std::printf("\nRatios of this run (cost per stereo sample, 48 kHz, %d-frame blocks):\n", kBlock);
    for (int st : {5, 12}) {
        std::string const ours = "BM_Stretch/semitones:" + std::to_string(st) + "/min_time:2.000";
        std::string const r3 = "BM_RubberBand/engine:3/semitones:" + std::to_string(st) + "/min_time:2.000";
        std::string const r2 = "BM_RubberBand/engine:2/semitones:" + std::to_string(st) + "/min_time:2.000";
        std::printf("  +%d st: stretcher / R3 = %.3f (target <= 0.5); stretcher / R2 = %.3f\n", st,
                    cost(ours) / cost(r3), cost(ours) / cost(r2));
        std::printf(
            "  +%d st: worst 256-frame block, share of real time: stretcher %.2f %% (target < 25 %%), "
            "R3 %.2f %%, R2 %.2f %%; 99.9th percentile: stretcher %.2f %%, R3 %.2f %%, R2 %.2f %%\n",
            st, worst(ours), worst(r3), worst(r2), p999(ours), p999(r3), p999(r2));
    }
    std::string const stage = "BM_MasterPitch/algorithm:2/semitones:5/min_time:2.000";
    std::string const r3 = "BM_RubberBand/engine:3/semitones:5/min_time:2.000";
    std::printf("  master pitch stage (all three algorithms) / R3 at +5 st = %.3f (target <= 1); worst call "
                "%.0f ns\n",
                cost(stage) / cost(r3), r.get(stage, "worst_call_ns"));
    std::printf(
        "  stretcher accuracy on a 440 Hz sine: +5 st %+.4f cents, +12 st %+.4f cents (target within 1)\n",
        stretch_cents(5.0), stretch_cents(12.0));
}

} // namespace
} // namespace velmorant

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velmorant::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    velmorant::print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
