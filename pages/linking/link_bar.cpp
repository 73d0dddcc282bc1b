#include "pages/linking/link_bar.h"

#include <utility>

namespace velmorant::ui {

LinkBar::LinkBar(EditorModel& editor_model, int linked_source, Actions bar_actions)
    : model(editor_model), source(linked_source), actions(std::move(bar_actions)) {
    id = "linkbar";
}

} // namespace velmorant::ui
