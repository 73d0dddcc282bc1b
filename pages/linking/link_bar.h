// The bar shown in link mode (stand-in until link editing is built): the source being linked and
// the action that leaves link mode.
#pragma once

#include <functional>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class LinkBar : public Component {
public:
    struct Actions {
        std::function<void()> stop; // leaves link mode (deferred by the editor)
    };

    LinkBar(EditorModel& model, int source, Actions actions);

    void on_layout() override {}

    EditorModel& model;
    int source;
    Actions actions;
};

} // namespace velmorant::ui
