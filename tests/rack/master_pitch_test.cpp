#include "rack/master_pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/dsp/pitch_measure.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;
constexpr char const* kNames[] = {"granular", "vocoder", "stretcher"};

struct Stereo {
    std::vector<double> left, right;
};

Stereo run(MasterPitch& stage, Stereo in) {
    for (size_t i = 0; i < in.left.size(); ++i) stage.process(in.left[i], in.right[i]);
    return in;
}

std::vector<double> tone(double freq_hz, size_t count, double amplitude = 0.5) {
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = test::sine(freq_hz, kRate, i, amplitude);
    return x;
}

TEST(MasterPitch, LatencyIsAPowerOfTwoCoveringHalfTheLongestGrain) {
    struct Case {
        double rate;
        bool long_grains;
        int latency;
    };
    for (Case c : {Case{44100, false, 4096}, Case{48000, false, 4096}, Case{96000, false, 4096},
                   Case{192000, false, 4096}, Case{204000, false, 4096}, Case{205000, false, 8192},
                   Case{48000, true, 4096}, Case{81880, true, 4096}, Case{81900, true, 8192},
                   Case{96000, true, 8192}, Case{192000, true, 16384}, Case{500, true, 4096}}) {
        MasterPitch stage;
        EXPECT_EQ(stage.latency, 4096);
        stage.prepare(c.rate, c.long_grains);
        EXPECT_EQ(stage.latency, c.latency) << c.rate << (c.long_grains ? " long" : " short");
    }
}

TEST(MasterPitch, AtZeroSemitonesEveryAlgorithmIsAPureDelayOfTheLatency) {
    Stereo in{test::noise(20000, 1), test::noise(20000, 2)};
    for (int algorithm = 0; algorithm < 3; ++algorithm) {
        MasterPitch stage;
        stage.algorithm = algorithm;
        stage.prepare(kRate, false);
        size_t const n = static_cast<size_t>(stage.latency);
        Stereo out = run(stage, in);
        for (size_t i = 0; i < in.left.size(); ++i) {
            double const want_left = i >= n ? in.left[i - n] : 0.0;
            double const want_right = i >= n ? in.right[i - n] : 0.0;
            ASSERT_EQ(out.left[i], want_left) << kNames[algorithm] << " sample " << i;
            ASSERT_EQ(out.right[i], want_right) << kNames[algorithm] << " sample " << i;
        }
        // Back to 0 after a shift: once the crossfades settle it is the same pure delay again.
        stage.semitones = 5.0;
        run(stage, {test::noise(10000, 3), test::noise(10000, 4)});
        stage.semitones = 0.0;
        // The 30 ms bypass crossfade needs about 30000 samples to land exactly on 1.
        Stereo late{test::noise(45000, 5), test::noise(45000, 6)};
        Stereo after = run(stage, late);
        for (size_t i = 36000; i < late.left.size(); ++i)
            ASSERT_EQ(after.left[i], late.left[i - n]) << kNames[algorithm] << " sample " << i;
    }
}

// Loudness contour: mean magnitude over 5 ms windows, one value per sample.
std::vector<double> contour(std::vector<double> const& x) {
    size_t const width = 240;
    std::vector<double> out(x.size(), 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += std::abs(x[i]);
        if (i >= width) sum -= std::abs(x[i - width]);
        out[i] = sum / static_cast<double>(width);
    }
    return out;
}

// The lag (within latency +- 2000) at which the output's loudness contour best matches the input's.
long contour_lag(std::vector<double> const& in, std::vector<double> const& out, long latency) {
    auto a = contour(in), b = contour(out);
    double mean_a = 0, mean_b = 0;
    for (double v : a) mean_a += v;
    for (double v : b) mean_b += v;
    mean_a /= static_cast<double>(a.size());
    mean_b /= static_cast<double>(b.size());
    long best_lag = 0;
    double best = -1e300;
    // The same stretch of input for every lag, so no lag wins by summing more terms.
    long const end = static_cast<long>(b.size()) - latency - 3000;
    for (long lag = latency - 2000; lag <= latency + 3000; lag += 4) {
        double sum = 0.0;
        for (long i = 12000; i < end; ++i)
            sum += (a[static_cast<size_t>(i)] - mean_a) * (b[static_cast<size_t>(i + lag)] - mean_b);
        if (sum > best) {
            best = sum;
            best_lag = lag;
        }
    }
    return best_lag;
}

