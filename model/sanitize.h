// Sanitisers: bring every member of a record that enters a patch back into its range, replacing
// non-finite floats by fixed defaults. Pure functions on caller-owned records; no allocation, no
// lock, safe on the audio thread.
#pragma once

#include <cstdint>

#include "model/records.h"

namespace velmorant::ui {

void sanitize_band(BandData& band);
// At most `max_points` points are kept (never more than the record holds).
void sanitize_env(EnvShape& shape, int32_t max_points);
void sanitize_shaper(ShaperData& shaper);
// `slot` is the oscillator's slot 0..7; only slots 0..2 may keep the older envelope mode.
void sanitize_oscillator(Oscillator& osc, int32_t slot);
// Parameters are repaired and bounded loosely (the table's ranges are the DSP's business).
void sanitize_module(ModuleData& module);

} // namespace velmorant::ui
