// What sprites a skin must hold, asked of the editor itself: an offscreen editor is walked through
// every layout, page and patch it can show, and its widgets tell the sizes they paint with. The
// skin baker and the skin key both read the result, so the key changes exactly when the sizes do.
// Skin loader's worker thread, on an editor that belongs to it alone.
#pragma once

#include "widgets/sprite_needs.h"

namespace velmorant::ui {

class Editor;

// Adds to `needs` every sprite size of six views: the modern signal page, the classic oscillator
// page and the classic signal page, first with the editor's own patch, then with the showroom
// patch. The window size is the caller's. Leaves the editor modern, on the signal page, holding
// the showroom patch; the static scenes met on the way are dropped.
void collect_needs(Editor& editor, SpriteNeeds& needs);

} // namespace velmorant::ui
