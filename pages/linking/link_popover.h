// The popover that edits one link (stand-in until link editing is built): its choice, target and
// outcome, and the appear amount frame composition reads.
#pragma once

#include "editor/editor_model.h"
#include "pages/linking/link_choice.h"
#include "widgets/component.h"

namespace velmorant::ui {

class LinkPopover : public Component {
public:
    enum class Outcome : std::uint8_t { open, done, cancel, remove };

    LinkPopover(EditorModel& model, int source, LinkChoice choice, int target, double x, double y,
                Size window, double now);

    // Commits what the popover shows; the stand-in has nothing to commit.
    void commit() { outcome = Outcome::done; }
    // Abandons the edit; the editor then removes the popover and stays in link mode.
    void cancel() override {
        hovered = false;
        outcome = Outcome::cancel;
    }

    EditorModel& model;
    int source;
    LinkChoice choice;
    int target;
    Outcome outcome = Outcome::open;
    double appear = 0.0; // its children are drawn once it passes 0.35
};

} // namespace velmorant::ui
