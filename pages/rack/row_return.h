// The line from the end of one row of module cards back to the connector under it: out of the row's
// last card, down its right side and left to the connector's button. Placed by the rack column;
// not interactive.
#pragma once

#include "widgets/component.h"

namespace velmorant::ui {

class RowReturn : public Component {
public:
    void paint(Painter const& painter) override;

    Point from; // the right edge of the row's last card, at its vertical centre
    Point to;   // the right edge of the button of the connector below, at its centre
};

} // namespace velmorant::ui
