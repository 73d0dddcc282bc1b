/*
 * Draws a return line as three straight segments, jutting 6 units right before it drops and runs
 * back.
 */
#include "pages/rack/row_return.h"

#include "widgets/painter.h"

namespace velmorant::ui {

void RowReturn::paint(Painter const& painter) {
    Point const points[4] = {from, {from.x + 6.0, from.y}, {from.x + 6.0, to.y}, to};
    Color line = painter.theme.text;
    line.a = 0.3;
    painter.renderer.polyline(points, 4, line, 1.5);
}

} // namespace velmorant::ui
