/*
 * Swaps the tools dialog for an empty dialog carrying the baker's id, and closes by raising
 * `close_dialog_`, whatever the argument says.
 */
#include "pages/keyboard/pitch_baker_stand_in.h"

#include <memory>

#include "editor/editor.h"
#include "pages/keyboard/tool_dialogs.h"

namespace velmorant::ui {

ToolDialog::ToolDialog(EditorModel& editor_model, Size window, const char* dialog_id) : model(editor_model) {
    id = dialog_id;
    rect = {(window.width - 320.0) / 2.0, (window.height - 220.0) / 2.0, 320.0, 220.0};
}

void Editor::start_pitch_baker() {
    if (!context_.live) return;
    // The dialog being replaced owns the button whose click runs this, so the swap waits. The
    // conditions are tested again because the dialog or the live context may have changed by then.
    defer([this] {
        if (dialog_ && dialog_->id == kToolsDialogId && context_.live)
            show_dialog(std::make_unique<ToolDialog>(*this, window_, kBakerDialogId));
    });
}

void Editor::close_pitch_baker(bool) {
    close_dialog_ = true;
}

} // namespace velmorant::ui
