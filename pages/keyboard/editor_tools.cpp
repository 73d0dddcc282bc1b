// The editor's keyboard tools: ideal-note capture, the tool dialogs, the keys that carry a tool
// and dragging a baked key out. The dialogs open and close by id; what they edit comes with the
// tools themselves.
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

void Editor::close_velm_tools(bool) {
    if (!dialog_) return;
    std::string const& id = dialog_->id;
    if (id != kToolsDialogId && id != kFreezerDialogId && id != kBakerDialogId) return;
    drop_dialog(); // also resets the freezer's tool mode or the baker's draft
}

void Editor::hover_special_assignment(int key, Rect key_rect) {
    special_key_ = key;
    special_key_rect_ = key_rect;
}

void Editor::edit_special_assignment(SpecialAssignment const& assignment) {
    char const* const id =
        assignment.kind == SpecialAssignmentKind::ENVELOPE_FREEZE ? kFreezerDialogId : kBakerDialogId;
    show_dialog(std::make_unique<ToolDialog>(*this, window_, id));
}

void Editor::remove_special_assignment(SpecialAssignment const& assignment) {
    Edit edit;
    if (assignment.kind == SpecialAssignmentKind::ENVELOPE_FREEZE) {
        edit.kind = kind_of(EditKind::SetFreezeKey);
        edit.index = assignment.key;
        edit.sub = sub_of(FreezeKeyAction::Remove);
    } else {
        edit.kind = kind_of(EditKind::SetBakeBlock);
        edit.index = -1;
    }
    send(edit);
    defer([this] { drop_special_assignment_popup(); });
}

void Editor::drag_baked_key(int key) {
    BakeBlock const& block = patch_.bake;
    if (block.key < 0 || key < block.key - block.below || key > block.key + block.above) return;
    int const slot = key - block.key + dsp::kBakeRootSlot;
    std::shared_ptr<dsp::BakeAudio const> audio = context_.bake ? context_.bake(patch_, block) : nullptr;
    if (!audio || slot < 0 || slot >= dsp::kBakeSlots || !audio->keys[slot]) {
        status_text_ = "The baked audio is not ready yet.";
        return;
    }
    if (host_) host_->drag_baked_key(key, std::move(audio), slot);
}

} // namespace velmorant::ui
