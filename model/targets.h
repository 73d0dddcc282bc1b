// Modulation target ids: (slot id x 64) + parameter 0..63, where the slot id is a rack module's
// stable id (1..65535) or 0x10000 + n for oscillator slot n. Ids of 0 or less name nothing.
#pragma once

#include <cstdint>

namespace velmorant::ui {

inline constexpr int32_t kOscSlotBase = 0x10000;
inline constexpr int32_t kTargetParams = 64;
inline constexpr int32_t kMaxModuleId = 65535;

// An oscillator slot's modulation parameters (the low six bits of an oscillator target id).
enum class OscParam : int32_t {
    Level = 0,
    Octave = 1,
    Semitone = 2,
    Fine = 3,
    Phase = 4,
    HighCut = 5,
    Blend = 6,
    WtPosition = 7,
};

constexpr int32_t module_target(int32_t module_id, int32_t param) {
    return module_id * kTargetParams + param;
}
constexpr int32_t osc_target(int32_t slot, int32_t param) {
    return (kOscSlotBase + slot) * kTargetParams + param;
}

constexpr int32_t osc_target(int32_t slot, OscParam param) {
    return osc_target(slot, static_cast<int32_t>(param));
}

// Decoding uses an arithmetic shift and the low six bits, as every reader of stored routes does.
constexpr int32_t target_slot_id(int32_t target) {
    return target >> 6;
}
constexpr int32_t target_param(int32_t target) {
    return target & 63;
}

} // namespace velmorant::ui
