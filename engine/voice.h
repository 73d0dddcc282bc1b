// The engine's voice record and the envelope state inside it. The engine keeps 16 voices and
// starts only the first (last-note priority); a note-on rebuilds the record from its defaults.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant {

inline constexpr int kVoices = 16;
inline constexpr int kOscSlots = 8;

struct AdsrState {
    std::int32_t stage = 0; // 0 idle, 1 attack, 2 hold, 3 decay, 4 sustain, 5 release
    double level = 0.0;
    double release_step = 0.0; // level lost per sample in release
    double time = 0.0;         // samples spent in the current stage
};

struct Voice {
    std::uint8_t active = 0; // sounds; cleared when its release ramp ends
    std::uint8_t gate = 0;   // its key is held
    std::int32_t key = 60;
    double velocity = 0.0; // output factor, 0..1
    double tuning = 0.0;   // semitones
    double age = 0.0;      // samples rendered since the note
    std::array<double, kOscSlots> phase{};
    std::array<double, kOscSlots> loop_index{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<double, kOscSlots> cut_state{};
    std::array<AdsrState, kOscSlots> osc_env{};
    AdsrState pitch_env{};
    // Samples since the note-on, held at 2^30; 2^20 at rest so no declick window opens by itself.
    std::int32_t since_note = 1 << 20;
};

} // namespace velmorant
