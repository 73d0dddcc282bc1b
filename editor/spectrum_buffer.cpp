/*
 * Computes the taper once per display, so a reset only has to silence the levels and drop the
 * analysis state.
 */
#include "editor/spectrum_buffer.h"

#include <cmath>
#include <numbers>

namespace velmorant::ui {

SpectrumBuffer::SpectrumBuffer() {
    window[0] = 0.0;
    for (int j = 1; j < kSpectrumWindow; ++j)
        window[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * j / (kSpectrumWindow - 1));
    levels_db.fill(kSilentBandDb);
}

void SpectrumBuffer::reset() {
    levels_db.fill(kSilentBandDb);
    // While this is false, follow_tap takes the next window afresh, so the old counts and
    // analysed_db can stay.
    analysed = false;
    analysed_silent = false;
    settled = false;
    transforms = 0;
}

} // namespace velmorant::ui
