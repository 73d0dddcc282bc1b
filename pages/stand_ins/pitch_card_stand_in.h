// Stand-in for the master pitch card until it is built: the card's place beside the keyboard,
// 9 units below the content rectangle and flush with its right edge.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

void add_pitch_card(Component& root, EditorModel& model);
void layout_pitch_card(Component& root, Rect content);

} // namespace velmorant::ui
