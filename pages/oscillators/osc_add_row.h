// The add-oscillator button above the signal page's rack column, with the oscillator count. The
// compact rack in the column has no button of its own, so this one stands in while the oscillator
// block is in view and fades out as the block scrolls away. Editor thread.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class AddOscillatorButton;
class RackColumn;

class OscAddRow : public Component {
public:
    OscAddRow(EditorModel& editor, RackColumn const& rack);
    ~OscAddRow() override;

    void on_layout() override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    void live_hash(Hash& h) const override;
    void live_rects(std::vector<Rect>& out) const override { out.push_back(rect); }
    // Eases `shown` toward the column's block visibility at a rate of 14 per second.
    void tick(double now) override;

    EditorModel& model;
    RackColumn const& column;
    AddOscillatorButton* button = nullptr;
    double shown = 1.0;
    double last_tick = -1.0;
};

} // namespace velmorant::ui
