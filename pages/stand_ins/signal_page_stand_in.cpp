#include "pages/stand_ins/signal_page_stand_in.h"

#include "pages/stand_ins/pitch_card_stand_in.h"

namespace velmorant::ui {

void signal_page(Component& root, EditorModel& model, Rect content) {
    add_pitch_card(root, model);
    layout_pitch_card(root, content);
}

} // namespace velmorant::ui
