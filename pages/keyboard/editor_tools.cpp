// The editor's keyboard tools: ideal-note capture, the master pitch settings, the tools dialog and
// the envelope freezer (opening it, OKAY's freeze-key edit, closing). The freezer's words in the live
// block are shared with the audio thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "editor/editor.h"
#include "model/bake_block.h"
#include "pages/keyboard/master_pitch_dialog.h"
#include "pages/keyboard/tool_dialogs.h"
#include "pages/keyboard/tools_dialog.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

namespace {

constexpr int kFreezerMode = 2;
constexpr double kMaxFreezerBeat = 4.0;

// The freeze-key edit that OKAY sends for the pending word and beat, or false when the patch would
// refuse it: these are the tests with which the patch takes a freeze key, so an accepted OKAY
// always changes it.
bool freeze_edit(Patch const& patch, std::uint64_t pending, double beat, Edit& out) {
    if (pending == 0) return false;
    std::int64_t const key = std::int64_t{freezer_choice_key_plus_one(pending)} - 1;
    if (key < 0 || key > 127) return false;
    if (key == patch.ideal_note) return false;
    BakeBlock const& block = patch.bake;
    if (block.key >= 0 && block.key - block.below <= key && key <= block.key + block.above) return false;
    if (key >= kFirstPitchKey && key <= kLastPitchKey) return false;
    bool listed = false;
    bool free_slot = false;
    for (FreezeKey const& slot : patch.freeze_keys) {
        listed = listed || slot.key == key;
        free_slot = free_slot || slot.key < 0;
    }
    if (!listed && !free_slot) return false;
    float const position = static_cast<float>(beat);
    if (!std::isfinite(position) || position < 0.0f) return false;
    out = Edit{};
    out.kind = kind_of(EditKind::SetFreezeKey);
    out.index = static_cast<std::int32_t>(key);
    out.sub = sub_of(FreezeKeyAction::Set);
    out.value = position;
    return true;
}

} // namespace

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
    if (!context_.live || dialog_ || preset_browser_) return;
    context_.live->tool_mode.exchange(0);
    show_dialog(std::make_unique<VelmToolsDialog>(*this, window_));
}

// A running macro recording is kept: the dialog moves only host parameters, which a recording never
// captures, and discarding it would lose the moves already recorded.
void Editor::open_pitch_settings() {
    destroy_popup(); // at once, without the fade
    close_popover();
    stop_linking();
    show_dialog(std::make_unique<MasterPitchDialog>(*this, window_));
}

void Editor::start_envelope_freezer() {
    if (!context_.live) return;
    defer([this] {
        // The tools dialog may have been closed, or asked to close, since the button was pressed.
        auto const* const tools = dynamic_cast<Modal const*>(dialog_.get());
        if (!tools || tools->id != kToolsDialogId || tools->closing_at >= 0.0 || close_dialog_) return;
        if (context_.live) show_envelope_freezer(-1);
    });
}

void Editor::show_envelope_freezer(int key) {
    LiveState* const live = context_.live;
    if (!live) return;
    std::uint64_t pending = 0;
    if (key >= 0)
        for (FreezeKey const& slot : patch_.freeze_keys)
            if (slot.key == key) {
                set_freezer_beat(slot.position);
                pending = pack_freezer_choice(static_cast<float>(freezer_beat()), key + 1);
                break;
            }
    live->freezer_choice.exchange(pending);
    live->freezer_rejected_key.exchange(-1);
    live->freezer_pattern.exchange(0);
    // Last and released: a block that sees the freezer on also sees the fresh word, key and mode.
    live->tool_mode.store(kFreezerMode, std::memory_order_release);
    show_dialog(std::make_unique<FreezeWizardDialog>(*this, window_));
}

double Editor::freezer_beat() const {
    return context_.live ? double{context_.live->freezer_beat.load(std::memory_order_acquire)} : 0.0;
}

void Editor::set_freezer_beat(double beats) {
    if (!context_.live || std::isnan(beats)) return; // a NaN is no position, and no limit holds it
    float const beat = static_cast<float>(std::clamp(beats, 0.0, kMaxFreezerBeat));
    context_.live->freezer_beat.store(beat, std::memory_order_release);
}

void Editor::close_velm_tools(bool okay) {
    LiveState* const live = context_.live;
    if (!live || !dialog_ || !is_tool_dialog(dialog_->id)) return;
    if (dialog_->id == kBakerDialogId) {
        close_pitch_baker(okay);
        return;
    }
    if (okay) {
        Edit edit;
        if (!freeze_edit(patch_, live->freezer_choice.load(), freezer_beat(), edit)) return;
        send(edit);
    }
    live->tool_mode.exchange(0);
    close_dialog_ = true;
}

} // namespace velmorant::ui
