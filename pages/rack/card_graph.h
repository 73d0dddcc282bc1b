// What the graphs inside module cards paint alike: the well they draw in and their bold captions.
// Editor thread only.
#pragma once

#include <cstdint>

#include "editor/editor_model.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

namespace velmorant::ui {

// The graph's module, after its well is filled into `well`; null, with nothing painted, once the
// rack no longer holds the module.
ModuleData const* open_card_graph(Painter const& painter, EditorModel const& model, int module_id,
                                  Rect const& well);

// Bold text of the size and colour; `align` as in TextStyle (0 left, 1 centre, 2 right).
TextStyle bold_text(double size, Color const& colour, std::uint8_t align = 0);

} // namespace velmorant::ui
