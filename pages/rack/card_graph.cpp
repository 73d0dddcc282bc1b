/*
 * Looks a graph's module up by id, fills the well behind it only if it was found, and builds the
 * weight-1 text style used for captions.
 */
#include "pages/rack/card_graph.h"

#include "pages/rack/module_of.h"

namespace velmorant::ui {

ModuleData const* open_card_graph(Painter const& painter, EditorModel const& model, int module_id,
                                  Rect const& well) {
    ModuleData const* const module = module_of(model, module_id);
    if (module) painter.renderer.fill(well, 4.0, painter.theme.well);
    return module;
}

TextStyle bold_text(double size, Color const& colour, std::uint8_t align) {
    TextStyle style;
    style.size = size;
    style.weight = 1;
    style.color = colour;
    style.align = align;
    return style;
}

} // namespace velmorant::ui
