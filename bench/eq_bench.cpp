// What the EQ, the time-based modules and the chord resonator cost per stereo sample: every band
// type static and modulated (re-designed every 16 samples, as the engine's control pass does),
// the gliding band filters without their designs, the MULTI PEAK design alone, SPACE, DELAY,
// PHASER, the chord resonator at its most expensive setting, and the same modules deep into a
// long silence (where denormal numbers would show).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/eq_design.h"
#include "model/make_module.h"
#include "rack/chord_resonator.h"
#include "rack/eq.h"
#include "rack/module_kinds.h"

namespace {

using namespace velmorant;
using ui::ModuleType;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kControlInterval = 16;

struct Input {
    Input() {
        for (int n = 0; n < kBlock; ++n) {
            double const t = n / kRate;
            left[n] = 0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                      0.05 * std::sin(2.0 * std::numbers::pi * 5100.0 * t);
            right[n] = 0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * t);
        }
    }
    double left[kBlock] = {};
    double right[kBlock] = {};
};
Input const kInput;

void per_sample(benchmark::State& state, std::int64_t samples) {
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs blocks of the test input through `module`; with `modulate`, the engine's control pass
// runs every 16 samples with a slowly moving modulation on every parameter slot.
void run(benchmark::State& state, rack::Module& module, ui::ModuleData const& data, bool modulate,
         bool silent) {
    std::int64_t samples = 0;
    double phase = 0.0;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            if (modulate && n % kControlInterval == 0) {
                phase += 0.01;
                for (float& m : module.modulation) m = static_cast<float>(0.3 * std::sin(phase));
                module.control(data, kRate);
            }
            rack::Frame f{silent ? 0.0 : kInput.left[n], silent ? 0.0 : kInput.right[n], true};
            module.process(data, f);
            benchmark::DoNotOptimize(f);
        }
        samples += kBlock;
    }
    per_sample(state, samples);
}

BandData band_of(int type, double slope, int peaks) {
    BandData b = ui::default_band();
    b.on = 1;
    b.type = type;
    b.freq = 900.0f;
    b.gain = 6.0f;
    b.q = 1.2f;
    b.slope = static_cast<float>(slope);
    b.peaks = peaks;
    b.comb_feedback = 0.6f;
    return b;
}

// Arguments: band type, slope, peaks, modulated.
void BM_EqBand(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Eq, 1, 0);
    data.bands[0] = band_of(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)),
                            static_cast<int>(state.range(2)));
    auto eq = std::make_unique<rack::EqModule>();
    eq->prepare(data, kRate);
    bool const modulated = state.range(3) != 0;
    eq->modulated[0] = modulated;
    run(state, *eq, data, modulated, false);
}
void band_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "slope", "peaks", "mod"});
    for (int mod : {0, 1}) {
        b->Args({dsp::kBell, 0, 3, mod});
        b->Args({dsp::kBell, 4, 3, mod});
        b->Args({dsp::kLowShelf, 0, 3, mod});
        b->Args({dsp::kHighShelf, 0, 3, mod});
        b->Args({dsp::kLowCut, 4, 3, mod});
        b->Args({dsp::kHighCut, 1, 3, mod});
        b->Args({dsp::kNotch, 0, 3, mod});
        b->Args({dsp::kMultiPeak, 0, 3, mod});
        b->Args({dsp::kMultiPeak, 0, 9, mod});
        b->Args({dsp::kSpreadBell, 0, 3, mod});
        b->Args({dsp::kComb, 0, 3, mod});
    }
}
BENCHMARK(BM_EqBand)->Apply(band_args);

// Sixteen bands on, in stereo: a full EQ.
void BM_EqFull(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Eq, 1, 0);
    for (int b = 0; b < ui::kEqBands; ++b)
        data.bands[static_cast<std::size_t>(b)] = band_of(dsp::kBell, 1, 3);
    auto eq = std::make_unique<rack::EqModule>();
    eq->prepare(data, kRate);
    run(state, *eq, data, false, false);
}
BENCHMARK(BM_EqFull);

