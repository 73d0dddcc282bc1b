// The EQ band types in the order of the type menu, and the menu names of the MULTI PEAK spread
// fields. Constant data for the band designer's callers (the EQ editor's menus).
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::ui {

struct BandType {
    int32_t id = 0; // BandData::type
    const char* name = "";
};

inline constexpr std::array<BandType, 9> kBandTypes = {{
    {2, "BELL"},
    {6, "MULTI PEAK"},
    {8, "SPREAD BELL"},
    {1, "LOW SHELF"},
    {4, "HIGH SHELF"},
    {0, "LOW CUT"},
    {5, "HIGH CUT"},
    {3, "NOTCH"},
    {7, "COMB"},
}};

// Indexed by BandData::spread_mode and BandData::spread_dir.
inline constexpr std::array<const char*, 3> kSpreadModeNames = {"EXPONENTIAL", "LOGARITHMIC", "LINEAR"};
inline constexpr std::array<const char*, 3> kSpreadDirNames = {"UP", "DOWN", "CENTERED"};

} // namespace velmorant::ui
