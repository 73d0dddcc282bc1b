// The wavetable pack "wavetables-v1.bin" and the process-wide wavetable bank built from it: 12 tables
// of 33 frames, each frame the amplitudes of harmonics 1 to 64. The bank is installed once by
// compare-and-swap and never freed or changed while the module is loaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>

namespace velmorant {

inline constexpr int kWavetables = 12;
inline constexpr int kWavetableFrames = 33;
inline constexpr int kWavetableHarmonics = 64;
inline constexpr std::size_t kWavetableValues =
    static_cast<std::size_t>(kWavetables) * kWavetableFrames * kWavetableHarmonics;
inline constexpr std::size_t kWavetablePackBytes = 20 + kWavetableValues * sizeof(float); // 101,396

namespace detail {

// Null until the first install; then the bank every wavetable oscillator reads (acquire loads).
extern std::atomic<const float*> wavetable_bank;

// While the bank is null: installs it from the pack inside the module, or from pure sines when that
// pack is unusable. Allocates once; the loser of a race frees its own copy.
void install_builtin_wavetables();

// The bank's values when `bytes` is a valid pack (exact size, header, every value finite), written to
// `values` (kWavetableValues floats); false otherwise.
bool parse_wavetable_pack(const void* bytes, std::size_t size, float* values);

} // namespace detail

namespace ui {

// Publishes the module's pack to "wavetables/wavetables-v1.bin" under `root` (never replacing a file
// there), reads the user's copy back and installs the bank from it. False when the copy is missing,
// damaged or of another size; the caller then falls back to the built-in bank.
bool install_wavetables(const std::filesystem::path& root);

} // namespace ui

} // namespace velmorant
