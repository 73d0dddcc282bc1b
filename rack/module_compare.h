// Whether two module records would make a module behave differently: the chain re-prepares an
// instance only when its record changed. Pure functions; safe on the audio thread.
#pragma once

#include "model/records.h"

namespace velmorant::rack {

// Longest row flatten_module writes.
inline constexpr int kModuleRowLength = 243;

// Writes the values that matter for the record's kind into `row` (at most kModuleRowLength) and
// returns how many: the enabled flag; the kind's parameters; for an EQ its five EQ settings and
// every field of its 16 bands; for a WAVESHAPER its curve. The id and unused fields are left out.
int flatten_module(ui::ModuleData const& module, double* row);

// Equal when both rows have the same length and every value compares equal; a NaN anywhere makes
// the records differ, so a record with one is always prepared again.
bool same_module(ui::ModuleData const& a, ui::ModuleData const& b);

} // namespace velmorant::rack
