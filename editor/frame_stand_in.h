// Stands in for the editor's frame composition until it exists: clears the window to the theme's
// background and paints the page tree over it, always in full, whatever `static_unchanged` says.
// Editor thread.
#pragma once

#include "editor/editor.h"
#include "render/renderer.h"
#include "render/skin.h"

namespace velmorant::ui {

void draw_frame_stand_in(Editor& editor, Renderer& renderer, Skin const& skin, bool static_unchanged);

} // namespace velmorant::ui
