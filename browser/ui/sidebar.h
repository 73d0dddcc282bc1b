// The rows of the browser's left column: the community feeds and the folders of the local tree.
// A row draws a snapshot of the model taken when the page was built; a press only calls the model.
#pragma once

#include "widgets/component.h"

#include <functional>
#include <string>

namespace velmorant::ui {

class SideRow : public Component {
public:
    std::string label;
    std::string icon; // a paint_icon name
    int depth = 0;    // indentation level, 13 px each
    int count = -1;   // shown at the right end; -1 shows none
    bool selected = false;
    bool focused = false; // the selected row carries the sidebar's keyboard focus
    std::function<void()> action;
    std::function<void()> toggle; // empty: the row has no chevron
    bool expanded = false;

    ~SideRow() override;

    void paint(const Painter& painter) override;
    // Label, selected, focused, expanded, count and hover; icon, depth and actions never change.
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Primary presses only. With a chevron, a press on it or left of it, or any press on a row that
    // is already selected, expands or collapses; any other press opens the row.
    bool press(const MouseEvent& event) override;
};

} // namespace velmorant::ui
