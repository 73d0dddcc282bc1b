/*
 * Draws a two-line caption itself, so the base button gets an empty one; its action holds the
 * model by reference, so the model must outlive the button.
 */
#include "pages/tools_button.h"

namespace velmorant::ui {

ToolsButton::ToolsButton(EditorModel& model) : Button({}, [&model] { model.open_velm_tools(); }) {
    id = "velm.tools";
}

void ToolsButton::paint(Painter const& painter) {
    painter.button_body(rect, state(), accent, 1.0);
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.align = 1;
    style.color = painter.theme.text;
    double const cx = rect.x + rect.w / 2.0;
    double const cy = rect.y + rect.h / 2.0;
    // The lines sit 16 units apart.
    painter.renderer.text(cx, cy - 2.0, "VELM", style);
    painter.renderer.text(cx, cy + 14.0, "TOOLS", style);
}

} // namespace velmorant::ui
