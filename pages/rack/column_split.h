// The grip between the modulator column and the rack column. It only reports where the pointer is
// while it is held; its creator decides what that does (the page builder moves the columns).
// Editor thread only.
#pragma once

#include <functional>

#include "widgets/component.h"

namespace velmorant::ui {

class ColumnSplit : public Component {
public:
    bool interactive() const override { return true; }
    // The 5 × 44 grip at the centre of the rect; the rest lets the pointer through.
    bool hit(double x, double y) const override;
    // Primary button only.
    bool press(MouseEvent const& event) override;
    void drag(MouseEvent const& event) override;
    void release(MouseEvent const&) override { held = false; }
    void cancel() override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    std::function<void(double x)> on_drag; // the pointer's x, window units
    bool held = false;
};

} // namespace velmorant::ui
