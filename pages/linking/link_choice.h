// What the link popover edits (stand-in until link editing is built): a title, the target ids, one
// flag per id, and a note.
#pragma once

#include <string>
#include <vector>

namespace velmorant::ui {

struct LinkChoice {
    std::string title;
    std::vector<int> targets;
    std::vector<bool> flags;
    std::string note;
};

} // namespace velmorant::ui
