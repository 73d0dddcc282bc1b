/*
 * Clears first, then hands one painter down the tree from the root; without a root the frame stays
 * plain background.
 */
#include "editor/frame_stand_in.h"

#include "widgets/painter.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

void draw_frame_stand_in(Editor& editor, Renderer& renderer, Skin const& skin, bool) {
    renderer.clear(skin.theme.background);
    Painter const painter(renderer, skin, true);
    if (Component* root = editor.root()) paint_subtree(*root, painter);
}

} // namespace velmorant::ui
