/*
 * Starts the preview when a new request serial arrives and turns its beat pattern into note
 * events, block by block. The position carries the state between the two functions.
 */
#include "engine/sound_preview.h"

#include <algorithm>

namespace velmorant {

void take_preview_request(SoundPreview& preview, std::int32_t serial, std::int32_t key,
                          std::int32_t tempo_bpm) {
    if (serial == preview.serial_seen) return;
    preview.serial_seen = serial;
    // Must come before the position is reset, since running() reads the position.
    if (preview.running()) preview.release_key = preview.key;
    preview.position = -1.0;
    if (key >= 0 && key <= 127) {
        preview.key = key;
        preview.tempo_bpm = std::max(20, tempo_bpm);
        preview.position = 0.0;
    }
}

void add_preview_pattern(SoundPreview& preview, double rate, int frames, BlockEvents& events) {
    if (!preview.running()) return;
    struct Step {
        double beat;
        std::uint8_t on;
    };
    // At a shared beat the off precedes the on, so the key is released before it sounds again.
    static constexpr Step kPattern[] = {{0.0, 1}, {3.0, 0}, {3.0, 1}, {3.5, 0},
                                        {3.5, 1}, {4.0, 0}, {4.0, 1}, {8.0, 0}};
    double const samples_per_beat = 60.0 * rate / preview.tempo_bpm;
    double const p = preview.position;
    for (Step const& step : kPattern) {
        double const offset = step.beat * samples_per_beat - p;
        if (offset < 0.0 || offset >= frames) continue;
        BlockEvent event;
        event.offset = static_cast<std::int32_t>(offset);
        event.on = step.on;
        event.key = preview.key;
        event.velocity = kPreviewVelocity;
        events.add(event);
    }
    // If beat 8 falls exactly on the block's end, its note-off was skipped above, so the preview
    // stays running and sends it at offset 0 of the next block.
    preview.position = 8.0 * samples_per_beat < p + frames ? -1.0 : p + frames;
}

} // namespace velmorant
