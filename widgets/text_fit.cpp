/*
 * Shrinks a style in place, measuring the text again after each half-point step.
 */
#include "widgets/text_fit.h"

namespace velmorant::ui {

void fit_text(Renderer& renderer, const char* text, TextStyle& style, double width, double smallest_size) {
    while (style.size > smallest_size && renderer.text_width(text, style) > width) style.size -= 0.5;
}

} // namespace velmorant::ui
