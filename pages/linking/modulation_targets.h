// Modulation target ids as the user sees them: whether an id names something modulatable in a
// patch, the names of destinations, oscillators and modules, and the current value of the 19
// modulation sources. Pure functions of their arguments; editor thread.
#pragma once

#include <string>

#include "engine/live_state.h"
#include "model/patch.h"

namespace velmorant::ui {

// Whether the id names something modulatable in this patch.
bool valid_target(Patch const& patch, int id);

// The destination's display name ("OSC A LEVEL", "EQ 2 FREQ", "DELAY MIX"); "?" when not valid.
std::string destination_name(Patch const& patch, int target);

// The display name of oscillator slot 0..7 ("SUB", "OSC A 2"); "OSC" for an empty or unknown slot.
std::string osc_name(Patch const& patch, int slot);

// The short name of one module without its ordinal ("PRE", "SAT", "FLANGER").
const char* module_short_base(ModuleData const& module);
// The 1-based ordinal of the module with that id among the rack's modules of the same name; 1
// when no module has the id.
int name_ordinal(Rack const& rack, int id, const char* (*name)(ModuleData const&));
// The short name with its ordinal ("EQ#2"); empty when the rack has no module with the id.
std::string module_short_name(Rack const& rack, int id);

// The current value of every source (-1 for one that is not running) and whether any is live.
// Without a live state, or with nothing live, false and `values` untouched.
bool modulation_now(Patch const& patch, LiveState const* live, float (&values)[kModulators]);

// The name of modulation source `s`: "MACRO n" for a macro, n counting the macros of the
// modulator list up to it; "ENV s+1" otherwise, also for a number outside 0..18.
std::string source_name(Patch const& patch, int s);

} // namespace velmorant::ui
