// Applies one edit to a patch. Deterministic and dependent only on the patch and the record, so
// the editor's copy and the audio thread's copy stay equal without a lock. Runs on the audio
// thread: allocates nothing, locks nothing, calls the system nowhere. An edit whose requirements
// do not hold leaves the patch exactly as it was.
#pragma once

#include "model/patch.h"

namespace velmorant::ui {

void apply_edit(Patch& patch, const Edit& edit);

} // namespace velmorant::ui
