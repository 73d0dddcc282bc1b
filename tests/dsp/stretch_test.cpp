/*
 * Feeds synthetic stereo signals through SpectralStretch one sample at a time and measures what
 * comes out: arrival time, pitch, level, spectral peak, or equality with a second stretcher. Most
 * tests take a stretcher from configured(), set a shift, pass a signal through run() and skip the
 * first 8000 output samples before measuring. A stretcher keeps its history between calls, so a
 * test that reuses one for a new signal calls reset() first.
 */
#include "dsp/spectral_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/dsp/pitch_measure.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::dsp {
namespace {

constexpr double kRate = 48000.0;

// Both channels must have the same length, since run() loops over the left one's size for both.
struct Stereo {
    std::vector<double> left, right;
};

// Feeds the stretcher one sample per call, the way the master pitch stage does.
Stereo run(SpectralStretch& s, Stereo const& in) {
    Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.right.size())};
    for (size_t i = 0; i < in.left.size(); ++i) {
        double const x[2] = {in.left[i], in.right[i]};
        // process takes one pointer per channel, so a block of one sample is just the address of
        // each value.
        double const* inputs[2] = {&x[0], &x[1]};
        double* outputs[2] = {&out.left[i], &out.right[i]};
        s.process(inputs, outputs, 1);
    }
    return out;
}

std::vector<double> tone(double freq_hz, size_t count, double amplitude = 0.5) {
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = test::sine(freq_hz, kRate, i, amplitude);
    return x;
}

// Two channels, a block of 3072 samples and an interval of 768, which is four intervals per block,
// with the computation split. A fatal assertion can't be used in a function that returns a value,
// so a failed configure is only recorded here.
SpectralStretch configured() {
    SpectralStretch s;
    EXPECT_TRUE(s.configure(2, 3072, 768, true));
    return s;
}

TEST(SpectralStretch, ReportsAFixedLatencyWithinTheStageBudget) {
    SpectralStretch s = configured();
    int const total = s.inputLatency() + s.outputLatency();
    EXPECT_LE(total, 4096);
    // Neither shift nor a reset may alter the latency, because a caller that has lined up other
    // signals with the first value would be out of step.
    s.setTransposeSemitones(7.0, 0.1);
    s.setFormantSemitones(-3.0, false);
    s.reset();
    EXPECT_EQ(s.inputLatency() + s.outputLatency(), total);
}

// No shift is set, so the impulse should come back at its full height and not just near the right
// place. The start positions fall at different offsets within the 768-sample interval (0, 392, 393
// and 747), which would show a delay that depends on where a frame begins.
TEST(SpectralStretch, ImpulseArrivesAfterTheReportedLatency) {
    SpectralStretch s = configured();
    int const latency = s.inputLatency() + s.outputLatency();
    for (int at : {0, 5000, 5001, 6123}) {
        // Clears the tail of the previous impulse, which could otherwise be mixed into this one.
        s.reset();
        Stereo in{std::vector<double>(16384, 0.0), std::vector<double>(16384, 0.0)};
        in.left[static_cast<size_t>(at)] = 1.0;
        // A different height and sign on the right shows up swapped or mixed channels.
        in.right[static_cast<size_t>(at)] = -0.5;
        Stereo out = run(s, in);
        size_t const expected = static_cast<size_t>(at + latency);
        EXPECT_EQ(test::loudest_index(out.left), expected) << at;
        EXPECT_EQ(test::loudest_index(out.right), expected) << at;
        EXPECT_NEAR(out.left[expected], 1.0, 1e-9);
        EXPECT_NEAR(out.right[expected], -0.5, 1e-9);
    }
}

// One input tone per channel and where each should land. A limit of 0 applies the plain ratio at
// every frequency.
struct Shift {
    double semitones;
    double left_hz, right_hz; // inputs
    double limit;             // tonality limit, fraction of the rate
    double left_out_hz, right_out_hz;
};

