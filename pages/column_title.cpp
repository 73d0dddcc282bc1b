/*
 * Draws the caption in the theme's dim text colour, ending 4 units inside the right edge of the
 * rect with its baseline 12 below the top.
 */
#include "pages/column_title.h"

#include <utility>

#include "widgets/painter.h"

namespace velmorant::ui {

ColumnTitle::ColumnTitle(std::string text) : caption(std::move(text)) {}

ColumnTitle::~ColumnTitle() = default;

void ColumnTitle::paint(Painter const& painter) {
    TextStyle style;
    style.size = 10.0;
    style.weight = 1;
    style.align = 2;
    style.color = painter.theme.text_dim;
    painter.renderer.text(rect.x + rect.w - 4.0, rect.y + 12.0, caption.c_str(), style);
}

} // namespace velmorant::ui
