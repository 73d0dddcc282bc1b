// Stand-in until the pitch baker's dialog is built: an empty tool dialog found by its id, which
// the baker's button of the tools dialog and the keys' EDIT open.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class ToolDialog : public Modal {
public:
    ToolDialog(EditorModel& model, Size window, const char* dialog_id);
    EditorModel& model;
};

} // namespace velmorant::ui
