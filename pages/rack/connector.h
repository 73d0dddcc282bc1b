// The links of the rack column's signal chain: a connector stands before every module card and
// before the output card, draws the signal line and carries the plus button whose "ADD A MODULE"
// menu inserts a module at its position. Editor thread only.
#pragma once

#include <vector>

#include "editor/editor_model.h"
#include "widgets/button.h"

namespace velmorant::ui {

class Connector;

// The plus button of a connector: a plain button with a plus drawn over its body.
class ConnectorButton : public Button {
public:
    explicit ConnectorButton(Connector& owner);

    void paint(Painter const& painter) override;
};

class Connector : public Component {
public:
    Connector(EditorModel& model, int position);
    ~Connector() override;

    void on_layout() override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    // The add-module menu with its top-left corner at (x, y), window units.
    void open_menu(double x, double y);

    EditorModel& model;
    int position;                 // the rack index a module is inserted at (0 .. module count)
    bool inline_row = false;      // between two cards of one row, set by the column's layout
    bool line_from_above = false; // a return line arrives here, so no line comes down from above
    ConnectorButton* button = nullptr;
};

// The entries of the add-module menu for the current rack, in menu order: every offered type still
// below its per-rack count, or the single notice "The rack is full".
std::vector<MenuItem> add_module_entries(EditorModel& model, int position);

// Inserts a fresh module of the type at the rack position, with an id one above the rack's largest.
void connector_insert_module(EditorModel& model, int position, ModuleType type, int side);

} // namespace velmorant::ui
