#include "pages/point_editors/shaper_editor.h"

namespace velmorant::ui {

ShaperEditor::ShaperEditor(EditorModel& editor_model, int id_of_module)
    : model(editor_model), module_id(id_of_module) {}

} // namespace velmorant::ui
