#include "pages/linking/link_popover.h"

#include <utility>

namespace velmorant::ui {

LinkPopover::LinkPopover(EditorModel& editor_model, int linked_source, LinkChoice link_choice,
                         int link_target, double x, double y, Size, double)
    : model(editor_model), source(linked_source), choice(std::move(link_choice)), target(link_target) {
    id = "link.popover";
    rect = {x, y, 0.0, 0.0};
}

} // namespace velmorant::ui
