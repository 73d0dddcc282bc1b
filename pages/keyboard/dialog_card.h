// What the keyboard's tool dialogs and assignment sheets are built from: the card they sit on (a
// rounded panel a shade off the theme's, with a faint edge, optionally lifted off the page by a soft
// drop shadow), the CANCEL/OKAY pair that ends a tool, and their lines of text.
#pragma once

#include <cstdint>
#include <string>

#include "render/color.h"
#include "widgets/geometry.h"

namespace velmorant::ui {

class Component;
class Editor;
struct Painter;

enum class CardShadow { none, drop };

void paint_dialog_card(Painter const& painter, Rect const& panel, CardShadow shadow);

// The CANCEL and OKAY buttons at the bottom right of a tool dialog's card, their tops at `top`, with
// ids `<prefix>.cancel` and `<prefix>.okay`: both close the tool, OKAY keeping what it set.
void add_tool_dialog_buttons(Component& dialog, Editor& editor, Rect const& panel, double top,
                             std::string const& id_prefix);

// One line of text with its baseline at y; `weight` 0 normal, 1 bold; `align` 0 left, 1 centre,
// 2 right of x.
void tool_text(Painter const& painter, double x, double baseline, std::string const& line, double size,
               std::uint8_t weight, std::uint8_t align, Color const& colour);

} // namespace velmorant::ui