// The EQ of the heaviest patch: twelve nine-peak MULTI PEAK bands and four COMB bands, all
// modulated, in stereo; argument 1 turns the MULTI PEAK bands into BELLs of slope 4.
void BM_EqHeaviest(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Eq, 1, 0);
    data.band_count = ui::kEqBands;
    for (int b = 0; b < ui::kEqBands; ++b) {
        BandData& band = data.bands[static_cast<std::size_t>(b)];
        band.on = 1;
        band.type = b % 4 == 3 ? dsp::kComb : state.range(0) != 0 ? dsp::kBell : dsp::kMultiPeak;
        band.freq = 60.0f * static_cast<float>(b + 1);
        band.gain = 3.0f;
        band.q = 4.0f;
        band.slope = 4.0f;
        band.peaks = 9;
    }
    auto eq = std::make_unique<rack::EqModule>();
    eq->prepare(data, kRate);
    eq->modulated.fill(true);
    run(state, *eq, data, true, false);
}
BENCHMARK(BM_EqHeaviest)->ArgName("bells")->Arg(0)->Arg(1);

// The band filters of a modulated stereo EQ alone, without the designs: sixteen pairs of cascades
// of `peaks` sections, each re-targeted every 16 samples to one of two designs made beforehand
// and gliding over 48 samples, so that every sample steps both channels' ramps.
void BM_EqGlidingPairs(benchmark::State& state) {
    int const peaks = static_cast<int>(state.range(0));
    constexpr std::size_t kBands = 16;
    std::vector<dsp::BandFilter> left(kBands);
    std::vector<dsp::BandFilter> right(kBands);
    std::vector<std::array<dsp::BandDesign, 2>> designs(kBands);
    std::vector<BandData> bands(kBands);
    for (std::size_t b = 0; b < kBands; ++b) {
        bands[b] = band_of(dsp::kMultiPeak, 0, peaks);
        bands[b].freq = 60.0f * static_cast<float>(b + 1);
        for (std::size_t d = 0; d < 2; ++d) {
            BandData moved = bands[b];
            moved.freq *= d == 0 ? 1.0f : 1.1f;
            moved.gain += d == 0 ? 0.0f : 2.0f;
            dsp::design_for(moved, kRate, designs[b][d]);
        }
        left[b].configure(bands[b], kRate, designs[b][0], true);
        right[b].configure(bands[b], kRate, designs[b][0], true);
    }
    std::int64_t samples = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) {
            if (n % kControlInterval == 0) {
                for (std::size_t b = 0; b < kBands; ++b) {
                    left[b].retarget(bands[b], kRate, designs[b][next], 48);
                    right[b].retarget(bands[b], kRate, designs[b][next], 48);
                }
                next ^= 1;
            }
            double x = kInput.left[n];
            double y = kInput.right[n];
            for (std::size_t b = 0; b < kBands; ++b) left[b].process_pair(right[b], x, y);
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
        samples += kBlock;
    }
    per_sample(state, samples);
}
BENCHMARK(BM_EqGlidingPairs)->ArgName("peaks")->Arg(3)->Arg(9);

// One MULTI PEAK design, as a modulated band needs one every 16 samples.
void BM_MultiPeakDesign(benchmark::State& state) {
    int const peaks = static_cast<int>(state.range(0));
    double freq = 900.0;
    for (auto _ : state) {
        dsp::BandDesign const d =
            dsp::design_band(dsp::kMultiPeak, freq, 6.0, 1.2, 0.0, 0.35, kRate, peaks, 2, 2);
        benchmark::DoNotOptimize(d);
        freq = freq == 900.0 ? 901.0 : 900.0;
    }
}
BENCHMARK(BM_MultiPeakDesign)->Arg(2)->Arg(3)->Arg(9);

