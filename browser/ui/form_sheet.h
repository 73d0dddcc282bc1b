// The modal sheet the browser asks the user through: it dims the whole page, takes every press and
// wheel turn its widgets do not, and draws the card its rows sit on. It holds no state: the page
// builds a fresh one from the model on every rebuild while a form is open or closing.
#pragma once

#include "widgets/component.h"

#include <functional>

namespace velmorant::ui {

class FormSheet : public Modal {
public:
    Rect card; // the visible sheet; the component's own Rect is the whole page

    ~FormSheet() override;

    // The dimming over the page, the glow, the card with its outline and the accent bar.
    void paint(const Painter& painter) override;
};

// One horizontal band of a sheet: its height, the space below it, and what adds its widgets to the
// sheet once the band's Rect is known.
struct FormRow {
    double height = 0.0;
    double gap = 0.0;
    std::function<void(Rect)> build;
};

} // namespace velmorant::ui
