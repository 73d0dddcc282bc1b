#include "pages/linking/link_inspector.h"

#include <utility>

namespace velmorant::ui {

LinkInspector::LinkInspector(EditorModel& editor_model, std::string inspector_title, std::vector<int> ids,
                             int inspected, double x, double y)
    : model(editor_model), title(std::move(inspector_title)), targets(std::move(ids)), source(inspected) {
    id = "link.inspector";
    rect = {x, y, 0.0, 0.0};
}

bool LinkInspector::cancel_edit() {
    bool const was_open = editing >= 0;
    editing = -1;
    return was_open;
}

} // namespace velmorant::ui
