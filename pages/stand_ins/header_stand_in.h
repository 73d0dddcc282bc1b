// Stand-in for the header until it is built: an empty bar across the top of the window.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Header : public Component {
public:
    explicit Header(EditorModel& editor) : model(editor) { id = "header"; }

    EditorModel& model;
};

} // namespace velmorant::ui
