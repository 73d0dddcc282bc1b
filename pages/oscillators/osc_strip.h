// The horizontally scrolling row of oscillator panels, one per entry of the patch's oscillator
// order, with an overview of the panels in its top band that doubles as its scroll bar. Full size
// on the oscillator page, compact inside the signal page's oscillator block. Editor thread.
#pragma once

#include <vector>

#include "editor/editor_model.h"
#include "widgets/scroll_view.h"

namespace velmorant::ui {

class OscPanel;

class OscStrip : public ScrollView {
public:
    OscStrip(EditorModel& editor, bool compact);
    ~OscStrip() override;

    // One to three panels fill the width with 12-unit gaps.
    static double card_width(double width);

    double content_length() const override;
    void place_content(Rect const& content) override;
    double bar_space() const override { return 41.0; }
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    // The bottom centres of the panels in view, clamped into the visible part of each.
    std::vector<Point> visible_outputs() const;
    // Every panel's bottom centre, a panel scrolled out reporting the nearer end of the strip.
    std::vector<Point> bus_outputs() const;

    std::vector<OscPanel*> panels; // display order; owned as children
};

} // namespace velmorant::ui
