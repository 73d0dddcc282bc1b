// Stand-in for the oscillator block at the head of the rack column until it is built: its id and
// its height, so the column lays its chain out under it.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class OscBlock : public Component {
public:
    explicit OscBlock(EditorModel& editor) : model(editor) { id = "oscillators"; }

    static double height_for(double) { return 425.0; }

    EditorModel& model;
};

} // namespace velmorant::ui
