// The two shifters of the master pitch stage that live in dsp/: the phase vocoder channel and the
// granular channel, measured one channel at a time.
#include "dsp/granular_pitch.h"
#include "dsp/phase_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/dsp/pitch_measure.h"
#include "tests/dsp/reference_phase_pitch.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;
constexpr int kFrame = 4096;

std::vector<double> run_vocoder(PhasePitch& pv, std::vector<double> const& in, double semitones) {
    std::vector<double> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = pv.process(in[i], semitones);
    return out;
}

std::vector<double> tone(double freq_hz, size_t count, double amplitude = 0.5) {
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = test::sine(freq_hz, kRate, i, amplitude);
    return x;
}

TEST(PhasePitch, AtZeroShiftGivesTheInputDelayedByTheFrameSize) {
    auto in = tone(1000.0, 6 * kFrame);
    for (bool lock : {true, false}) {
        PhasePitch pv;
        ASSERT_TRUE(pv.prepare(kFrame));
        pv.phase_lock = lock;
        auto out = run_vocoder(pv, in, 0.0);
        double worst = 0.0;
        for (size_t i = 2 * kFrame; i < in.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - in[i - kFrame]));
        EXPECT_LT(worst, 1e-3) << "phase lock " << lock << "; heard "
                               << (worst < 1e-3 ? "" : test::dump_csv("vocoder_zero_shift", {in, out}));
    }
    PhasePitch pv;
    ASSERT_TRUE(pv.prepare(kFrame));
    std::vector<double> impulse(3 * kFrame, 0.0);
    impulse[kFrame + 123] = 1.0;
    auto out = run_vocoder(pv, impulse, 0.0);
    EXPECT_EQ(test::loudest_index(out), size_t(2 * kFrame + 123));
    EXPECT_NEAR(out[2 * kFrame + 123], 1.0, 0.01);
}

struct Octave {
    double semitones;
    double in_hz;
    double out_hz;
};

TEST(PhasePitch, MovesASineByTheShift) {
    // 984.375 Hz sits on a bin centre of a 4096-point frame at 48 kHz; 1234 Hz does not.
    for (Octave c : {Octave{12, 984.375, 1968.75}, Octave{-12, 984.375, 492.1875}, Octave{12, 1234, 2468},
                     Octave{-12, 1234, 617}, Octave{7, 440, 440 * std::exp2(7.0 / 12.0)},
                     Octave{30, 400, 1600}, Octave{-30, 1600, 400}}) {
        SCOPED_TRACE(std::to_string(c.semitones) + " st from " + std::to_string(c.in_hz) + " Hz");
        PhasePitch pv;
        ASSERT_TRUE(pv.prepare(kFrame));
        auto in = tone(c.in_hz, 60000);
        auto out = run_vocoder(pv, in, c.semitones);
        double heard = test::measure_frequency(out, 3 * kFrame, out.size(), kRate, c.out_hz);
        EXPECT_NEAR(test::cents(heard, c.out_hz), 0.0, 2.0) << test::dump_csv("vocoder_shift", {in, out});
        // Spreading bins costs level (up to about 16 dB here); the shifted tone must still be clear.
        EXPECT_GT(test::tone_level({out.begin() + 3 * kFrame, out.end()}, heard, kRate), 0.05);
    }
}

TEST(PhasePitch, ShiftsBeyondTwoOctavesActAsTwoOctaves) {
    auto in = tone(700.0, 5 * kFrame);
    for (double sign : {1.0, -1.0}) {
        PhasePitch a, b;
        ASSERT_TRUE(a.prepare(kFrame) && b.prepare(kFrame));
        EXPECT_EQ(run_vocoder(a, in, 24.0 * sign), run_vocoder(b, in, 40.0 * sign));
    }
}

