// The on-screen keyboard (stand-in until the keyboard is built): a component with the id "piano"
// that the page builder places; a press plays middle C through the editor model.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Piano : public Component {
public:
    explicit Piano(EditorModel& model);

    bool interactive() const override { return true; }
    bool press(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;

private:
    EditorModel& model_;
    int held_ = -1;
};

} // namespace velmorant::ui
