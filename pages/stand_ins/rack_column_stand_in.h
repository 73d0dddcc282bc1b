// Stand-in for the rack column until it is built: the column's place in the layout, with no cards
// to keep or move.
#pragma once

#include <map>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class RackColumn : public Component {
public:
    explicit RackColumn(EditorModel& editor) : model(editor) { id = "scroll.rack"; }

    std::map<int, Rect> card_positions() const { return {}; }
    void animate_move_from(std::map<int, Rect> const&, double) {}

    EditorModel& model;
};

} // namespace velmorant::ui
