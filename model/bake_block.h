// Whether a pitch-bake key block may be used with a patch. Pure; safe on any thread.
#pragma once

#include <cstdint>

#include "model/patch.h"

namespace velmorant::ui {

// Keys 84..108 play the pitch keys; neither a bake block nor a freeze key may take them.
inline constexpr int32_t kFirstPitchKey = 84;
inline constexpr int32_t kLastPitchKey = 108;

// The first problem as a user-facing static text, or null when the block is usable.
const char* bake_block_problem(const Patch& patch, const BakeBlock& block);

} // namespace velmorant::ui
