// A place where link mode can attach a modulation: the widgets that offer one fill these records and
// carry them through without reading them.
#pragma once

#include <string>
#include <vector>

namespace velmorant::ui {

struct LinkTarget {
    double x = 0.0; // centre, logical pixels
    double y = 0.0;
    double radius = 0.0;
    std::string label;
    std::vector<int> targets; // modulation target ids
    std::vector<bool> flags;  // one per id
    std::string note;         // shown with the target
    bool active = true;       // only active targets are picked under the pointer
};

} // namespace velmorant::ui
