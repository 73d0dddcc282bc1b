// The button at the left of the bottom row that opens the performance tools ("VELM" over "TOOLS").
#pragma once

#include "editor/editor_model.h"
#include "widgets/button.h"

namespace velmorant::ui {

class ToolsButton : public Button {
public:
    explicit ToolsButton(EditorModel& model);

    void paint(Painter const& painter) override;
};

} // namespace velmorant::ui
