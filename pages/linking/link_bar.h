// The floating bar of link mode: it names the source waiting for a destination, says what to do
// next, shows a chip per existing link of the source (at most four), offers MORE (destinations in
// folded module cards) and CANCEL, and has a grip to drag it about. It never changes the patch: its
// callbacks are the editor's. Editor thread only.
#pragma once

#include <array>
#include <functional>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

class LinkBar : public Component {
public:
    // The editor's link mode binds these. A callback left unset is skipped (the editor's throw-away
    // bar, made only to collect sprite sizes, has none).
    struct Actions {
        std::function<void(int target, double x, double y)> choose; // a chip: edit that link here
        std::function<void(double x, double y)> more;               // MORE: the folded-module menu
        std::function<void()> stop;                                 // CANCEL: leave link mode
        std::function<void(double x, double y)> moved;              // the grip: new top-left corner
    };

    LinkBar(EditorModel& model, int source, Actions actions);

    void on_layout() override;
    void paint(Painter const& painter) override;
    // Source, both page flags, the link count, the position and the grip drag; not the width, the
    // chip texts or the colours.
    void hash(Hash& h) const override;
    // Shows the chips of the links the patch holds now, and MORE when it has something to offer.
    void tick(double now) override;
    bool interactive() const override { return true; }
    // Takes every press; a left press on the grip starts a drag.
    bool press(MouseEvent const& event) override;
    void drag(MouseEvent const& event) override;
    void release(MouseEvent const&) override { drag_active = false; }
    void cancel() override;
    bool dragging() const override { return drag_active; }

    EditorModel& model;
    int source; // 0..18
    Actions actions;
    bool targets_visible = true; // the current page shows some link destination
    bool more_available = false; // folded module cards hold destinations
    bool drag_active = false;
    Point grab;                        // the pointer's offset from the top-left corner at the grip press
    std::array<Button*, 4> chips = {}; // owned by `children`
    Button* more_button = nullptr;
    Button* cancel_button = nullptr;

private:
    int link_count() const;
};

} // namespace velmorant::ui
