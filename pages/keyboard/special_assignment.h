// A keyboard key that carries a performance tool: a freeze key of the envelope freezer or a key of
// the pitch baker's bake block.
#pragma once

#include <cstdint>

namespace velmorant::ui {

enum class SpecialAssignmentKind : std::int32_t { ENVELOPE_FREEZE = 0, PITCH_BAKE = 1 };

struct SpecialAssignment {
    SpecialAssignmentKind kind = SpecialAssignmentKind::ENVELOPE_FREEZE;
    int key = -1;
};

} // namespace velmorant::ui
