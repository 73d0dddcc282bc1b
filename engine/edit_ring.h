// The edit ring: edit records from the editor thread (its flush of pending edits) to the audio
// thread, which applies them to its own copy of the patch. 512 slots, at most 511 waiting edits;
// an edit that does not fit stays pending in the editor for its next flush.
#pragma once

#include "engine/spsc_ring.h"
#include "model/patch.h"

namespace velmorant {

inline constexpr std::uint64_t kEditRingSlots = 512;

// An edit is a few KiB, so the slots are mapped zero pages: only those a burst of edits reached
// are resident.
// Before an edit is published, the writer's thread runs the reader's preparation for it (memory
// the edit may have the audio thread touch is made resident there, never on the audio thread).
struct EditRing : detail::SpscRing<ui::Edit, kEditRingSlots, true> {
    using Prepare = void (*)(void* context, ui::Edit const& edit);

    bool push(ui::Edit const& edit) {
        if (prepare != nullptr) prepare(prepare_context, edit);
        return SpscRing::push(edit);
    }

    Prepare prepare = nullptr;
    void* prepare_context = nullptr;
};

} // namespace velmorant
