// Stand-in for the split handle between the columns until it is built: any primary press on it
// starts a drag, and every drag hands the pointer's x to its creator's function.
#pragma once

#include <functional>

#include "widgets/component.h"

namespace velmorant::ui {

class ColumnSplit : public Component {
public:
    bool interactive() const override { return true; }
    bool press(MouseEvent const& event) override { return event.button == MouseButton::primary; }
    void drag(MouseEvent const& event) override {
        if (on_drag) on_drag(event.x);
    }

    std::function<void(double x)> on_drag;
};

} // namespace velmorant::ui
