// Stand-in for the classic layout's signal page until it is built: only its master pitch card.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

void signal_page(Component& root, EditorModel& model, Rect content);

} // namespace velmorant::ui
