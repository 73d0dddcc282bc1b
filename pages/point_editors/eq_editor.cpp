#include "pages/point_editors/eq_editor.h"

namespace velmorant::ui {

EqEditor::EqEditor(EditorModel& editor_model, int id_of_module)
    : model(editor_model), module_id(id_of_module) {}

} // namespace velmorant::ui
