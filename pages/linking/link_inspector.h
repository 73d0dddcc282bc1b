// A link inspector (stand-in until link editing is built): the links of a macro or of a control,
// pinned or not, with the index of the value being typed.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class LinkInspector : public Component {
public:
    LinkInspector(EditorModel& model, std::string title, std::vector<int> targets, int source, double x,
                  double y);

    // Keyboard input; true when taken. The stand-in takes none.
    bool key(KeyEvent const&) { return false; }
    // Drops an open text entry of its value field; true when one was open.
    bool cancel_edit();

    EditorModel& model;
    std::string title;
    std::vector<int> targets;
    int source = -1; // the macro inspected, -1 for a control's links
    bool pinned = false;
    int editing = -1;    // the value being typed, -1 none
    bool closed = false; // set by the inspector itself; the editor removes it at its next tick
};

} // namespace velmorant::ui
