// The synth's patch slots: the patch the engine plays, the pending whole-patch change, the editor
// copy and the other A/B slot. `mutex` (the synth's patch mutex) guards every member against the
// editor-side hooks and the state operations; the audio thread only ever try-locks it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/patch.h"

namespace velmorant {

struct PatchSlots {
    std::mutex mutex;
    // Only the audio thread reads or writes through live_patch while the plug-in is active.
    std::unique_ptr<ui::Patch> live_patch = std::make_unique<ui::Patch>();
    std::unique_ptr<ui::Patch> pending_patch = std::make_unique<ui::Patch>();
    std::unique_ptr<ui::Patch> editor_patch;       // the current slot's editor copy, may be empty
    std::unique_ptr<ui::Patch> other_patch;        // the other A/B slot
    std::unique_ptr<ui::Patch> other_editor_patch;
    // The audio thread reads it outside the lock when a new sample rate re-applies the patch.
    std::atomic<std::int32_t> program{0};
    std::int32_t loaded_program = -1; // the program whose patch was last applied
    std::int32_t other_program = 0;
    std::int32_t ab_slot = 0;
    std::int32_t pending_program = 0;
    std::uint8_t pending = 0; // pending_patch waits to be taken over
};

} // namespace velmorant
