// Pitch-class names: the table as displays show it, and note numbers of every octave, negative
// ones included, folding onto it.
#include <gtest/gtest.h>

#include <string>

#include "dsp/note_name.h"

namespace velmorant::dsp {
namespace {

TEST(NoteName, EveryNoteNumberFoldsOntoItsPitchClass) {
    struct Case {
        int note;
        char const* name;
    };
    Case const cases[] = {{0, "C"},   {1, "C#"},  {4, "E"},  {11, "B"},  {12, "C"},  {60, "C"},
                          {68, "G#"}, {127, "G"}, {-1, "B"}, {-12, "C"}, {-13, "B"}, {-25, "B"}};
    for (Case const& c : cases) EXPECT_EQ(std::string(note_name(c.note)), c.name) << c.note;
}

} // namespace
} // namespace velmorant::dsp
