// The browser's sound preview: an eight-beat note pattern on one key at its own tempo, started by
// the editor through the live state's preview request. Audio thread, no allocation, no lock.
#pragma once

#include <cstdint>

#include "engine/block_events.h"

namespace velmorant {

inline constexpr float kPreviewVelocity = 0.9f;

struct SoundPreview {
    double position = -1.0;   // samples into the pattern; negative: no preview running
    double tempo_bpm = 150.0; // at least 20
    std::int32_t key = -1;
    std::int32_t release_key = -1; // key still sounding from the preview a new request cut
    std::int32_t serial_seen = 0;

    bool running() const { return position >= 0.0; }
};

// Takes up a new preview request (a serial that differs from the last one seen).
void take_preview_request(SoundPreview& preview, std::int32_t serial, std::int32_t key,
                          std::int32_t tempo_bpm);

// Adds the pattern's events that fall in this block (note-on at beat 0; off and on at beats 3,
// 3.5 and 4; off at beat 8) and advances the pattern by the block, ending it after beat 8.
void add_preview_pattern(SoundPreview& preview, double rate, int frames, BlockEvents& events);

} // namespace velmorant
