/*
 * Feeds noise, sines and impulses through a pitch shifter one sample at a time and checks the
 * delay, the pitch and the fades of what comes out. Each test builds its settings with
 * pitch_shift(), then calls prepare() and reset() before the first sample. Most of them send whole
 * buffers through run(), which leaves the module's state in place, so a second run() carries on
 * where the first stopped. Comparisons against the dry signal are exact, while those on shifted
 * sound use a measured frequency or the loudest sample.
 */
#include "rack/pitch_shift_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/make_module.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;

// Parameters not set here keep the values of make_module(); tests that need another grain write
// params[1] themselves before prepare().
ui::ModuleData pitch_shift(float semitones, float mix_percent, float algorithm = 0.0f) {
    ui::ModuleData data = ui::make_module(ui::ModuleType::PitchShift, 7, 0);
    data.params[0] = semitones;
    data.params[2] = mix_percent;
    data.params[3] = algorithm;
    return data;
}

struct Output {
    std::vector<double> left, right;
};

// Output sample i belongs to input sample i, so the module's latency stays visible as an offset.
// In mono the right input is replaced by 12345.0, a value far above the signal, so that a module
// reading it would show at once.
Output run(PitchShiftModule& m, ui::ModuleData const& data, std::vector<double> const& left,
           std::vector<double> const& right, bool stereo = true) {
    Output out{std::vector<double>(left.size()), std::vector<double>(left.size())};
    for (size_t i = 0; i < left.size(); ++i) {
        Frame f{left[i], stereo ? right[i] : 12345.0, stereo};
        m.process(data, f);
        out.left[i] = f.left;
        out.right[i] = f.right;
    }
    return out;
}

TEST(PitchShiftModule, MixZeroGivesTheDryInputDelayedByTheLatency) {
    for (float algorithm : {0.0f, 1.0f, 2.0f}) {
        PitchShiftModule m;
        auto data = pitch_shift(9.0f, 0.0f, algorithm);
        m.prepare(data, kRate);
        m.reset(data, kRate);
        // With 4096 samples of latency, outputs 0 to 4095 must be exactly 0.0 and output 4096 must
        // equal input 0 bit for value, in each of the three algorithms.
        size_t const n = static_cast<size_t>(m.latency());
        EXPECT_EQ(n, 4096u);
        auto left = test::noise(12000, 1), right = test::noise(12000, 2);
        Output out = run(m, data, left, right);
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_EQ(out.left[i], i >= n ? left[i - n] : 0.0) << i;
            ASSERT_EQ(out.right[i], i >= n ? right[i - n] : 0.0) << i;
        }
    }
}

// The wet part comes no sooner than the dry one, at any grain and mix: with the latency taken off,
// nothing of a note precedes it.
TEST(PitchShiftModule, NothingComesOutBeforeTheDelayedDry) {
    for (float grain_ms : {10.0f, 60.0f, 100.0f}) {
        for (float semitones : {12.0f, -12.0f}) {
            for (float mix : {30.0f, 100.0f}) {
                PitchShiftModule m;
                auto data = pitch_shift(semitones, mix);
                data.params[1] = grain_ms;
                m.prepare(data, kRate);
                m.reset(data, kRate);
                constexpr size_t kOnset = 9000;
                auto sound = test::noise(20000, 3);
                // Exact zeros before the onset make the search below simple: a nonzero output can
                // stem only from the noise that starts at sample 9000.
                std::fill(sound.begin(), sound.begin() + kOnset, 0.0);
                Output out = run(m, data, sound, sound);
                // The buffer size stands for "nothing found"; a silent output therefore fails the
                // upper bound instead of passing unnoticed.
                size_t first = sound.size();
                for (size_t i = 0; i < sound.size() && first == sound.size(); ++i)
                    if (out.left[i] != 0.0 || out.right[i] != 0.0) first = i;
                // With a latency of 4096 the onset falls on 13096. A mix of 30 must sound on that
                // very sample, because the dry part is in it; a mix of 100 may take up to one
                // grain more, which is 480 samples for 10 ms at 48 kHz.
                size_t const onset = kOnset + static_cast<size_t>(m.latency());
                EXPECT_GE(first, onset)
                    << grain_ms << " ms grain, " << semitones << " semitones, mix " << mix;
                // The dry part starts right there; the wet one within a grain.
                EXPECT_LT(first, mix < 100.0f ? onset + 1 : onset + size_t(double{grain_ms} * kRate / 1000.0))
                    << grain_ms << " ms grain, " << semitones << " semitones, mix " << mix;
            }
        }
    }
}

