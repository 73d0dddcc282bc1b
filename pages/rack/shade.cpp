/*
 * Veils a card while its module is bypassed, looking the module up again on each paint and hash.
 */
#include "pages/rack/shade.h"

#include "model/rack_edit.h"
#include "widgets/painter.h"

namespace velmorant::ui {

Shade::Shade(EditorModel& editor, int module) : model(editor), module_id(module) {}

bool Shade::bypassed() const {
    Rack const& rack = model.preset().rack;
    int const at = find_module(rack, module_id);
    return at >= 0 && rack.modules[static_cast<std::size_t>(at)].enabled == 0;
}

void Shade::paint(Painter const& painter) {
    if (!bypassed()) return;
    Color veil = painter.theme.background;
    veil.a = 0.45;
    painter.renderer.fill(rect, 15.0, veil);
}

// Only the bypass state is hashed, so switching the module on or off changes the hash.
void Shade::hash(Hash& h) const {
    h.byte(bypassed());
}

} // namespace velmorant::ui