TEST(SpectralStretch, MovesEachChannelsSineWithinACent) {
    double const up5 = std::exp2(5.0 / 12.0);
    // Tonality limit 0.05 with +12: L = 0.05 / sqrt(2) of the rate (1697 Hz); above it content moves
    // up by L, below it is doubled.
    double const limit_hz = 0.05 / std::sqrt(2.0) * kRate;
    // In the last case 500 Hz is below the 1697 Hz limit and doubles to 1000, while 4000 Hz is
    // above it and moves to about 5697 instead of 8000.
    for (Shift c :
         {Shift{5, 440, 1000, 0, 440 * up5, 1000 * up5}, Shift{12, 440, 1234, 0, 880, 2468},
          Shift{-12, 1000, 3000, 0, 500, 1500}, Shift{12, 500, 4000, 0.05, 1000, 4000 + limit_hz}}) {
        SCOPED_TRACE(std::to_string(c.semitones) + " st, limit " + std::to_string(c.limit));
        SpectralStretch s = configured();
        s.setTransposeSemitones(c.semitones, c.limit);
        Stereo in{tone(c.left_hz, 48000), tone(c.right_hz, 48000)};
        Stereo out = run(s, in);
        // The first 8000 samples hold the latency, at most 4096, and the onset of the tone,
        // neither of which has a steady pitch.
        double left = test::measure_frequency(out.left, 8000, out.left.size(), kRate, c.left_out_hz);
        double right = test::measure_frequency(out.right, 8000, out.right.size(), kRate, c.right_out_hz);
        bool const good = std::abs(test::cents(left, c.left_out_hz)) < 1.0 &&
                          std::abs(test::cents(right, c.right_out_hz)) < 1.0;
        EXPECT_TRUE(good) << "left " << left << " Hz, right " << right << " Hz; heard "
                          << (good ? ""
                                   : test::dump_csv("stretch_shift",
                                                    {in.left, out.left, in.right, out.right}));
        std::vector<double> settled_left(out.left.begin() + 8000, out.left.end());
        // The input amplitude is 0.5, so the shift must also keep the level.
        EXPECT_NEAR(test::tone_level(settled_left, c.left_out_hz, kRate), 0.5, 0.1);
        // Nothing of the other channel leaks across the packed transform.
        EXPECT_LT(test::tone_level(settled_left, c.right_out_hz, kRate), 1e-3);
    }
}

// A vowel-like tone: harmonics of 150 Hz under one resonance at 900 Hz.
std::vector<double> vowel(size_t count) {
    std::vector<double> x(count, 0.0);
    // Stops at harmonic 39, 5850 Hz.
    for (int h = 1; h * 150.0 < 6000.0; ++h) {
        double f = h * 150.0;
        // The 0.05 keeps each harmonic present away from the resonance, so the 150 Hz fundamental
        // can still be measured. At 900 Hz the weight is 1.05, at 150 Hz about 0.06.
        double a = 0.05 + std::exp(-0.5 * std::pow((f - 900.0) / 250.0, 2.0));
        for (size_t i = 0; i < count; ++i) x[i] += 0.1 * a * test::sine(f, kRate, i);
    }
    return x;
}

// Frequency of the loudest harmonic of 150 Hz, and the level at 150 Hz itself.
double loudest_harmonic_hz(std::vector<double> const& x) {
    double best = 0.0, best_hz = 0.0;
    for (int h = 1; h * 150.0 < 6000.0; ++h) {
        double level = test::tone_level(x, h * 150.0, kRate);
        // The strict comparison keeps the lower harmonic on a tie and returns 0 for silence.
        if (level > best) {
            best = level;
            best_hz = h * 150.0;
        }
    }
    return best_hz;
}

