/*
 * Sets up dialogs with an id and a rectangle centred in the window; a 320 by 220 dialog in a 1000
 * by 700 window starts at 340, 240.
 */
#include "pages/keyboard/tool_dialogs.h"

#include <algorithm>

namespace velmorant::ui {

namespace {

// Centred in the window.
Rect centred(Size window, double w, double h) {
    return {(window.width - w) / 2.0, (window.height - h) / 2.0, w, h};
}

} // namespace

ToolDialog::ToolDialog(EditorModel& editor_model, Size window, const char* dialog_id) : model(editor_model) {
    id = dialog_id;
    rect = centred(window, 320.0, 220.0);
}

// The algorithm is limited to 0..2 before the width depends on it, so a stored 5 counts as 2 and
// gets the 250 wide dialog.
PitchSettingsDialog::PitchSettingsDialog(EditorModel& editor_model, Size window)
    : model(editor_model), algorithm(std::clamp(editor_model.pitch_algorithm(), 0, 2)) {
    id = kPitchSettingsDialogId;
    rect = centred(window, algorithm == 2 ? 250.0 : 210.0, 220.0);
}

} // namespace velmorant::ui
