// Small numeric rules shared by the model's sanitisers and edits: what "finite" means for a stored
// float, clamping, and integer conversion that never hits undefined behaviour on wild input.
#pragma once

#include <cstdint>

namespace velmorant::ui::detail {

constexpr bool finite(float v) {
    return v == v && v <= 3.40282347e38f && v >= -3.40282347e38f;
}

template <typename T> constexpr T clamp(T v, T lo, T hi) {
    return v < lo ? lo : (hi < v ? hi : v);
}

// Not finite gives `fallback`, then clamped.
constexpr float repair(float v, float fallback, float lo, float hi) {
    return clamp(finite(v) ? v : fallback, lo, hi);
}

// Truncation toward zero of a finite value limited first to lo..hi in floating point, so values
// such as 1e30 never reach an integer conversion.
inline int32_t truncate_within(float v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
}

// Truncation toward zero where a value outside the 32-bit range counts as 0, then clamped.
inline int32_t truncate_or_zero(float v, int32_t lo, int32_t hi) {
    const double d = v;
    if (!(d > -2147483649.0 && d < 2147483648.0)) return clamp(0, lo, hi);
    return clamp(static_cast<int32_t>(d), lo, hi);
}

} // namespace velmorant::ui::detail