// Only the formant shift is set, so the harmonics must stay at multiples of 150 Hz while their
// loudness pattern moves.
TEST(SpectralStretch, FormantShiftMovesTheEnvelopePeakAndKeepsTheFundamental) {
    for (double formant : {7.0, -7.0}) {
        SpectralStretch s = configured();
        s.setFormantSemitones(formant, false);
        auto v = vowel(36000);
        Stereo out = run(s, {v, v});
        std::vector<double> settled(out.left.begin() + 8000, out.left.end());
        std::vector<double> original(v.begin() + 8000, v.end());
        double const peak_hz = loudest_harmonic_hz(settled);
        double const wanted_hz = 900.0 * std::exp2(formant / 12.0);
        // The peak can only be found on a harmonic, so the tolerance is half their spacing. Up 7
        // semitones aims at about 1348 Hz and is found at 1350; down 7 aims at about 601 and is
        // found at 600.
        EXPECT_NEAR(peak_hz, wanted_hz, 75.0)
            << formant << " st; heard " << test::dump_csv("stretch_formant", {v, out.left});
        // Checks the measurement itself on the unshifted vowel.
        EXPECT_EQ(loudest_harmonic_hz(original), 900.0);
        double const fundamental = test::measure_frequency(settled, 0, settled.size(), kRate, 150.0, 0.2);
        EXPECT_NEAR(test::cents(fundamental, 150.0), 0.0, 1.0);
        double worst = 0.0;
        for (size_t i = 0; i < out.left.size(); ++i)
            worst = std::max(worst, std::abs(out.left[i] - out.right[i]));
        EXPECT_LT(worst, 1e-9) << "both channels carry the same vowel";
    }
}

TEST(SpectralStretch, SplitComputationChangesWhenWorkIsDoneNotTheSound) {
    SpectralStretch split, whole;
    ASSERT_TRUE(split.configure(2, 3072, 768, true));
    ASSERT_TRUE(whole.configure(2, 3072, 768, false));
    for (SpectralStretch* s : {&split, &whole}) {
        s->setTransposeSemitones(3.0, 0.1);
        s->setFormantSemitones(2.0, false);
    }
    Stereo in{tone(300, 20000), tone(3300, 20000)};
    // Compared from the first sample on, so splitting the work may not add delay either.
    EXPECT_EQ(run(split, in).left, run(whole, in).left);
}

TEST(SpectralStretch, ResetSilencesAndProcessingAllocatesNothing) {
    SpectralStretch s = configured();
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Stereo in{std::vector<double>(20000), std::vector<double>(20000)};
    for (size_t i = 0; i < in.left.size(); ++i) {
        in.left[i] = noise(random);
        in.right[i] = noise(random);
    }
    {
        // The signals are built before the guard starts. The loop of run() is written out here
        // because run() allocates its result and would be counted.
        test::AllocGuard guard;
        for (size_t i = 0; i < in.left.size(); ++i) {
            // The transpose steps through -12 to 12 and the formant switches on and off at each
            // sample, so changes of setting are covered by the allocation count too.
            s.setTransposeSemitones(static_cast<double>(i % 25) - 12.0, 0.2);
            s.setFormantSemitones(i % 2 ? 3.0 : 0.0, false);
            double const x[2] = {in.left[i], in.right[i]};
            double y[2];
            double const* inputs[2] = {&x[0], &x[1]};
            double* outputs[2] = {&y[0], &y[1]};
            s.process(inputs, outputs, 1);
            ASSERT_TRUE(std::isfinite(y[0]) && std::isfinite(y[1])) << i;
        }
        EXPECT_EQ(guard.count(), 0);
    }
    s.reset();
    // Longer than the latency, so any noise left over from before the reset would have time to
    // come out.
    Stereo silence{std::vector<double>(10000, 0.0), std::vector<double>(10000, 0.0)};
    Stereo out = run(s, silence);
    EXPECT_EQ(test::peak(out.left), 0.0);
    EXPECT_EQ(test::peak(out.right), 0.0);
}

