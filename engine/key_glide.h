// Key-mapped pitch: while it is active, keys 84..108 set the master pitch shift (key - 96
// semitones) instead of playing, the latest pressed held key winning, with a glide between them.
// Pure state stepping; audio thread, no allocation, no lock.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant {

inline constexpr int kMappedKeyLow = 84;
inline constexpr int kMappedKeyHigh = 108;
inline constexpr int kMappedKeys = kMappedKeyHigh - kMappedKeyLow + 1;
inline constexpr int kMappedKeyCentre = 96; // no shift

struct KeyMappedPitch {
    std::uint8_t active = 0;
    std::array<std::uint8_t, kMappedKeys> held{};
    std::array<std::uint64_t, kMappedKeys> stamp{};
    std::uint64_t stamp_counter = 0;
    std::array<std::uint8_t, kMappedKeys> taken{}; // the key's note-on was taken as a mapped key
    std::int32_t key = -1;                         // mapped key in effect after the last sample, -1 none
    double shift_semitones = 0.0;
    double glide_left = 0.0; // samples
};

// Marks a mapped key pressed (key 84..108).
void press_mapped_key(KeyMappedPitch& state, int key);

struct GlideStep {
    double shift_semitones;
    bool snap; // the shift jumps: the master pitch stage must follow at once, not glide
};

// Steps one sample: picks the mapped key in effect and moves the shift toward its target (the key's
// shift, else the master pitch parameter).
GlideStep step_key_glide(KeyMappedPitch& state, double master_pitch_semitones, double glide_ms, bool legato,
                         double rate);

// Whether step_key_glide would change nothing and give the shift in effect, without a snap: the
// mapped key in effect stays, no glide is under way and the shift sits exactly at its target.
bool key_glide_rests(KeyMappedPitch const& state, double master_pitch_semitones);

} // namespace velmorant
