// Captions kept inside the shape that holds them: text that would run onto a rim or an outline
// steps down in half points instead of being cut. Editor thread only.
#pragma once

#include "render/renderer.h"

namespace velmorant::ui {

// Lowers `style.size` in half points, to `smallest_size` at the least, until `text` is no wider
// than `width`; a style that already fits keeps its size.
void fit_text(Renderer& renderer, const char* text, TextStyle& style, double width, double smallest_size);

} // namespace velmorant::ui
