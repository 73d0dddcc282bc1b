#include "pages/keyboard/note_guess.h"

#include <cmath>
#include <numbers>

namespace velmorant::ui {

NoteGuess::NoteGuess() {
    window[0] = 0.0;
    for (int j = 1; j < kNoteGuessWindow; ++j)
        window[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / (kNoteGuessWindow - 1));
}

void NoteGuess::update(SampleTap const&, double) {}

} // namespace velmorant::ui
