/*
 * Turns a press on a small centred handle into a stream of pointer x values handed to on_drag,
 * starting with the press itself and lasting until release or cancel clears held.
 */
#include "pages/rack/column_split.h"

#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr double kGripW = 5.0;
constexpr double kGripH = 44.0;

Rect grip(Rect const& r) {
    return {r.x + r.w / 2.0 - kGripW / 2.0, r.y + r.h / 2.0 - kGripH / 2.0, kGripW, kGripH};
}

} // namespace

bool ColumnSplit::hit(double x, double y) const {
    return grip(rect).contains(x, y);
}

bool ColumnSplit::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
    held = true;
    // Reporting on the press gives the owner a position even when no move follows; an unset
    // on_drag is skipped.
    if (on_drag) on_drag(event.x);
    return true;
}

void ColumnSplit::drag(MouseEvent const& event) {
    if (held && on_drag) on_drag(event.x);
}

void ColumnSplit::cancel() {
    hovered = false;
    held = false;
}

void ColumnSplit::paint(Painter const& painter) {
    Color colour = painter.theme.primary;
    if (!held && !hovered) {
        colour = painter.theme.text;
        colour.a = 0.3;
    }
    painter.renderer.fill(grip(rect), kGripW / 2.0, colour);
}

void ColumnSplit::hash(Hash& h) const {
    h.flag(held);
    h.flag(hovered);
}

} // namespace velmorant::ui
