// The waveshaper curve editor of one WAVESHAPER module (stand-in until the point editors are
// built): it knows its module and draws nothing yet.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class ShaperEditor : public Component {
public:
    ShaperEditor(EditorModel& model, int module_id);

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