TEST(PhasePitch, CarriesNoDcFromTheVocoder) {
    PhasePitch pv;
    ASSERT_TRUE(pv.prepare(kFrame));
    auto in = tone(500.0, 8 * kFrame);
    for (double& x : in) x += 0.5;
    auto out = run_vocoder(pv, in, 5.0);
    double mean = 0.0;
    for (size_t i = 4 * kFrame; i < out.size(); ++i) mean += out[i];
    mean /= static_cast<double>(out.size() - 4 * kFrame);
    EXPECT_LT(std::abs(mean), 1e-3);
}

TEST(PhasePitch, ClearSilencesAndProcessingAllocatesNothing) {
    PhasePitch pv;
    ASSERT_TRUE(pv.prepare(kFrame));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    {
        test::AllocGuard guard;
        for (int i = 0; i < 3 * kFrame; ++i) pv.process(noise(random), 4.0);
        EXPECT_EQ(guard.count(), 0);
    }
    pv.clear();
    for (int i = 0; i < 2 * kFrame; ++i) ASSERT_EQ(pv.process(0.0, 4.0), 0.0) << i;
}

// A tone, a silence of several frames, the tone again, a silence shorter than a frame, the tone and
// silence to the end: every way into and out of the silent shortcut.
std::vector<double> tone_and_silences(double freq_hz, double amplitude) {
    std::vector<double> x;
    auto add = [&](size_t count, bool sounding) {
        size_t const from = x.size();
        for (size_t i = 0; i < count; ++i)
            x.push_back(sounding ? test::sine(freq_hz, kRate, from + i, amplitude) : 0.0);
    };
    add(3 * kFrame, true);
    add(4 * kFrame, false);
    add(2 * kFrame, true);
    add(1000, false);
    add(kFrame + 300, true);
    add(3 * kFrame, false);
    return x;
}

