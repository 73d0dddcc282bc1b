// The ideal-note suggestion (stand-in until the keyboard tools are built): its analysis window and
// its answer; `update` does not analyse yet, so the suggestion stays "none".
#pragma once

#include <array>
#include <cstdint>

#include "engine/live_state.h"

namespace velmorant::ui {

inline constexpr int kNoteGuessWindow = 8192;

// The engine's output tap: a ring of the mean of left and right, and the frames written so far.
struct SampleTap {
    SharedArray<float, kScopeLength> const* samples = nullptr;
    std::uint64_t count = 0;
};

struct NoteGuess {
    NoteGuess();

    void update(SampleTap const& tap, double sample_rate);

    std::array<double, kNoteGuessWindow> window; // Hann, 0 at j = 0
    int note = -1;                               // -1 none
    double confidence = 0.0;
    double next_update = 0.0; // seconds on the editor clock
};

} // namespace velmorant::ui
