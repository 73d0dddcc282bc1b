// The patch a new instance starts with: the factory library's default preset, or, when the library
// cannot give it, a small playable patch built here (one SUB oscillator shaped by a looping
// modulator).
#pragma once

#include "model/patch.h"

namespace velmorant {

// The default preset below the library's "Factory Presets" folder.
inline constexpr const char* kDefaultPresetFolder = "KICKS A";
inline constexpr const char* kDefaultPresetFile = "Kick.vlmrt";

// The patch used when the default preset cannot be read. Pure; allocates nothing.
ui::Patch fallback_start_patch();

} // namespace velmorant
