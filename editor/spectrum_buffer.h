// One analyser display of the editor (an EQ editor's or a chord plot's spectrum): the analysis
// window and the 160 band levels the tick fills from the engine's taps.
#pragma once

#include <array>

namespace velmorant::ui {

inline constexpr int kSpectrumWindow = 4096;
inline constexpr int kSpectrumBands = 160; // 20 Hz to 20 kHz, logarithmic
inline constexpr double kSilentBandDb = -120.0;

struct SpectrumBuffer {
    SpectrumBuffer();

    std::array<double, kSpectrumWindow> window; // Hann, 0 at j = 0
    std::array<double, kSpectrumBands> levels_db;
};

} // namespace velmorant::ui
