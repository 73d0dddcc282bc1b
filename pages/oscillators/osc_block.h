// The head card of the signal page's rack column: the compact oscillator rack and the bus that
// joins every oscillator's output into the column's signal line. Editor thread.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class OscRack;

class OscBlock : public Component {
public:
    explicit OscBlock(EditorModel& editor);
    ~OscBlock() override;

    // The same for every width: the column lays its chain out under it.
    static double height_for(double) { return 425.0; }

    void on_layout() override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    EditorModel& model;
    OscRack* rack = nullptr; // built compact
};

} // namespace velmorant::ui
