// The card over a hovered key that carries a tool: the tool's title and description from its
// provider, EDIT (the provider's) to open the tool for the key, and REMOVE to take the assignment
// out of the patch. Always 260 by 110; the editor places it above the key. Editor thread.
#pragma once

#include "pages/keyboard/special_assignment.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr char const* kSpecialPopupId = "special.assignment.popup";
inline constexpr double kSpecialPopupWidth = 260.0;
inline constexpr double kSpecialPopupHeight = 110.0;

class SpecialAssignmentPopup : public Component {
public:
    // Only the top-left corner of `area` counts: the card is always 260 by 110.
    SpecialAssignmentPopup(EditorModel& model, SpecialAssignment const& assignment, Rect area);

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    bool press(MouseEvent const&) override { return true; }

    EditorModel& model;
    SpecialAssignment assignment;
    SpecialAssignmentProvider const* provider; // shared, not owned
};

} // namespace velmorant::ui