TEST(SpectralStretch, SilentFramesTakeAShortcutThatChangesNoBit) {
    // Tone, silence of several frames, tone, silence shorter than a frame, tone, silence: every way
    // into and out of the shortcut, noise on the right: its many peaks meet the signed zeros of the
    // silent frames before them in every quadrant.
    Stereo in;
    std::vector<double> const noise = test::noise(60000, 7);
    // The position in the whole signal sets the phase, so a tone that returns after a gap
    // continues as if it had never stopped. The same index reads the noise, so the sections
    // together, 54000 samples, must stay within its 60000.
    auto add = [&](size_t count, bool sounding) {
        size_t const from = in.left.size();
        for (size_t i = 0; i < count; ++i) {
            in.left.push_back(sounding ? test::sine(1234.0, kRate, from + i, 0.5) : 0.0);
            in.right.push_back(sounding ? noise[from + i] : 0.0);
        }
    };
    add(12000, true);
    add(16000, false);
    add(8000, true);
    // Shorter than the 3072-sample block, so no frame that covers this gap is wholly silent.
    add(1000, false);
    add(5000, true);
    add(12000, false);
    struct Case {
        double semitones, formant;
    };
    for (Case c : {Case{0, 0}, Case{5, 0}, Case{-7, 0}, Case{5, 3}}) {
        SpectralStretch fast = configured(), plain = configured();
        // This one computes silent frames in full and serves as the reference.
        plain.skip_silence = false;
        for (SpectralStretch* s : {&fast, &plain}) {
            s->setTransposeSemitones(c.semitones, 0.0);
            s->setFormantSemitones(c.formant);
        }
        Stereo const out = run(fast, in);
        Stereo const want = run(plain, in);
        // A byte comparison tells -0.0 from +0.0, which == would treat as equal.
        bool const same =
            std::memcmp(out.left.data(), want.left.data(), out.left.size() * sizeof(double)) == 0 &&
            std::memcmp(out.right.data(), want.right.data(), out.right.size() * sizeof(double)) == 0;
        EXPECT_TRUE(same) << c.semitones << " st, formant " << c.formant << "; heard "
                          << (same ? "" : test::dump_csv("stretch_silence", {in.left, want.left, out.left}));
    }
    // The shift moves into and out of the identity in the middle of the long silence.
    for (double later : {0.0, 5.0}) {
        SpectralStretch fast = configured(), plain = configured();
        plain.skip_silence = false;
        Stereo out{std::vector<double>(in.left.size()), std::vector<double>(in.right.size())};
        Stereo want = out;
        for (size_t i = 0; i < in.left.size(); ++i) {
            // Both stretchers advance together inside one loop, because the setting has to change
            // partway through a signal and run() offers no place for that.
            for (SpectralStretch* s : {&fast, &plain}) {
                if (i == 0) s->setTransposeSemitones(later == 0.0 ? 5.0 : 0.0, 0.0);
                // The long silence covers samples 12000 to 27999, so by sample 20000 the tone has
                // been gone for more than two whole blocks.
                if (i == 20000) s->setTransposeSemitones(later, 0.0);
                double const x[2] = {in.left[i], in.right[i]};
                double const* inputs[2] = {&x[0], &x[1]};
                Stereo& o = s == &fast ? out : want;
                double* outputs[2] = {&o.left[i], &o.right[i]};
                s->process(inputs, outputs, 1);
            }
        }
        bool const same =
            std::memcmp(out.left.data(), want.left.data(), out.left.size() * sizeof(double)) == 0 &&
            std::memcmp(out.right.data(), want.right.data(), out.right.size() * sizeof(double)) == 0;
        EXPECT_TRUE(same) << "to " << later << " st in the silence";
    }
}

TEST(SpectralStretch, RefusesSettingsItCannotRun) {
    struct Bad {
        int channels, block, interval;
    };
    // Several sets break one rule alone: 3000 with 750 still has four intervals per block, so the
    // block size must be the cause, as with 8 and 2. An interval of 1024 divides the block evenly
    // but only into three, and 700 doesn't divide it.
    for (Bad b : {Bad{0, 3072, 768}, Bad{9, 3072, 768}, Bad{2, 3000, 750}, Bad{2, 3072, 1024},
                  Bad{2, 3072, 700}, Bad{2, 3072, 0}, Bad{2, 8, 2}}) {
        SpectralStretch s;
        EXPECT_FALSE(s.configure(b.channels, b.block, b.interval, true)) << b.channels << " " << b.block;
        double x = 0.25, y = 0.75;
        double const* in[1] = {&x};
        double* out[1] = {&y};
        // After a refused configure, process must leave the output as it was. The pointer arrays
        // hold one channel only, so it must not go by the requested channel count either.
        s.process(in, out, 1);
        EXPECT_EQ(y, 0.75);
    }
    // One channel and a smaller block are accepted, so the refusals above don't come from
    // insisting on the stereo setup.
    SpectralStretch mono;
    EXPECT_TRUE(mono.configure(1, 2048, 512, true));
}

} // namespace
} // namespace velmorant::dsp
