// Whether a pitch-bake key block may be used with a patch. Pure; safe on any thread.
#pragma once

#include "model/patch.h"

namespace velmorant::ui {

// The first problem as a user-facing static text, or null when the block is usable.
const char* bake_block_problem(const Patch& patch, const BakeBlock& block);

} // namespace velmorant::ui
