// The dimming over a bypassed module's card body: the card's last child, so it lies over every
// control. It takes no input. Editor thread only.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Shade : public Component {
public:
    Shade(EditorModel& model, int module_id);

    // The module is in the rack and switched off; a module that is gone is not dimmed.
    bool bypassed() const;

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
