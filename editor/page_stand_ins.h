// Stand-ins for the page builder, the settings drawer and the rack column until they are built:
// the page holds the empty regions of the window frame, the drawer only keeps its links and its open state,
// and the rack column has no cards to move.
#pragma once

#include <map>
#include <utility>

#include "editor/drawer_links.h"
#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

// Fills the page root with the page's panels.
void build_page(Component& root, EditorModel& model, Page page, Size window);

class SettingsDrawer : public Component {
public:
    explicit SettingsDrawer(DrawerLinks given) : links(std::move(given)) { id = "drawer"; }

    void set_open(bool open, double now) {
        heading_open = open;
        changed_at = now;
    }
    void reset_closed() { heading_open = false; }

    DrawerLinks links;
    bool heading_open = false;
    double changed_at = -1.0;
};

class RackColumn : public Component {
public:
    std::map<int, Rect> card_positions() const { return {}; }
    void animate_move_from(std::map<int, Rect> const&, double) {}
};

} // namespace velmorant::ui
