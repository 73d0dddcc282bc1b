#include "pages/point_editors/envelope_editor.h"

namespace velmorant::ui {

EnvelopeEditor::EnvelopeEditor(EditorModel& editor_model, int index) : model(editor_model), envelope(index) {}

bool EnvelopeEditor::legacy() const {
    return envelope >= 0 && envelope <= 2 && model.preset().oscillators[envelope].adsr_mode != 0;
}

} // namespace velmorant::ui
