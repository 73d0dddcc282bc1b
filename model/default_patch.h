// The patches that exist before the user loads anything: the default patch "Init" and the default
// effect rack, the older model's fixed signal chain. Pure, no heap allocation, cannot fail.
#pragma once

#include "model/patch.h"

namespace velmorant {

namespace legacy {
ui::Patch effects_init_patch();
} // namespace legacy

namespace ui {
Rack init_rack();
// The same rack as constant data, for callers on the audio thread that copy it in place.
const Rack& default_rack();
} // namespace ui

} // namespace velmorant