TEST(MasterPitch, EveryAlgorithmShiftsByAnOctaveAndKeepsTheLatency) {
    struct Case {
        int algorithm;
        double semitones, in_hz, out_hz, tolerance_cents;
    };
    // 450 and 900 Hz sit on the comb of lines a 40 ms grain pattern makes.
    for (Case c : {Case{0, 12, 450, 900, 3}, Case{0, -12, 900, 450, 3}, Case{1, 12, 450, 900, 2},
                   Case{1, -12, 900, 450, 2}, Case{2, 12, 450, 900, 1}, Case{2, -12, 900, 450, 1}}) {
        SCOPED_TRACE(std::string(kNames[c.algorithm]) + " " + std::to_string(c.semitones));
        MasterPitch stage;
        stage.algorithm = c.algorithm;
        stage.semitones = c.semitones;
        stage.prepare(kRate, false);
        std::vector<double> steady = tone(c.in_hz, 60000);
        Stereo out = run(stage, {steady, steady});
        double heard = test::measure_frequency(out.left, 12000, out.left.size(), kRate, c.out_hz);
        EXPECT_NEAR(test::cents(heard, c.out_hz), 0.0, c.tolerance_cents)
            << test::dump_csv("master_pitch_shift", {steady, out.left});
        // Tone bursts with smooth 40 ms edges, so the shifted output's timing shows.
        std::vector<double> swelling = tone(c.in_hz, 72000);
        for (size_t i = 0; i < swelling.size(); ++i) {
            double const t = std::fmod(double(i) / kRate, 0.3);
            double const edge = std::clamp(std::min(t, 0.2 - t) / 0.04, 0.0, 1.0);
            swelling[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
        }
        stage.clear();
        out = run(stage, {swelling, swelling});
        // The vocoder resamples each frame's spectrum while keeping the bins' phase relations, which
        // squeezes (or stretches) a frame's loudness about the frame's start: shifted content arrives
        // up to a quarter frame early, though unshifted content keeps exactly N.
        double const lag_tolerance = c.algorithm == 1 ? stage.latency / 4.0 : 100.0;
        // The granular path's grains sweep from N to a grain behind it, so its loudness lands half a
        // grain after N.
        double const lag =
            c.algorithm == 0 ? stage.latency + stage.grain_ms * 0.5 * kRate / 1000.0 : double(stage.latency);
        EXPECT_NEAR(contour_lag(swelling, out.left, stage.latency), lag, lag_tolerance)
            << "loudness contour lag; " << test::dump_csv("master_pitch_lag", {swelling, out.left});
    }
}

// A sound starting after silence comes out of the granular path no sooner than the latency,
// whatever the shift and the grain: once a host takes the reported latency off, nothing of a note
// may be heard ahead of it.
TEST(MasterPitch, TheGranularPathLetsNothingOutBeforeTheLatency) {
    for (double semitones : {12.0, -12.0, 7.0, 0.3}) {
        for (double grain_ms : {10.0, 40.0}) {
            MasterPitch stage;
            stage.semitones = semitones;
            stage.grain_ms = grain_ms;
            stage.prepare(kRate, false);
            constexpr size_t kOnset = 9000;
            std::vector<double> sound = tone(300.0, 20000);
            std::fill(sound.begin(), sound.begin() + kOnset, 0.0);
            Stereo out = run(stage, {sound, sound});
            size_t first = sound.size();
            for (size_t i = 0; i < sound.size() && first == sound.size(); ++i)
                if (out.left[i] != 0.0 || out.right[i] != 0.0) first = i;
            EXPECT_GE(first, kOnset + static_cast<size_t>(stage.latency))
                << semitones << " semitones, grain " << grain_ms << " ms; "
                << test::dump_csv("master_pitch_onset", {sound, out.left});
            EXPECT_LT(first, sound.size()) << "silent";
        }
    }
}

// Samples that are not finite are heard as silence: none of them stays in the stage, and the tone
// after them comes through shifted as before.
TEST(MasterPitch, ANonFiniteSampleLeavesNoTrace) {
    auto late_peak = [](Stereo const& out) {
        double peak = 0.0;
        for (size_t i = 40000; i < out.left.size(); ++i) peak = std::max(peak, std::fabs(out.left[i]));
        return peak;
    };
    for (int algorithm = 0; algorithm < 3; ++algorithm) {
        SCOPED_TRACE(kNames[algorithm]);
        Stereo outs[2];
        for (int damaged = 0; damaged < 2; ++damaged) {
            MasterPitch stage;
            stage.algorithm = algorithm;
            stage.semitones = 12.0;
            stage.prepare(kRate, false);
            Stereo in{tone(450, 60000), tone(450, 60000)};
            if (damaged) {
                in.left[5000] = std::nan("");
                in.left[6000] = INFINITY;
                in.right[6000] = -INFINITY;
                in.right[7000] = std::nan("");
            }
            outs[damaged] = run(stage, in);
        }
        for (size_t i = 0; i < outs[1].left.size(); ++i)
            ASSERT_TRUE(std::isfinite(outs[1].left[i]) && std::isfinite(outs[1].right[i])) << "sample " << i;
        EXPECT_GT(late_peak(outs[0]), 0.05);
        EXPECT_NEAR(late_peak(outs[1]), late_peak(outs[0]), 0.1 * late_peak(outs[0]));
    }
}

TEST(MasterPitch, SwitchingAlgorithmsWhileATonePlaysLeavesNoGap) {
    MasterPitch stage;
    stage.prepare(kRate, false);
    stage.semitones = 7.0;
    int const latency = stage.latency;
    size_t const segment = 24000;
    // Noise: the paths sit at their own depths within the latency (the granular grains half a
    // grain behind the others), so across a switch a pure tone rises or falls with the phase
    // between them, which says nothing about a gap; noise keeps its level unless one really opens.
    std::vector<double> in = test::noise(5 * segment, 7);
    std::vector<double> out(in.size());
    int const order[5] = {0, 1, 2, 0, 2};
    for (size_t i = 0; i < in.size(); ++i) {
        stage.algorithm = order[i / segment];
        double l = in[i], r = in[i];
        stage.process(l, r);
        out[i] = l;
        ASSERT_EQ(stage.latency, latency);
    }
    auto level = contour(out);
    // Each algorithm has its own steady level; across a switch the output must never fall far below
    // the quieter of the two, as it would in a gap.
    auto steady = [&](size_t seg) { return level[seg * segment + segment - 1]; };
    for (size_t seg = 1; seg < 5; ++seg) {
        double const floor = 0.5 * std::min(steady(seg - 1), steady(seg));
        double quietest = 1e9;
        for (size_t i = seg * segment; i < seg * segment + segment; ++i)
            quietest = std::min(quietest, level[i]);
        EXPECT_GT(quietest, floor) << "switch to " << kNames[order[seg]] << "; "
                                   << test::dump_csv("master_pitch_switch", {in, out});
    }
}

TEST(MasterPitch, TonalityAboveTheStretchersLimitActsAsTheLimit) {
    Stereo in{tone(300, 20000), tone(5000, 20000)};
    std::vector<double> results[2];
    double const tonality[2] = {0.49 * kRate, 0.7 * kRate};
    for (int k = 0; k < 2; ++k) {
        MasterPitch stage;
        stage.algorithm = 2;
        stage.semitones = 4.0;
        stage.prepare(kRate, false);
        stage.tonality_hz = tonality[k];
        results[k] = run(stage, in).right;
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(MasterPitch, SilenceTakesShortcutsThatChangeNoBit) {
    // Tone, silence of several frames, tone, silence shorter than a frame, tone, silence, with noise
    // on the right: every way into and out of the shortcuts.
    Stereo in;
    std::vector<double> const noise = test::noise(70000, 5);
    auto add = [&](size_t count, bool sounding) {
        size_t const from = in.left.size();
        for (size_t i = 0; i < count; ++i) {
            in.left.push_back(sounding ? test::sine(1234.0, kRate, from + i, 0.5) : 0.0);
            in.right.push_back(sounding ? noise[from + i] : 0.0);
        }
    };
    add(12000, true);
    add(20000, false);
    add(9000, true);
    add(1000, false);
    add(6000, true);
    add(14000, false);
    for (int algorithm = 0; algorithm < 3; ++algorithm)
        for (double shift : {0.0, 5.0, -7.0})
            for (bool lock : {true, false}) {
                MasterPitch fast, plain;
                for (MasterPitch* stage : {&fast, &plain}) {
                    stage->algorithm = algorithm;
                    stage->semitones = shift;
                    stage->prepare(kRate, false);
                    stage->set_phase_lock(lock);
                }
                plain.set_skip_silence(false);
                Stereo const out = run(fast, in);
                Stereo const want = run(plain, in);
                bool const same =
                    std::memcmp(out.left.data(), want.left.data(), out.left.size() * sizeof(double)) == 0 &&
                    std::memcmp(out.right.data(), want.right.data(), out.right.size() * sizeof(double)) == 0;
                EXPECT_TRUE(same) << kNames[algorithm] << ", " << shift << " st, phase lock " << lock
                                  << "; heard "
                                  << (same
                                          ? ""
                                          : test::dump_csv("master_silence", {in.left, want.left, out.left}));
            }
}

// Runs of silence taken at once (rests and rest, as the engine takes them) against every sample
// through the plain path: tone, long and short silence, tone, with the shift, the algorithm, the
// grain and the phase lock changed during the silence.
TEST(MasterPitch, RestRunsChangeNoBit) {
    struct Change {
        size_t at;
        int algorithm;
        double semitones;
        double grain_ms;
        bool lock;
    };
    std::vector<double> const noise = test::noise(150000, 11);
    for (int algorithm = 0; algorithm < 3; ++algorithm)
        for (double shift : {0.0, 5.0, -7.0}) {
            // Tone, a long silence with changes in it, tone, a silence shorter than a frame, tone, a
            // silence with a switch of algorithm once it rests, a tone while the weights still glide
            // (they take seconds to reach 0), which hears whether the runs moved them as every sample
            // would, and a silence with a switch of algorithm, shift and grain.
            auto sounds = [](size_t i) {
                return i < 10000 || (i >= 70000 && i < 76000) || (i >= 77000 && i < 82000) ||
                       (i >= 140000 && i < 144000);
            };
            std::vector<Change> const changes = {
                {30000, algorithm, -shift, 30.0, false},
                {36001, algorithm, shift, 40.0, true},
                {120000, (algorithm + 2) % 3, shift, 40.0, true},
                {146000, (algorithm + 1) % 3, shift == 0.0 ? 3.0 : 0.0, 25.0, true},
            };
            MasterPitch fast, plain;
            for (MasterPitch* stage : {&fast, &plain}) {
                stage->algorithm = algorithm;
                stage->semitones = shift;
                stage->prepare(kRate, false);
            }
            plain.set_skip_silence(false);
            std::vector<double> out_fast, out_plain;
            int run = 0;
            long rested = 0;
            long rested_gliding = 0; // after the switch, before the last tone
            size_t next_change = 0;
            for (size_t i = 0; i < 150000; ++i) {
                bool const change = next_change < changes.size() && changes[next_change].at == i;
                // A run ends before a change and every 16 samples, as the engine's control pass ends it.
                if (run > 0 && (change || i % 16 == 0 || sounds(i))) {
                    fast.rest(run);
                    rested += run;
                    if (i > 120000 && i <= 140000) rested_gliding += run;
                    run = 0;
                }
                if (change) {
                    Change const& c = changes[next_change++];
                    for (MasterPitch* stage : {&fast, &plain}) {
                        stage->algorithm = c.algorithm;
                        stage->semitones = c.semitones;
                        stage->grain_ms = c.grain_ms;
                        stage->set_phase_lock(c.lock);
                    }
                }
                double left = sounds(i) ? test::sine(440.0, kRate, i, 0.5) : 0.0;
                double right = sounds(i) ? noise[i] : 0.0;
                double plain_left = left, plain_right = right;
                plain.process(plain_left, plain_right);
                if (run > 0 || (!sounds(i) && fast.rests())) {
                    ++run;
                    left = right = 0.0;
                } else {
                    fast.process(left, right);
                }
                out_fast.push_back(left);
                out_fast.push_back(right);
                out_plain.push_back(plain_left);
                out_plain.push_back(plain_right);
            }
            EXPECT_EQ(std::memcmp(out_fast.data(), out_plain.data(), out_fast.size() * sizeof(double)), 0)
                << kNames[algorithm] << ", " << shift << " st";
            EXPECT_GT(rested, 20000) << kNames[algorithm] << ", " << shift << " st: the runs were taken";
            EXPECT_GT(rested_gliding, 15000)
                << kNames[algorithm] << ", " << shift << " st: the stage rests while its weights glide";
        }
}

TEST(MasterPitch, ClearSilencesAndProcessingAllocatesNothing) {
    MasterPitch stage;
    stage.prepare(kRate, true);
    Stereo in{test::noise(20000, 8), test::noise(20000, 9)};
    {
        test::AllocGuard guard;
        for (size_t i = 0; i < in.left.size(); ++i) {
            stage.algorithm = static_cast<int>(i / 5000) % 3;
            stage.semitones = i % 3000 < 1500 ? -9.0 : 0.0;
            stage.tonality_hz = i % 4000 < 2000 ? 3000.0 : 0.0;
            stage.formant_semitones = i % 6000 < 3000 ? 4.0 : 0.0;
            if (i == 7000) stage.snap(2.0);
            stage.process(in.left[i], in.right[i]);
        }
        EXPECT_EQ(guard.count(), 0);
    }
    stage.clear();
    stage.prepare(kRate, true); // same rate and flag: nothing is rebuilt
    Stereo out = run(stage, {std::vector<double>(30000, 0.0), std::vector<double>(30000, 0.0)});
    EXPECT_EQ(test::peak(out.left), 0.0);
    EXPECT_EQ(test::peak(out.right), 0.0);
}

} // namespace
} // namespace velmorant::rack
