// The chords of the CHORD RESONATOR, in menu order: the last row, "Custom", has no notes of its
// own (the module's MASK chooses them). Constant data.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::dsp {

struct Chord {
    const char* name = "";
    std::int32_t count = 0;                  // notes in use
    std::array<std::int32_t, 5> intervals{}; // semitones above the root; 0 past the count
};

inline constexpr std::array<Chord, 15> kChords = {{
    {"Major", 3, {0, 4, 7}},
    {"Minor", 3, {0, 3, 7}},
    {"Sus2", 3, {0, 2, 7}},
    {"Sus4", 3, {0, 5, 7}},
    {"Diminished", 3, {0, 3, 6}},
    {"Augmented", 3, {0, 4, 8}},
    {"Dominant 7", 4, {0, 4, 7, 10}},
    {"Major 7", 4, {0, 4, 7, 11}},
    {"Minor 7", 4, {0, 3, 7, 10}},
    {"Add 9", 4, {0, 4, 7, 14}},
    {"Major 9", 5, {0, 4, 7, 11, 14}},
    {"Minor 9", 5, {0, 3, 7, 10, 14}},
    {"Sixth", 4, {0, 4, 7, 9}},
    {"Power", 2, {0, 7}},
    {"Custom", 0, {}},
}};

inline constexpr int kCustomChord = 14;

} // namespace velmorant::dsp
