/*
 * The functions share only the card's id, so add_pitch_card must run first; without a card, layout
 * does nothing.
 */
#include "pages/stand_ins/pitch_card_stand_in.h"

namespace velmorant::ui {

void add_pitch_card(Component& root, EditorModel&) {
    root.add<Component>().id = "master.pitch.card";
}

void layout_pitch_card(Component& root, Rect content) {
    Component* const card = root.find("master.pitch.card");
    if (!card) return;
    card->rect = {content.x + content.w - 310.0, content.y + content.h + 9.0, 310.0, 78.0};
    card->on_layout();
}

} // namespace velmorant::ui
