// CHORD RESONATOR: which frequencies ring for the table's chords, the mask and FOLLOW, how it
// mixes, restarts and strums, and its real-time behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "dsp/chord_table.h"
#include "model/make_module.h"
#include "rack/chord_resonator.h"
#include "tests/rack/audio_probe.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;
constexpr int kChord = 0, kFollow = 1, kRoot = 2, kResonance = 3, kMix = 5, kLowCut = 6, kShape = 7,
              kWaterfall = 8, kMask = 9;

double note_hz(int midi) {
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

struct Rig {
    Rig() : data(ui::make_module(ui::ModuleType::ChordResonator, 1, 0)) {
        data.params[kFollow] = 0.0f;
        module->prepare(data, kRate);
        module->reset(data, kRate);
    }
    double mono(double x) {
        Frame f{x, 0.0, false};
        module->process(data, f);
        return f.left;
    }
    // The frequencies the bank is tuned to after one sample with the current parameters.
    std::vector<double> tuned() {
        mono(0.0);
        std::vector<double> f;
        for (double v : module->bank.target_freq)
            if (v > 0.0) f.push_back(v);
        std::sort(f.begin(), f.end());
        return f;
    }
    std::set<int> pitch_classes() {
        std::set<int> classes;
        for (double f : tuned())
            classes.insert(static_cast<int>(std::lround(12.0 * std::log2(f / 440.0) + 69.0)) % 12);
        return classes;
    }
    ui::ModuleData data;
    std::unique_ptr<ChordResonatorModule> module = std::make_unique<ChordResonatorModule>();
};

TEST(ChordResonator, MajorOnCFromItsLowCutUpToTwelveKilohertz) {
    Rig rig;
    rig.data.params[kChord] = 0.0f;
    rig.data.params[kRoot] = 0.0f;
    rig.data.params[kLowCut] = 120.0f;
    std::vector<double> want;
    for (int first : {48, 52, 55}) // C3, E3, G3: the first of each at or above 120 Hz
        for (int n = first; note_hz(n) <= 12000.0; n += 12) want.push_back(note_hz(n));
    std::sort(want.begin(), want.end());
    auto const got = rig.tuned();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * want[i]);
}

TEST(ChordResonator, EveryTableChordSoundsItsPitchClasses) {
    for (int row = 0; row < 14; ++row)
        for (int root : {0, 2, 9}) {
            Rig rig;
            rig.data.params[kChord] = static_cast<float>(row);
            rig.data.params[kRoot] = static_cast<float>(root);
            std::set<int> want;
            dsp::Chord const& chord = dsp::kChords[static_cast<std::size_t>(row)];
            for (int i = 0; i < chord.count; ++i)
                want.insert((root + chord.intervals[static_cast<std::size_t>(i)]) % 12);
            EXPECT_EQ(rig.pitch_classes(), want) << chord.name << " on " << root;
        }
    Rig add9;
    add9.data.params[kChord] = 9.0f;
    EXPECT_EQ(add9.pitch_classes(), (std::set<int>{0, 2, 4, 7})) << "the ninth sounds as the second";
}

TEST(ChordResonator, CustomMaskWithAndWithoutFollow) {
    struct Case {
        float follow;
        float root;
        int key;
        std::set<int> want;
    } const cases[] = {
        {0.0f, 5.0f, -1, {0, 4, 7}}, // the mask names C, E, G whatever ROOT says
        {0.0f, 0.0f, 69, {0, 4, 7}}, // a key changes nothing without FOLLOW
        {1.0f, 0.0f, 69, {9, 1, 4}}, // written relative to C, moved to A: A, C#, E
        {1.0f, 2.0f, 62, {0, 4, 7}}, // relative to D with D played: unchanged
        {1.0f, 0.0f, -1, {0, 4, 7}}, // no key since the reset: ROOT
    };
    for (Case const& c : cases) {
        Rig rig;
        rig.data.params[kChord] = 14.0f;
        rig.data.params[kMask] = 145.0f; // bits 0, 4 and 7
        rig.data.params[kFollow] = c.follow;
        rig.data.params[kRoot] = c.root;
        rig.module->note = c.key;
        EXPECT_EQ(rig.pitch_classes(), c.want)
            << "follow " << c.follow << " root " << c.root << " key " << c.key;
    }
    Rig major;
    major.data.params[kChord] = 0.0f;
    Rig custom;
    custom.data.params[kChord] = 14.0f;
    custom.data.params[kMask] = 145.0f;
    custom.data.params[kRoot] = 7.0f;
    EXPECT_EQ(custom.tuned(), major.tuned());
}

TEST(ChordResonator, FollowKeepsTheLastKeyAfterItsReleaseUntilAReset) {
    Rig rig;
    rig.data.params[kFollow] = 1.0f;
    rig.data.params[kRoot] = 0.0f;
    rig.module->note = 64; // E
    EXPECT_EQ(rig.pitch_classes(), (std::set<int>{4, 8, 11}));
    rig.module->note = -1;
    EXPECT_EQ(rig.pitch_classes(), (std::set<int>{4, 8, 11}));
    rig.module->reset(rig.data, kRate);
    EXPECT_EQ(rig.pitch_classes(), (std::set<int>{0, 4, 7}));
}

