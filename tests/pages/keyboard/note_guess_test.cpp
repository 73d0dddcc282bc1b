// The ideal-note suggestion over a synthetic output tap: silence, a short tap, harmonic tones and
// ties.
#include "pages/keyboard/note_guess.h"

#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

constexpr double kRate = 48000.0;

struct Tap {
    std::unique_ptr<SharedArray<float, kScopeLength>> ring =
        std::make_unique<SharedArray<float, kScopeLength>>();
    std::uint64_t count = 0;
    Tap() {
        for (auto& s : *ring) s = 0.0f;
    }
    // A tone of eight harmonics falling as 1/j.
    void play(double f0, std::uint64_t frames, double level = 0.3) {
        for (std::uint64_t i = 0; i < frames; ++i, ++count) {
            double v = 0.0;
            for (int j = 1; j <= 8; ++j) v += std::sin(2.0 * std::numbers::pi * j * f0 * count / kRate) / j;
            (*ring)[count % kScopeLength] = static_cast<float>(level * v / 3.0);
        }
    }
    SampleTap tap() const { return {ring.get(), count}; }
};

TEST(NoteGuess, HarmonicTonesPickTheirClass) {
    struct Case {
        double f0;
        int note;
    };
    for (Case c : {Case{220.0, 57}, Case{130.81, 48}}) {
        NoteGuess guess;
        Tap tap;
        for (int i = 0; i < 12; ++i) {
            tap.play(c.f0, 12000);
            guess.update(tap.tap(), kRate);
        }
        EXPECT_EQ(guess.note, c.note) << c.f0;
        EXPECT_GT(guess.confidence, 0.0) << c.f0;
        EXPECT_LE(guess.confidence, 1.0) << c.f0;
    }
}

TEST(NoteGuess, SilenceFadesTheBestScoreOverEightUpdates) {
    NoteGuess guess;
    guess.scores[4] = 1.0;
    Tap silent;
    silent.count = 100000;
    for (int i = 1; i <= 7; ++i) guess.update(silent.tap(), kRate);
    EXPECT_EQ(guess.note, 52) << "0.85^7 is still above 0.3";
    EXPECT_DOUBLE_EQ(guess.confidence, 1.0) << "one class positive, the rest 0";
    guess.update(silent.tap(), kRate);
    EXPECT_EQ(guess.note, -1);
    EXPECT_NEAR(guess.scores[4], std::pow(0.85, 8), 1e-12);
}

TEST(NoteGuess, MissingFramesCountAsZeros) {
    // 2000 frames of a tone in a tap that has written nothing else: the older 6192 are silence,
    // which the snapshot reads as zeros, not as whatever the ring held.
    Tap tap;
    for (auto& s : *tap.ring) s = 0.9f; // stale memory the tap has not written
    NoteGuess short_tap;
    Tap fresh;
    fresh.play(220.0, 2000);
    for (std::uint64_t i = 0; i < 2000; ++i) (*tap.ring)[i] = (*fresh.ring)[i].load();
    tap.count = 2000;
    short_tap.update(tap.tap(), kRate);
    NoteGuess reference;
    reference.update(fresh.tap(), kRate);
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(short_tap.scores[k], reference.scores[k]) << k;
}

TEST(NoteGuess, PickBreaksTiesTowardTheLowerClass) {
    NoteGuess guess;
    guess.scores[3] = 0.5;
    guess.scores[7] = 0.5;
    guess.pick();
    EXPECT_EQ(guess.note, 51);
    EXPECT_EQ(guess.confidence, 0.0);
    guess.scores = {};
    guess.pick();
    EXPECT_EQ(guess.note, -1);
    EXPECT_EQ(guess.confidence, 0.0);
}

} // namespace
} // namespace velmorant::ui