TEST(PitchShiftModule, DisablingFadesTheWetPartOutWithinThreeMsAndKeepsTheDelay) {
    PitchShiftModule m;
    auto data = pitch_shift(12.0f, 100.0f, 1.0f);
    m.prepare(data, kRate);
    m.reset(data, kRate);
    size_t const n = static_cast<size_t>(m.latency());
    auto left = test::noise(30000, 3);
    // This output is dropped: the run fills the delay line and gets the wet part sounding. There
    // is no reset before the next run, so the fade starts from a module in full swing.
    run(m, data, left, left);
    data.enabled = 0;
    auto more = test::noise(10000, 4);
    Output out = run(m, data, more, more);
    // 3 ms at 48 kHz are 144 samples. Sample 72 must still differ from the dry signal, which shows
    // a fade rather than a switch, and from sample 144 on the output must equal it exactly.
    size_t const fade = static_cast<size_t>(std::ceil(0.003 * kRate));
    // Before the dry line has turned over, the dry signal is the earlier input.
    auto dry_at = [&](size_t i) { return i >= n ? more[i - n] : left[left.size() - n + i]; };
    EXPECT_NE(out.left[fade / 2], dry_at(fade / 2));
    for (size_t i = fade; i < more.size(); ++i) ASSERT_EQ(out.left[i], dry_at(i)) << i;
}

TEST(PitchShiftModule, FullMixShiftsBySemitonesIncludingTheirModulation) {
    struct Case {
        float semitones, modulation, algorithm;
        double out_hz;
    };
    // SEMITONES spans 12 per unit of modulation; the sum is clamped to +-24.
    for (Case c : {Case{12, 0, 2, 900}, Case{0, 1, 2, 900}, Case{24, 1, 2, 1800}, Case{-12, 0, 1, 225}}) {
        PitchShiftModule m;
        auto data = pitch_shift(c.semitones, 100.0f, c.algorithm);
        m.modulation[0] = c.modulation;
        m.prepare(data, kRate);
        m.reset(data, kRate);
        std::vector<double> in(60000);
        for (size_t i = 0; i < in.size(); ++i) in[i] = test::sine(450.0, kRate, i, 0.5);
        Output out = run(m, data, in, in, false);
        // Measuring from sample 12000 leaves out the latency and the start of the shifted tone.
        // The tolerance of 2 cents is about 1 Hz at 900 Hz.
        double heard = test::measure_frequency(out.left, 12000, out.left.size(), kRate, c.out_hz);
        EXPECT_NEAR(test::cents(heard, c.out_hz), 0.0, 2.0)
            << c.semitones << " + " << c.modulation << "; "
            << test::dump_csv("pitch_shift_module", {in, out.left});
        // A mono frame feeds the same signal to both channels.
        double worst = 0.0;
        for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(out.left[i] - out.right[i]));
        EXPECT_LT(worst, 1e-9);
    }
}

TEST(PitchShiftModule, LongGrainsAtHighRatesTakeALongerLatency) {
    for (auto [rate, latency] :
         {std::pair{44100.0, 4096}, std::pair{96000.0, 8192}, std::pair{192000.0, 16384}}) {
        PitchShiftModule m;
        auto data = pitch_shift(0.0f, 100.0f);
        data.params[1] = 100.0f;
        m.prepare(data, rate);
        m.reset(data, rate);
        EXPECT_EQ(m.latency(), latency) << rate;
        // Twice the latency leaves room for the delayed impulse: at 44.1 kHz it is expected at
        // 4096 + 100 = 4196 of 8192 samples.
        std::vector<double> impulse(static_cast<size_t>(latency) * 2, 0.0);
        impulse[100] = 1.0;
        Output out = run(m, data, impulse, impulse);
        // At 0 semitones the shifted path must line up with the reported latency, so the impulse
        // has to peak there whatever its exact height.
        EXPECT_EQ(test::loudest_index(out.left), static_cast<size_t>(latency + 100)) << rate;
    }
}

TEST(PitchShiftModule, ResetSilencesAndProcessingAllocatesNothing) {
    PitchShiftModule m;
    auto data = pitch_shift(-5.0f, 70.0f, 2.0f);
    data.params[5] = 4000.0f;
    data.params[6] = 3.0f;
    m.prepare(data, kRate);
    m.reset(data, kRate);
    auto in = test::noise(20000, 5);
    {
        // The input is allocated before the guard, and the loop calls process() directly because
        // run() would allocate its output vectors inside the guarded scope.
        test::AllocGuard guard;
        for (size_t i = 0; i < in.size(); ++i) {
            // The algorithm goes 0, 1, 2 at samples 0, 7000 and 14000, so switching while sound is
            // running is covered as well.
            data.params[3] = static_cast<float>(i / 7000);
            data.params[4] = i % 2 ? 1.0f : 0.0f;
            Frame f{in[i], -in[i], true};
            m.process(data, f);
            ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right)) << i;
        }
        m.prepare(data, kRate); // same rate: the lines stay
        EXPECT_EQ(guard.count(), 0);
    }
    m.reset(data, kRate);
    // 20000 samples outlast the latency, so anything reset() had left in a delay line would come
    // out within this run.
    std::vector<double> silence(20000, 0.0);
    Output out = run(m, data, silence, silence);
    EXPECT_EQ(test::peak(out.left), 0.0);
    EXPECT_EQ(test::peak(out.right), 0.0);
}

} // namespace
} // namespace velmorant::rack
