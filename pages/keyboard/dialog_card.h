// The card the keyboard's tool dialogs sit on: a rounded panel a shade off the theme's, with a faint
// edge, optionally lifted off the page by a soft drop shadow.
#pragma once

#include "widgets/geometry.h"

namespace velmorant::ui {

struct Painter;

enum class CardShadow { none, drop };

void paint_dialog_card(Painter const& painter, Rect const& panel, CardShadow shadow);

} // namespace velmorant::ui
