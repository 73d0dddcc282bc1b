// Stand-in for adopting the engine's patch until preset handling is built: the editor keeps its
// own patch.
#include "editor/editor.h"

namespace velmorant::ui {

void Editor::sync_preset() {}

} // namespace velmorant::ui
