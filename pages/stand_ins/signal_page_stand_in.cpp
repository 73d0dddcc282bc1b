/*
 * Adds the pitch card first, then lays it out in the content rect.
 */
#include "pages/stand_ins/signal_page_stand_in.h"

#include "pages/pitch_card.h"

namespace velmorant::ui {

void signal_page(Component& root, EditorModel& model, Rect content) {
    add_pitch_card(root, model);
    layout_pitch_card(root, content);
}

} // namespace velmorant::ui
