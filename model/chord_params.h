// The chord resonator's parameter slots in a module's values, shared by the module that plays them
// and the card that draws them.
#pragma once

namespace velmorant::chord_param {

inline constexpr int kChord = 0;
inline constexpr int kFollow = 1;
inline constexpr int kRoot = 2;
inline constexpr int kResonance = 3;
inline constexpr int kGain = 4;
inline constexpr int kMix = 5;
inline constexpr int kLowCut = 6;
inline constexpr int kShape = 7;
inline constexpr int kWaterfall = 8;
inline constexpr int kMask = 9;
inline constexpr int kCount = 10;

} // namespace velmorant::chord_param
