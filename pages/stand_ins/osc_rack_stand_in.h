// Stand-in for the oscillator rack until it is built: its place on the oscillator page.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class OscRack : public Component {
public:
    OscRack(EditorModel& editor, bool compact_rack) : model(editor), compact(compact_rack) {
        id = "oscillators.rack";
    }

    EditorModel& model;
    bool compact;
};

} // namespace velmorant::ui
