// What one click on a link destination offers the link popover: the destination's name, the target
// ids it stands for (one, or the gain, frequency and Q of an EQ band), whether each may be chosen,
// and a remark such as "this oscillator is off".
#pragma once

#include <string>
#include <vector>

namespace velmorant::ui {

struct LinkChoice {
    std::string title;
    std::vector<int> targets;
    std::vector<bool> enabled; // one per id; an id past its end counts as enabled
    std::string note;
};

} // namespace velmorant::ui
