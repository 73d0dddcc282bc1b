// The demonstration patch with one oscillator of every kind and one module of every rack type, so
// that an offscreen editor built on it makes every kind of oscillator panel and module card once
// (the skin gathers the sprite sizes they ask for from it).
#pragma once

#include "model/patch.h"

namespace velmorant::ui {

// Pure: the same patch every time. Oscillators SUB, BLEND, WAVETABLE and SAMPLER in slots 0 to 3,
// the 14 module types in table order with the ids 1 to 14.
Patch showroom_patch();

} // namespace velmorant::ui
