// The small rules the oscillators and the modulation routes share: a modulator's timing mode and
// which oscillator parameters a route may drive. Pure, header-only; safe on the audio thread.
#pragma once

#include <cmath>

#include "model/patch.h"

namespace velmorant {

inline constexpr int kModeOnce = 1; // "One shot"
inline constexpr int kModeBeat = 2; // "Retrigger every beat"
inline constexpr int kModeLoop = 3; // "Loop"

// A modulator's stored mode 1..3; any other value means Loop when its shape loops, else One shot.
inline int modulator_mode(ui::Patch const& patch, int modulator) {
    int const mode = patch.mod_mode[modulator];
    if (mode >= kModeOnce && mode <= kModeLoop) return mode;
    return patch.envelopes[modulator].loop ? kModeLoop : kModeOnce;
}

// Whether parameter `param` (0..7, as in ui::kOscTargetInfo) of an oscillator of this kind takes
// modulation: a SAMPLER only 0..3, HIGH CUT only on SUB, BLEND only on BLEND, WT POSITION only on
// WAVETABLE, nothing on an empty slot.
inline bool osc_param_modulatable(ui::OscKind kind, int param) {
    unsigned mask = 0;
    switch (kind) {
    case ui::OscKind::Sampler:
        mask = 0x0F;
        break;
    case ui::OscKind::Sub:
        mask = 0x3F;
        break;
    case ui::OscKind::Blend:
        mask = 0x5F;
        break;
    case ui::OscKind::Wavetable:
        mask = 0x9F;
        break;
    default:
        return false;
    }
    return param >= 0 && param < ui::kOscTargets && ((mask >> param) & 1u) != 0;
}

// The oscillator slot 0..7 a route target names, or -1 for a rack module or nothing.
inline int osc_slot_of(std::int32_t target) {
    int const slot = ui::target_slot_id(target) - ui::kOscSlotBase;
    return slot >= 0 && slot < ui::kOscillatorSlots ? slot : -1;
}

// A route's response curve: v raised to 2^(2 curve), so curve 1 gives v^4 and -1 gives v^0.25.
inline double curved(double v, double curve) {
    if (curve == 0.0) return v;
    double const clamped = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return std::pow(clamped, std::exp2(2.0 * curve));
}

// A shape length in beats as the timing uses it: never below 0.001, never non-finite.
inline double shape_length(double beats) {
    return beats >= 0.001 && std::isfinite(beats) ? beats : 0.001;
}

inline double fraction(double x) {
    return x - std::floor(x);
}

} // namespace velmorant
