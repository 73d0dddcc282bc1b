// Conversion between a stored modulator shape (`EnvData`) and its edited form (`ui::EnvShape`).
// Pure, no allocation; callers pass a modulator index 0..18.
#pragma once

#include <cstdint>

#include "model/patch.h"

namespace velmorant::ui {

EnvShape read_env(const Patch& patch, int32_t modulator);
// Unused points are filled so a stored shape always holds 16 well-defined points; the envelope's
// `loop` and `length` are left alone.
void write_env(Patch& patch, int32_t modulator, const EnvShape& shape);

} // namespace velmorant::ui
