// The note ring: notes from the on-screen keyboard (or, in a pitch baker's private instance, from
// its render function) to the audio thread. 256 slots, at most 255 waiting notes; a note that
// does not fit is dropped.
#pragma once

#include <cstdint>

#include "engine/spsc_ring.h"

namespace velmorant {

struct NoteEvent {
    std::int32_t key = 60; // 0..127
    std::uint8_t on = 1;   // 1 note-on, 0 note-off
    float velocity = 0.8f; // 0..1
};

inline constexpr std::uint64_t kNoteRingSlots = 256;

using NoteRing = detail::SpscRing<NoteEvent, kNoteRingSlots>;

} // namespace velmorant
