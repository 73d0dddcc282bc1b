// One entry of the editor's menus: a label, what choosing it does and, for a submenu, its entries.
// An entry without an action only closes the menu (a notice such as "The rack is full").
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

struct MenuItem {
    std::string label;
    std::function<void()> action;
    std::vector<MenuItem> items; // choosing the entry opens these as a nested menu
    bool current = false;        // drawn highlighted: the setting in effect
    bool separator = false;      // a line above the entry
    bool destructive = false;    // highlighted in the tertiary accent
};

} // namespace velmorant::ui
