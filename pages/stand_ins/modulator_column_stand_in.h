// Stand-in for the modulator column until it is built: its place in the layout.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class ModulatorColumn : public Component {
public:
    explicit ModulatorColumn(EditorModel& editor) : model(editor) { id = "scroll.mods"; }

    EditorModel& model;
};

} // namespace velmorant::ui
