// The editor's keyboard tools: ideal-note capture and the tool dialogs. The dialogs open and close
// by id; what they edit comes with the tools themselves.
#include "editor/editor.h"
#include "pages/keyboard/tool_dialogs.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

void Editor::set_ideal_note_mode() {
    if (!context_.live || recording_source_ >= 0) return;
    bool const browsing = preset_browser_ != nullptr;
    // The browser covers the keyboard, so only the MIDI keyboard can answer then.
    std::string text = browsing ? "Play the ideal note on your MIDI keyboard."
                                : "Play the ideal note on your MIDI\nor on-screen keyboard.";
    std::unique_ptr<PopupMenu> notice =
        PopupMenu::notice("SET IDEAL NOTE", std::move(text), "Cancel", window_, now_);
    if (!browsing && root_)
        if (Component const* const piano = root_->find("piano"))
            notice->spotlight_keyboard(piano->rect, window_);
    install_popup(std::move(notice)); // also clears the hover and press that pointed at the old popup
    capture_armed_ = true;
    context_.live->captured_note.store(-1, std::memory_order_release);
}

void Editor::open_velm_tools() {
    show_dialog(std::make_unique<ToolDialog>(*this, window_, kToolsDialogId));
}

void Editor::open_pitch_settings() {
    show_dialog(std::make_unique<PitchSettingsDialog>(*this, window_));
}

void Editor::close_velm_tools(bool okay) {
    if (!dialog_) return;
    std::string const& id = dialog_->id;
    if (id == kBakerDialogId) {
        close_pitch_baker(okay);
        return;
    }
    if (id != kToolsDialogId && id != kFreezerDialogId) return;
    drop_dialog(); // also resets the freezer's tool mode or the baker's draft
}

} // namespace velmorant::ui
