// Stand-ins for the graphs inside module cards until they are built: the distortion plot, the tail
// gate's scope and the chord resonator's plot hold their module and mark their place with an empty
// well; the EQ card's multi-peak panel holds its module and EQ editor and draws nothing.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class EqEditor;

// An empty well where a graph will be drawn.
class GraphPlaceStandIn : public Component {
public:
    GraphPlaceStandIn(EditorModel& editor, int module) : model(editor), module_id(module) {}

    void scene(StaticScene& scene) const override;
    void sprite_needs(SpriteNeeds& needs) const override;

    EditorModel& model;
    int module_id;
};

class DistortionPlot : public GraphPlaceStandIn {
public:
    using GraphPlaceStandIn::GraphPlaceStandIn;
};

class GateScope : public GraphPlaceStandIn {
public:
    using GraphPlaceStandIn::GraphPlaceStandIn;
};

class ChordPlot : public GraphPlaceStandIn {
public:
    using GraphPlaceStandIn::GraphPlaceStandIn;
};

class MultiPeakPanel : public Component {
public:
    MultiPeakPanel(EditorModel& editor, EqEditor& eq, int module)
        : model(editor), eq_editor(&eq), module_id(module) {}

    EditorModel& model;
    EqEditor* eq_editor;
    int module_id;
};

} // namespace velmorant::ui
