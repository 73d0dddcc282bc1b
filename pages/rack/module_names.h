// The display names of rack modules: the unnumbered name of one module, and the name numbered by
// rack order when several modules of a rack share it ("DELAY", "DELAY 2"). Pure; editor thread.
#pragma once

#include <string>

#include "model/patch.h"

namespace velmorant::ui {

// The type's table name, or for an EQ its role's name ("MAIN EQ"), else "SIDE EQ" or "EQ" by its
// side flag.
const char* module_base_name(ModuleData const& module);

// The base name, followed by a space and its number among the rack's modules of that name when it
// is not the first; "" when no module has the id.
std::string module_name(Rack const& rack, int id);

} // namespace velmorant::ui
