/*
 * Works out the pitch shift sample by sample, moving in a straight line toward the newest held
 * mapped key or, with none held, the master pitch parameter. press_mapped_key stamps each press,
 * step_key_glide picks the highest stamp and advances the glide, and key_glide_rests makes the
 * same choice without writing anything. All that lasts between samples is in KeyMappedPitch.
 */
#include "engine/key_glide.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace velmorant {

namespace {

// The latest pressed mapped key still held, -1 none.
int newest_held_key(KeyMappedPitch const& state) {
    int key = -1;
    std::uint64_t newest = 0;
    // Read as words first: mostly no mapped key is held, and then there is none to pick.
    std::uint64_t any_held = 0;
    for (std::size_t i = 0; i + sizeof any_held <= state.held.size(); i += sizeof any_held) {
        std::uint64_t word;
        std::memcpy(&word, state.held.data() + i, sizeof word);
        any_held |= word;
    }
    // The 25 keys fill three words of 8; this loop picks up the one left over.
    for (std::size_t i = state.held.size() / sizeof any_held * sizeof any_held; i < state.held.size(); ++i)
        any_held |= state.held[i];
    for (int i = 0; any_held != 0 && i < kMappedKeys; ++i) {
        if (state.held[i] && state.stamp[i] >= newest) {
            newest = state.stamp[i];
            key = kMappedKeyLow + i;
        }
    }
    return key;
}

} // namespace

void press_mapped_key(KeyMappedPitch& state, int key) {
    // The key is not checked here: one outside 84..108 would index past the arrays.
    int const i = key - kMappedKeyLow;
    state.held[i] = 1;
    state.taken[i] = 1;
    state.stamp[i] = ++state.stamp_counter;
}

GlideStep step_key_glide(KeyMappedPitch& state, double master_pitch_semitones, double glide_ms, bool legato,
                         double rate) {
    int const key = newest_held_key(state);
    double const q = glide_ms * 0.001 * rate;
    bool const changed = key != state.key;
    double length = 0.0;
    if (changed) {
        bool const key_to_key = key >= 0 && state.key >= 0;
        // With legato on, only a move from one held key to another glides; the first press and the
        // last release jump.
        length = key_to_key || !legato ? q : 0.0;
    } else {
        // Taking the smaller value lets a shortened glide time act on a glide already under way.
        length = std::min(state.glide_left, q);
    }
    state.key = key;

    double const target = key >= 0 ? static_cast<double>(key - kMappedKeyCentre) : master_pitch_semitones;
    if (length > 1.0) {
        // Dividing the distance left by the samples left gives equal steps. From 0 to 12 with
        // length 4 the shift goes 3, 6, 9, and the last step sets 12 exactly.
        state.shift_semitones += (target - state.shift_semitones) / length;
        state.glide_left = length - 1.0;
    } else {
        state.shift_semitones = target;
        state.glide_left = 0.0;
    }
    return {state.shift_semitones, changed && glide_ms <= 0.0};
}

bool key_glide_rests(KeyMappedPitch const& state, double master_pitch_semitones) {
    int const key = newest_held_key(state);
    if (key != state.key || std::bit_cast<std::uint64_t>(state.glide_left) != 0) return false;
    double const target = key >= 0 ? static_cast<double>(key - kMappedKeyCentre) : master_pitch_semitones;
    // Comparing bits demands exact equality, so 0.0 and -0.0 count as different and one more step
    // is made.
    return std::bit_cast<std::uint64_t>(target) == std::bit_cast<std::uint64_t>(state.shift_semitones);
}

} // namespace velmorant