bool same_bytes(std::vector<double> const& a, std::vector<double> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(PhasePitch, SilentFramesTakeAShortcutThatChangesNoBit) {
    auto const in = tone_and_silences(1234.0, 0.5);
    for (double shift : {0.0, 5.0, -7.0})
        for (bool lock : {true, false}) {
            PhasePitch fast, plain;
            ASSERT_TRUE(fast.prepare(kFrame) && plain.prepare(kFrame));
            fast.phase_lock = plain.phase_lock = lock;
            plain.skip_silence = false;
            auto const out = run_vocoder(fast, in, shift);
            auto const want = run_vocoder(plain, in, shift);
            EXPECT_TRUE(same_bytes(out, want)) << shift << " st, phase lock " << lock << "; heard "
                                               << test::dump_csv("vocoder_silence", {in, want, out});
        }
}

// Worst difference over a pair run together against the same channels run one at a time (the
// plain path), in dB below full scale.
TEST(PhasePitch, APairSharingItsTransformsDiffersOnlyByRounding) {
    auto const left_in = tone_and_silences(1234.0, 0.9);
    auto right_in = tone_and_silences(523.0, 0.7);
    // The right channel also sounds alone for a while, and is silent while the left plays.
    for (size_t i = 0; i < 2 * kFrame; ++i) right_in[i] = 0.0;
    for (size_t i = 4 * kFrame; i < 5 * kFrame; ++i) right_in[i] = test::sine(300.0, kRate, i, 0.8);
    for (double shift : {0.0, 5.0, -7.0})
        for (bool lock : {true, false}) {
            PhasePitch left, right, plain_left, plain_right;
            ASSERT_TRUE(left.prepare(kFrame) && right.prepare(kFrame) && plain_left.prepare(kFrame) &&
                        plain_right.prepare(kFrame));
            left.phase_lock = right.phase_lock = plain_left.phase_lock = plain_right.phase_lock = lock;
            plain_left.skip_silence = plain_right.skip_silence = false;
            double worst = 0.0;
            bool silent_stays_exact = true;
            for (size_t i = 0; i < left_in.size(); ++i) {
                double l = left_in[i], r = right_in[i];
                PhasePitch::process_pair(left, right, l, r, shift);
                double const want_l = plain_left.process(left_in[i], shift);
                double const want_r = plain_right.process(right_in[i], shift);
                worst = std::max({worst, std::abs(l - want_l), std::abs(r - want_r)});
                // Before the right channel ever sounds, it stays exact silence beside the left one.
                if (i < 2 * kFrame && std::memcmp(&r, &want_r, sizeof r) != 0) silent_stays_exact = false;
            }
            double const worst_db = worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
            EXPECT_LT(worst_db, -120.0) << shift << " st, phase lock " << lock;
            EXPECT_TRUE(silent_stays_exact) << shift << " st, phase lock " << lock;
        }
}

// A struck low note whose tail decays as doubles do in the rack, far below anything audible, down
// to exact +0.0, then another note: the tail's spectra are rounding noise in most bins, whose phases
// the vocoder still follows into the next note.
std::vector<double> decaying_tail_then_note(double freq_hz, double amplitude) {
    std::vector<double> x;
    for (size_t i = 0; i < 2 * kFrame; ++i) x.push_back(test::sine(freq_hz, kRate, i, amplitude));
    for (size_t i = 0; i < 40000; ++i) {
        double const level = amplitude * std::exp(-static_cast<double>(i) / 128.0);
        // A DC blocker's tail rides on it: the same phases frame after frame.
        x.push_back(level > 1e-135 ? test::sine(freq_hz, kRate, x.size(), level) + 0.3 * level : 0.0);
    }
    for (size_t i = 0; i < 3 * kFrame; ++i)
        x.push_back(test::sine(freq_hz * 6.0, kRate, x.size(), amplitude));
    x.resize(x.size() + 2 * kFrame, 0.0);
    return x;
}

// The vocoder against the plain reference channel, as it sounded before its loops over bins took two
// at a time: one channel alone bit for bit (one unit in the last place of a phase can change the
// next note's phases entirely), a pair sharing its transforms with a worst difference below
// -120 dBFS.
TEST(PhasePitch, SoundsLikeThePlainReference) {
    struct Signal {
        char const* name;
        std::vector<double> left, right;
    };
    Signal const signals[] = {
        {"tones and silences", tone_and_silences(1234.0, 0.9), tone_and_silences(523.0, 0.7)},
        {"decaying tail", decaying_tail_then_note(55.0, 0.9), decaying_tail_then_note(82.5, 0.8)},
    };
    for (Signal const& signal : signals)
        for (double shift : {0.0, 5.0, -7.0})
            for (bool lock : {true, false}) {
                PhasePitch left, right;
                test::ReferencePhasePitch want_left, want_right;
                ASSERT_TRUE(left.prepare(kFrame) && right.prepare(kFrame));
                want_left.prepare(kFrame);
                want_right.prepare(kFrame);
                left.phase_lock = right.phase_lock = want_left.phase_lock = want_right.phase_lock = lock;
                double worst = 0.0;
                for (size_t i = 0; i < signal.left.size(); ++i) {
                    double l = signal.left[i], r = signal.right[i];
                    PhasePitch::process_pair(left, right, l, r, shift);
                    worst = std::max({worst, std::abs(l - want_left.process(signal.left[i], shift)),
                                      std::abs(r - want_right.process(signal.right[i], shift))});
                }
                double const worst_db = worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
                EXPECT_LT(worst_db, -120.0) << signal.name << ", " << shift << " st, phase lock " << lock;

                PhasePitch alone;
                test::ReferencePhasePitch want_alone;
                ASSERT_TRUE(alone.prepare(kFrame));
                want_alone.prepare(kFrame);
                alone.phase_lock = want_alone.phase_lock = lock;
                std::vector<double> want(signal.left.size());
                for (size_t i = 0; i < want.size(); ++i) want[i] = want_alone.process(signal.left[i], shift);
                auto const got = run_vocoder(alone, signal.left, shift);
                EXPECT_TRUE(same_bytes(got, want))
                    << signal.name << ", " << shift << " st, phase lock " << lock << "; heard "
                    << test::dump_csv("vocoder_reference", {signal.left, want, got});
            }
}

TEST(PhasePitch, RejectsFrameSizesThatAreNoPowerOfTwo) {
    for (int size : {0, 2, 3000, 3072}) {
        PhasePitch pv;
        EXPECT_FALSE(pv.prepare(size)) << size;
        EXPECT_EQ(pv.process(1.0, 0.0), 0.0);
    }
}

TEST(GranularPitch, AtZeroShiftIsADirectTapAtTheShallowestDepth) {
    for (double grain_ms : {10.0, 40.0, 100.0}) {
        GranularPitch g;
        ASSERT_TRUE(g.prepare(kRate));
        std::vector<double> in(8000, 0.0), out(8000);
        in[1000] = 1.0;
        for (size_t i = 0; i < in.size(); ++i) out[i] = g.process(in[i], 0.0, grain_ms);
        EXPECT_EQ(test::loudest_index(out), 1000 + GranularPitch::kDepth) << grain_ms;
        EXPECT_DOUBLE_EQ(out[1000 + GranularPitch::kDepth], 1.0);
    }
}

TEST(GranularPitch, AtZeroShiftAChangingGrainLeavesThePureDelay) {
    // The grain moves the grain taps only: the direct tap keeps its depth, bit for bit.
    GranularPitch g;
    ASSERT_TRUE(g.prepare(kRate));
    auto const in = tone(700.0, 12000);
    double const grains_ms[] = {40.0, 10.0, 100.0, 10.0};
    auto const depth = static_cast<size_t>(GranularPitch::kDepth);
    for (size_t i = 0; i < in.size(); ++i) {
        double const grain_ms = grains_ms[i / 3000];
        double const out = g.process(in[i], 0.0, grain_ms);
        double const want = i >= depth ? in[i - depth] : 0.0;
        ASSERT_EQ(std::memcmp(&out, &want, sizeof out), 0)
            << "sample " << i << ", grain " << grain_ms << " ms";
    }
}

// The grain taps sweep from the direct tap's depth to a grain behind it, whatever the shift and
// the grain: nothing of a sound comes out sooner than the direct tap would give it. A tap reaching
// shallower would let a faint copy of a note out ahead of the note once the owner's latency is
// taken off.
TEST(GranularPitch, NoTapReadsShallowerThanTheDirectTap) {
    for (double semitones : {12.0, -12.0, 7.0, 24.0, -24.0, 0.5}) {
        for (double grain_ms : {10.0, 40.0, 100.0}) {
            GranularPitch g;
            ASSERT_TRUE(g.prepare(kRate));
            constexpr size_t kOnset = 7000; // a few grain cycles in
            std::vector<double> in = tone(330.0, 20000);
            std::fill(in.begin(), in.begin() + kOnset, 0.0);
            std::vector<double> out(in.size());
            for (size_t i = 0; i < in.size(); ++i) out[i] = g.process(in[i], semitones, grain_ms);
            size_t first = out.size();
            for (size_t i = 0; i < out.size() && first == out.size(); ++i)
                if (out[i] != 0.0) first = i;
            EXPECT_GE(first, kOnset + GranularPitch::kDepth)
                << semitones << " semitones, grain " << grain_ms << " ms; "
                << test::dump_csv("granular_onset", {in, out});
            EXPECT_LT(first, kOnset + static_cast<size_t>(grain_ms * kRate / 1000.0) + 3) << "never sounds";
        }
    }
}

TEST(GranularPitch, MovesASineByTheShift) {
    // A grain pattern repeating every grain puts the output's lines on a comb; with 40 ms grains,
    // 450 and 900 Hz put the shifted frequency on a line and the two taps in phase.
    for (Octave c : {Octave{12, 450, 900}, Octave{-12, 900, 450}}) {
        SCOPED_TRACE(c.semitones);
        GranularPitch g;
        ASSERT_TRUE(g.prepare(kRate));
        auto in = tone(c.in_hz, 48000);
        std::vector<double> out(in.size());
        for (size_t i = 0; i < in.size(); ++i) out[i] = g.process(in[i], c.semitones, 40.0);
        double heard = test::measure_frequency(out, 4800, out.size(), kRate, c.out_hz);
        EXPECT_NEAR(test::cents(heard, c.out_hz), 0.0, 3.0) << test::dump_csv("granular_shift", {in, out});
    }
}

// Tone, then a long silence in which the shift, the grain and a snap move the channel out of its
// settled state and back, then tone again: the shortcut of a settled silent channel must give the
// plain path's output bit for bit, and the phase it keeps must carry the tone on the same way.
TEST(GranularPitch, SettledSilenceChangesNoBitWhateverMovesDuringIt) {
    struct Step {
        int from;
        double semitones;
        double grain_ms;
        bool snap;
    };
    // Sample positions at 48 kHz: the smoothing settles within about a second.
    Step const steps[] = {{0, 5.0, 40.0, false},     {60000, -7.0, 40.0, false}, {110000, -7.0, 10.0, false},
                          {160000, 0.0, 10.0, true}, {200000, 0.0, 10.0, false}, {240000, 3.0, 25.0, true},
                          {290000, 3.0, 25.0, false}};
    for (double start : {0.0, 5.0}) {
        GranularPitch fast, plain;
        ASSERT_TRUE(fast.prepare(kRate) && plain.prepare(kRate));
        plain.skip_silence = false;
        std::vector<double> in, want, out;
        size_t step = 0;
        for (int i = 0; i < 340000; ++i) {
            bool const sounding = i < 6000 || i >= 320000;
            double const x = sounding ? test::sine(440.0, kRate, i, 0.5) : 0.0;
            while (step + 1 < std::size(steps) && i >= steps[step + 1].from) {
                ++step;
                if (steps[step].snap) {
                    fast.snap(steps[step].semitones);
                    plain.snap(steps[step].semitones);
                }
            }
            double const semitones = step == 0 ? start : steps[step].semitones;
            in.push_back(x);
            want.push_back(plain.process(x, semitones, steps[step].grain_ms));
            out.push_back(fast.process(x, semitones, steps[step].grain_ms));
        }
        EXPECT_TRUE(same_bytes(out, want)) << "starting at " << start << " st; heard "
                                           << test::dump_csv("granular_settled", {in, want, out});
    }
}

// The grain's length in samples is kept between samples; a channel prepared again at another rate
// must not keep the old rate's length: it plays as a fresh channel at the new rate, bit for bit.
TEST(GranularPitch, PreparedAgainAtAnotherRatePlaysAsAFreshChannel) {
    for (double semitones : {0.0, 5.0}) {
        SCOPED_TRACE(semitones);
        GranularPitch again, fresh;
        ASSERT_TRUE(again.prepare(kRate));
        for (int i = 0; i < 3000; ++i) again.process(test::sine(440.0, kRate, i, 0.5), semitones, 30.0);
        ASSERT_TRUE(again.prepare(44100.0) && fresh.prepare(44100.0));
        std::vector<double> want, out;
        for (int i = 0; i < 20000; ++i) {
            double const x = test::sine(440.0, 44100.0, i, 0.5);
            want.push_back(fresh.process(x, semitones, 30.0));
            out.push_back(again.process(x, semitones, 30.0));
        }
        EXPECT_TRUE(same_bytes(out, want));
    }
}

TEST(GranularPitch, ASnapBeforeTheFirstSampleStillGivesFiniteOutput) {
    GranularPitch g;
    ASSERT_TRUE(g.prepare(kRate));
    g.snap(7.0);
    test::AllocGuard guard;
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(std::isfinite(g.process(test::sine(300, kRate, i), 7.0, 30.0))) << i;
    EXPECT_EQ(guard.count(), 0);
}

} // namespace
} // namespace velmorant::dsp
