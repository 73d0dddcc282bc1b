/*
 * Builds and paints the small card for one key's assignment. The provider chosen at construction
 * supplies the EDIT button then and the text at each paint, while the card itself adds REMOVE, the
 * shadow and the frame. Both buttons act through the editor model, which has to outlive the card.
 */
#include "pages/keyboard/special_assignment_popup.h"

#include <memory>

#include "editor/editor_model.h"
#include "render/theme.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr int kShadowLayers = 10;

} // namespace

SpecialAssignmentPopup::SpecialAssignmentPopup(EditorModel& editor_model, SpecialAssignment const& shown,
                                               Rect at)
    : model(editor_model), assignment(shown), provider(&special_assignment_provider(shown.kind)) {
    id = kSpecialPopupId;
    rect = {at.x, at.y, kSpecialPopupWidth, kSpecialPopupHeight};

    // The same area that `paint` hands to the provider: 12 in from the left, 8 down, 236 by 100.
    // EDIT sits 62 below its top, which is 70 below the card's and so level with REMOVE. Change
    // the two together.
    Component& details = add<Component>();
    details.rect = {at.x + 12.0, at.y + 8.0, 236.0, 100.0};
    details.on_layout();
    provider->add_controls(details, details.rect, assignment, model);

    // The callback captures a copy of the assignment and the model's pointer instead of `this`, so
    // it does not depend on the popup's fields.
    SpecialAssignment const removed = assignment;
    EditorModel* const m = &model;
    Button& remove = add<Button>("REMOVE", [m, removed] { m->remove_special_assignment(removed); });
    remove.id = "special.assignment.remove";
    remove.rect = {at.x + 168.0, at.y + 70.0, 80.0, 28.0};
    remove.on_layout();
}

void SpecialAssignmentPopup::paint(Painter const& painter) {
    Theme const& t = painter.theme;
    Renderer& out = painter.renderer;
    Rect const& r = rect;
    Color const shade{0.0, 0.0, 0.0, t.light ? 0.022 : 0.04};
    // Draws from the widest layer inwards. Layer 10 reaches 10 beyond each side, layer 1 just 1,
    // all shifted down by 5; the faint fills overlap, so the shadow darkens towards the card.
    for (int e = kShadowLayers; e >= 1; --e)
        out.fill({r.x - e, r.y - e + 5.0, r.w + 2.0 * e, r.h + 2.0 * e}, e + 10.0, shade);
    out.fill(r, 10.0, mix(t.panel, t.text, 0.06));
    Color outline = t.text;
    outline.a = 0.25;
    out.stroke(r, 10.0, outline, 1.0);
    provider->paint_details(painter, {r.x + 12.0, r.y + 8.0, r.w - 24.0, 100.0}, assignment, model.preset());
}

// The kind goes in beside the key because the same key can carry either tool.
void SpecialAssignmentPopup::hash(Hash& h) const {
    h.i32(assignment.key);
    h.i32(static_cast<std::int32_t>(assignment.kind));
}

} // namespace velmorant::ui