// Measured: an impulse through the band-pass bank rings at the chord's notes, not between them.
TEST(ChordResonator, TheBankRingsAtTheChordNotes) {
    Rig rig;
    rig.data.params[kMix] = 100.0f;
    rig.data.params[kResonance] = 90.0f;
    rig.data.params[kLowCut] = 200.0f;
    std::vector<double> y;
    for (int n = 0; n < 48000; ++n) y.push_back(rig.mono(n < 64 ? 1.0 : 0.0)); // a short click
    for (int midi : {60, 64, 67, 72}) {
        double const on = test::tone_level(y, note_hz(midi), kRate);
        double const off = test::tone_level(y, note_hz(midi + 1), kRate);
        EXPECT_GT(on, 10.0 * off) << "note " << midi << ": " << test::dump_csv("chord_ring", {y});
    }
}

TEST(ChordResonator, NoMixPassesTheInput) {
    Rig rig;
    rig.data.params[kMix] = 0.0f;
    for (std::size_t n = 0; n < 2000; ++n) {
        double const x = test::sine(261.6, kRate, n, 0.8);
        ASSERT_EQ(rig.mono(x), x);
    }
}

TEST(ChordResonator, SwitchingShapeRestartsFromSilence) {
    Rig rig;
    rig.data.params[kMix] = 100.0f;
    for (std::size_t n = 0; n < 9600; ++n) rig.mono(test::sine(261.63, kRate, n, 0.5));
    double const ringing = std::abs(rig.mono(0.0)) + std::abs(rig.mono(0.0));
    ASSERT_GT(ringing, 1e-3);
    rig.data.params[kShape] = 1.0f;
    std::vector<double> after;
    for (int n = 0; n < 480; ++n) after.push_back(rig.mono(0.0));
    EXPECT_EQ(test::peak(after), 0.0) << "lines cleared and levels from zero";
    for (std::size_t n = 0; n < 9600; ++n) after.push_back(rig.mono(test::sine(261.63, kRate, n, 0.5)));
    EXPECT_GT(test::peak(after), 1e-2) << "the combs fade in";
}

TEST(ChordResonator, WaterfallDelaysEachNoteByItsShare) {
    Rig rig;
    rig.data.params[kChord] = 10.0f; // Major 9: C E G B D, the D fifth in the list
    rig.data.params[kMix] = 100.0f;
    rig.data.params[kResonance] = 95.0f;
    rig.data.params[kWaterfall] = 50.0f;
    rig.data.params[kLowCut] = 250.0f;
    std::vector<double> y;
    for (int n = 0; n < 28800; ++n) y.push_back(rig.mono(n < 32 ? 1.0 : 0.0));
    auto const level = [&](double hz, std::size_t from, std::size_t to) {
        return test::tone_level(std::vector<double>(y.begin() + static_cast<std::ptrdiff_t>(from),
                                                    y.begin() + static_cast<std::ptrdiff_t>(to)),
                                hz, kRate);
    };
    // 200 ms = 9600 samples pass before the fifth note's resonators hear the click, 100 ms before
    // the third's. What a note shows before its time is the other notes' leakage.
    double const d_hz = note_hz(74);
    EXPECT_LT(level(d_hz, 0, 9500), 0.05 * level(d_hz, 9700, 19200)) << test::dump_csv("waterfall", {y});
    double const g_hz = note_hz(67); // the third note: 100 ms
    EXPECT_LT(level(g_hz, 0, 4700), 0.05 * level(g_hz, 4900, 9400)) << test::dump_csv("waterfall", {y});
    EXPECT_GT(level(g_hz, 4900, 9400), 0.2 * level(d_hz, 9700, 19200));
}

// Without a flush, decaying resonators cross the denormal range on their way to zero; the bank
// is looked at every 50 ms of silence.
TEST(ChordResonator, LongSilenceIdlesTheBankAndProcessingAllocatesNothing) {
    for (float shape : {0.0f, 1.0f}) {
        Rig rig;
        rig.data.params[kShape] = shape;
        rig.data.params[kResonance] = 0.0f;
        rig.data.params[kChord] = 14.0f;
        rig.data.params[kMask] = 4095.0f;
        rig.data.params[kLowCut] = 20.0f;
        test::AllocGuard guard;
        for (std::size_t n = 0; n < 4800; ++n) {
            Frame f{test::sine(110.0, kRate, n), test::sine(165.0, kRate, n), true};
            if (n == 0) rig.module->split();
            rig.module->process(rig.data, f);
        }
        auto const& bank = rig.module->bank;
        for (int check = 0; check < 200; ++check) {
            for (int n = 0; n < 2400; ++n) rig.mono(0.0);
            for (auto const& m : bank.memories)
                for (double v : {m.first[0], m.second[0]})
                    ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "after " << check * 50 << " ms";
            for (double v : bank.comb_lines)
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "after " << check * 50 << " ms";
        }
        EXPECT_EQ(guard.count(), 0);
        EXPECT_EQ(rig.mono(0.0), 0.0) << "shape " << shape;
    }
}

} // namespace
} // namespace velmorant::rack