// MULTI PEAK designs whose rounds settle too slowly for the fixed point to be taken directly:
// 0 and 1 contract provably (six peaks pressed together at 20 Hz, four wide peaks), so they run on
// the magnitudes; 2 (seven wide peaks at 20 Hz) has no such bound and runs the literal rounds; 3
// (nine peaks on one frequency, a spread of 0) never settles.
void BM_MultiPeakSlowDesign(benchmark::State& state) {
    struct Setting {
        double freq, gain, q, spread;
        int peaks, mode, direction;
    };
    constexpr Setting kSettings[] = {{15.2825, 5.29, 0.264798, 1.88381, 6, 2, 2},
                                     {412.174, 13.931, 0.0644909, 1.67441, 4, 2, 2},
                                     {20.3465, -13.9909, 0.445198, 0.165243, 7, 2, 0},
                                     {1000.0, 6.0, 1.0, 0.0, 9, 2, 2}};
    Setting const& s = kSettings[state.range(0)];
    for (auto _ : state) {
        dsp::BandDesign const d = dsp::design_band(dsp::kMultiPeak, s.freq, s.gain, s.q, 0.0, s.spread, kRate,
                                                   s.peaks, s.mode, s.direction);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_MultiPeakSlowDesign)->ArgName("setting")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// One nine-peak band of the heaviest patch re-designed as its modulation moves it a little every
// 16 samples (gain, frequency and Q together), from its previous gains as the EQ module does.
void BM_MultiPeakModulatedDesign(benchmark::State& state) {
    dsp::PeakGains gains;
    double phase = 0.0;
    for (auto _ : state) {
        phase += 0.01;
        double const m = 0.05 * std::sin(phase);
        dsp::BandDesign const d =
            dsp::design_band(dsp::kMultiPeak, 480.0 * std::exp2(5.0 * m), 3.0 + 24.0 * m,
                             4.0 * std::exp2(4.0 * m), 4.0, 0.35, kRate, 9, 2, 2, &gains);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_MultiPeakModulatedDesign);

// A 0.1 s burst of the test input, then 40 s of silence: where decaying state turns denormal.
void settle_into_silence(rack::Module& module, ui::ModuleData const& data) {
    for (int n = 0; n < 4800; ++n) {
        rack::Frame f{kInput.left[n % kBlock], kInput.right[n % kBlock], true};
        module.process(data, f);
    }
    for (int n = 0; n < 40 * 48000; ++n) {
        rack::Frame f{0.0, 0.0, true};
        module.process(data, f);
    }
}

// Kind with its table defaults, or (argument 1) after 40 s of silence following a burst.
void module_bench(benchmark::State& state, ui::ModuleData const& data) {
    std::unique_ptr<rack::Module> module = rack::build_module(data.type);
    module->prepare(data, kRate);
    module->reset(data, kRate);
    bool const silent = state.range(0) != 0;
    if (silent) settle_into_silence(*module, data);
    run(state, *module, data, false, silent);
}

void BM_Space(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Space, 1, 0);
    data.params[0] = 100.0f;
    data.params[2] = 100.0f; // longest decay
    data.params[3] = 50.0f;
    data.params[4] = 20.0f;
    module_bench(state, data);
}
BENCHMARK(BM_Space)->ArgName("silence")->Arg(0)->Arg(1);

void BM_Delay(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Delay, 1, 0);
    data.params[2] = 0.95f;
    module_bench(state, data);
}
BENCHMARK(BM_Delay)->ArgName("silence")->Arg(0)->Arg(1);

void BM_Phaser(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Phaser, 1, 0);
    data.params[2] = 100.0f;
    module_bench(state, data);
}
BENCHMARK(BM_Phaser)->ArgName("silence")->Arg(0)->Arg(1);

void BM_EqNarrowBandsAndComb(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::Eq, 1, 0);
    data.bands[0] = band_of(dsp::kBell, 4, 3);
    data.bands[0].freq = 60.0f;
    data.bands[0].q = 20.0f;
    data.bands[1] = band_of(dsp::kComb, 0, 3);
    data.bands[1].freq = 40.0f;
    data.bands[2] = band_of(dsp::kLowCut, 4, 3);
    data.bands[2].freq = 30.0f;
    module_bench(state, data);
}
BENCHMARK(BM_EqNarrowBandsAndComb)->ArgName("silence")->Arg(0)->Arg(1);

// The most expensive chord: all twelve pitch classes from 20 Hz up (about 110 resonators) on both
// channels with the full strum; argument 1 selects the combs, argument 2 the long silence.
void BM_ChordResonator(benchmark::State& state) {
    ui::ModuleData data = ui::make_module(ModuleType::ChordResonator, 1, 0);
    data.params[0] = 14.0f;
    data.params[1] = 0.0f;
    data.params[3] = 100.0f;
    data.params[5] = 100.0f;
    data.params[6] = 20.0f;
    data.params[7] = state.range(0) != 0 ? 1.0f : 0.0f;
    data.params[8] = 50.0f;
    data.params[9] = 4095.0f;
    auto module = std::make_unique<rack::ChordResonatorModule>();
    module->prepare(data, kRate);
    module->reset(data, kRate);
    bool const silent = state.range(1) != 0;
    if (silent) settle_into_silence(*module, data);
    run(state, *module, data, false, silent);
    state.counters["resonators"] = module->bank.active_count;
}
BENCHMARK(BM_ChordResonator)
    ->ArgNames({"comb", "silence"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

} // namespace
