// The ideal-note suggestion: a harmonic score per pitch class over the plug-in's recent output,
// smoothed across updates, and the class it proposes (MIDI note 48..59) with a confidence 0..1.
// Runs on the editor thread, four times a second.
#pragma once

#include <array>
#include <cstdint>

#include "engine/live_state.h"

namespace velmorant::ui {

inline constexpr int kNoteGuessWindow = 8192;

// The engine's output tap: a ring of the mean of left and right, and the frames written so far
// (never wrapped; frame i sits at i mod 8192).
struct SampleTap {
    SharedArray<float, kScopeLength> const* samples = nullptr;
    std::uint64_t count = 0;
};

struct NoteGuess {
    NoteGuess();

    // One analysis step over the newest 8192 frames; frames the tap does not have yet count as 0.
    void update(SampleTap const& tap, double rate);
    // Recomputes `note` and `confidence` from `scores`; ties go to the lower class.
    void pick();

    std::array<double, kNoteGuessWindow> window; // symmetric Hann, 0 at both ends
    std::array<double, 12> scores{};             // class k is MIDI note 48 + k
    int note = -1;                               // -1 none
    double confidence = 0.0;
    double next_update = 0.0; // seconds on the editor clock
};

} // namespace velmorant::ui
