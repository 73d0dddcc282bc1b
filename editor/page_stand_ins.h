// Stand-in for the settings drawer until it is built: it only keeps its links and its open state.
// The page builder and the rack column the editor reaches into come with it.
#pragma once

#include <utility>

#include "editor/drawer_links.h"
#include "pages/page_builder.h"
#include "pages/rack/rack_column.h"
#include "widgets/component.h"

namespace velmorant::ui {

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

} // namespace velmorant::ui
