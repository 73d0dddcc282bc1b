// The EQ band types: the ids stored in `BandData::type`, the type menu in its order with its
// names, the menu names of the MULTI PEAK spread fields, and what a band's modulation moves.
// Constant data for the band designer, the EQ module, the EQ editor and the factory tools.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant::ui {

enum BandTypeId : int32_t {
    kLowCut = 0,
    kLowShelf = 1,
    kBell = 2,
    kNotch = 3,
    kHighShelf = 4,
    kHighCut = 5,
    kMultiPeak = 6,
    kComb = 7,
    kSpreadBell = 8,
};
inline constexpr int kBandTypeCount = 9;

struct BandType {
    int32_t id = 0; // BandData::type
    const char* name = "";
};

inline constexpr std::array<BandType, kBandTypeCount> kBandTypes = {{
    {kBell, "BELL"},
    {kMultiPeak, "MULTI PEAK"},
    {kSpreadBell, "SPREAD BELL"},
    {kLowShelf, "LOW SHELF"},
    {kHighShelf, "HIGH SHELF"},
    {kLowCut, "LOW CUT"},
    {kHighCut, "HIGH CUT"},
    {kNotch, "NOTCH"},
    {kComb, "COMB"},
}};

// Indexed by BandData::spread_mode and BandData::spread_dir.
inline constexpr std::array<const char*, 3> kSpreadModeNames = {"EXPONENTIAL", "LOGARITHMIC", "LINEAR"};
inline constexpr std::array<const char*, 3> kSpreadDirNames = {"UP", "DOWN", "CENTERED"};

// What an EQ band's modulation moves: the band's target parameter is 3 x band + this.
enum class BandParam : int32_t { Gain = 0, Freq = 1, Q = 2 };
inline constexpr int32_t kBandParams = 3;

constexpr int32_t band_param(int32_t band, BandParam param) {
    return kBandParams * band + static_cast<int32_t>(param);
}

} // namespace velmorant::ui
