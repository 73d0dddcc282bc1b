// The summed current modulation of one target: what the editors draw as a control's live offset.
// A pure function; editor thread.
#pragma once

#include "model/patch.h"

namespace velmorant::ui {

// Over the routes to `target` from sources 0..18: each source's current value (`sources`, -1 for
// one that is not running) shaped by the route's curve, scaled and offset as the engine does.
float mod_amount(Patch const& patch, float const (&sources)[kModulators], int target);

} // namespace velmorant::ui
