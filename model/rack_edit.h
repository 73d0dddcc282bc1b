// Rack editing that keeps the rack's invariants: modules found by stable id, at most 32 modules,
// never more of one kind than its limit in `ui::kModules`, relative order kept. No allocation;
// safe on the audio thread. Both return false and leave the rack unchanged when refused.
#pragma once

#include <cstdint>

#include "model/patch.h"

namespace velmorant::ui {

// Inserts at `position` (clamped to 0..count); a module whose id is already in the rack replaces
// that module when the type matches and is then moved to `position`.
bool insert_module(Rack& rack, const ModuleData& module, int32_t position);
// Negative positions move to the front, positions past the end to the back.
bool move_module(Rack& rack, int32_t id, int32_t position);
// Removes the module; the freed last slot becomes an empty record.
bool remove_module(Rack& rack, int32_t id);

// Rack index of the first module with that id, or -1.
int32_t find_module(const Rack& rack, int32_t id);

} // namespace velmorant::ui
