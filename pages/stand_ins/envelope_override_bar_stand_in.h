// Stand-in for the envelope override bar until it is built: its place in the layout.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class EnvelopeOverrideBar : public Component {
public:
    explicit EnvelopeOverrideBar(EditorModel& editor) : model(editor) {}

    EditorModel& model;
};

} // namespace velmorant::ui
