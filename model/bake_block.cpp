/*
 * Tests run in order and the first failure picks the text; the range tests come first, so the sums
 * that follow cannot overflow.
 */
#include "model/bake_block.h"

#include <cstdint>

namespace velmorant::ui {

const char* bake_block_problem(const Patch& patch, const BakeBlock& block) {
    if (patch.ideal_note < 0) return "Set an ideal note first.";
    // As unsigned, a negative key becomes huge, so one comparison rejects both ends.
    if (static_cast<uint32_t>(block.key) > 127u) return "Choose a key.";
    if (static_cast<uint32_t>(block.below) > 12u || static_cast<uint32_t>(block.above) > 12u) {
        return "Too many keys.";
    }
    const int32_t lo = block.key - block.below;
    const int32_t hi = block.key + block.above;
    if (lo < 0 || hi > 127) return "The keys run off the keyboard.";
    if (lo <= patch.ideal_note && patch.ideal_note <= hi) return "The keys cover the ideal note.";
    for (const FreezeKey& freeze : patch.freeze_keys) {
        if (lo <= freeze.key && freeze.key <= hi) return "The keys cover a freezer key.";
    }
    // Ranges touching at one key count as overlapping: 80..84 is refused, 80..83 passes.
    if (hi >= kFirstPitchKey && lo <= kLastPitchKey) return "The keys cover the pitch keys.";
    return nullptr;
}

} // namespace velmorant::ui
