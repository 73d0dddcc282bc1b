// One analyser display of the editor (an EQ editor's or a chord plot's spectrum): the analysis
// window and the 160 band levels the tick fills from the engine's taps, with what the last
// analysis saw, so a tap whose window did not change costs no transform.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::ui {

inline constexpr int kSpectrumWindow = 4096;
inline constexpr int kSpectrumBands = 160; // 20 Hz to 20 kHz, logarithmic
inline constexpr double kSilentBandDb = -120.0;

struct SpectrumBuffer {
    SpectrumBuffer();

    // Back to silence, forgetting the analysed window: the tap now feeds another display.
    void reset();

    std::array<double, kSpectrumWindow> window; // Hann, 0 at j = 0
    std::array<double, kSpectrumBands> levels_db;

    // The band levels of the window analysed last, which the shown levels move towards.
    std::array<double, kSpectrumBands> analysed_db{};
    bool analysed = false;
    bool analysed_silent = false; // that window held only zeros
    bool settled = false;         // another move towards analysed_db changes no level
    std::uint64_t left_seen = 0;  // the tap's counts when that window was taken
    std::uint64_t right_seen = 0;
    std::uint64_t transforms = 0; // windows transformed since the last reset
};

} // namespace velmorant::ui
