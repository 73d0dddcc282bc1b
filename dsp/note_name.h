// The names of the twelve pitch classes, C to B with sharps, as every display of a key or a root
// spells them. Constant data.
#pragma once

#include <array>
#include <cstddef>

namespace velmorant::dsp {

inline constexpr std::array<char const*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};

// The pitch class of any note number, negative ones included (-1 is "B").
constexpr char const* note_name(int note) {
    int const pitch_class = ((note % 12) + 12) % 12;
    return kNoteNames[static_cast<std::size_t>(pitch_class)];
}

} // namespace velmorant::dsp
