// The edit ring: edit records from the editor thread (its flush of pending edits) to the audio
// thread, which applies them to its own copy of the patch. 512 slots, at most 511 waiting edits;
// an edit that does not fit stays pending in the editor for its next flush.
#pragma once

#include "engine/spsc_ring.h"
#include "model/patch.h"

namespace velmorant {

inline constexpr std::uint64_t kEditRingSlots = 512;

using EditRing = detail::SpscRing<ui::Edit, kEditRingSlots>;

} // namespace velmorant
