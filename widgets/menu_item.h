// One row of a menu or one button of a message box: a plain value (copying copies the sub-menu's
// rows) handed to EditorModel::open_menu or to the box builders, from which the popup is built.
#pragma once

#include "widgets/geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

struct MenuItem {
    std::string label;
    // A line drawing, points 0..1 (y downward), drawn as one open polyline in 22 × 12 before the label.
    std::vector<Point> icon;
    bool current = false;     // the current choice: the row is tinted and shows a dot at its right end
    bool separator = false;   // a hairline and 9 more pixels above the row
    bool destructive = false; // the tertiary colour, for deleting and removing
    int indent = 0;           // the label starts 32 pixels further right per level
    bool keep_open = false;   // choosing the row leaves the menu open
    // Runs when the row is chosen, inside the press or release that chose it; a row without one only
    // closes the menu.
    std::function<void()> action;
    std::vector<MenuItem> children; // the rows of the sub-menu
    bool submenu = false;           // choosing the row opens (or closes) a sub-menu of `children`
};

} // namespace velmorant::ui
