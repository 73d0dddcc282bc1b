// Stand-in for the add-oscillator row above the rack column until it is built: its place in the
// layout.
#pragma once

#include "editor/editor_model.h"
#include "pages/rack/rack_column.h"
#include "widgets/component.h"

namespace velmorant::ui {

class OscAddRow : public Component {
public:
    OscAddRow(EditorModel& editor, RackColumn const& rack) : model(editor), column(rack) {
        id = "oscillators.add";
    }

    EditorModel& model;
    RackColumn const& column;
};

} // namespace velmorant::ui
