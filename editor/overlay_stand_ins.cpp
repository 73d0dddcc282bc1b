// Stand-ins for the dialog, browser and special-assignment layers until the overlay layers are
// built: they fill and empty their slots and release the pointer references into what goes, which
// is all the tick and Escape rely on.
#include "editor/editor.h"
#include "pages/keyboard/tool_dialogs.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr int kDialogLayers = 10000;
constexpr int kBrowserLayers = 20000;

} // namespace

void Editor::release_pointers(Component const& subtree) {
    if (in_subtree(subtree, captured_)) {
        captured_ = nullptr;
        held_button_ = nullptr;
    }
    if (in_subtree(subtree, hovered_)) hovered_ = nullptr;
}

void Editor::show_dialog(std::unique_ptr<Modal> dialog) {
    drop_special_assignment_popup();
    if (dialog_) release_pointers(*dialog_);
    dialog_ = std::move(dialog);
    dialog_changed_ = false;
    close_dialog_ = false;
    if (dialog_) {
        int serial = kDialogLayers;
        number_layers(*dialog_, serial);
    }
}

void Editor::drop_dialog() {
    if (dialog_) {
        if (LiveState* const live = context_.live) {
            if (dialog_->id == kFreezerDialogId) live->tool_mode.exchange(0, std::memory_order_acq_rel);
            if (dialog_->id == kBakerDialogId) live->bake_draft[0].exchange(-1, std::memory_order_acq_rel);
        }
        release_pointers(*dialog_);
        dialog_.reset();
    }
    dialog_changed_ = false;
    close_dialog_ = false;
}

void Editor::follow_dialog() {
    if (!dialog_) return;
    if (close_dialog_) {
        close_dialog_ = false;
        if (dialog_->closing_at < 0.0) dialog_->closing_at = now_; // fades out, then the tick drops it
        return;
    }
    if (dialog_changed_ && dialog_->closing_at < 0.0) dialog_changed_ = false;
}

void Editor::drop_special_assignment_popup() {
    if (special_popup_) release_pointers(*special_popup_);
    special_popup_.reset();
    special_key_ = -1;
}

void Editor::build_browser() {
    if (!browser_model_) return;
    if (preset_browser_) release_pointers(*preset_browser_);
    preset_browser_ = std::make_unique<PresetBrowser>(*this, *browser_model_, window_);
    int serial = kBrowserLayers;
    number_layers(*preset_browser_, serial);
    tick_subtree(*preset_browser_, now_);
}

void Editor::drop_browser() {
    if (!preset_browser_ || browser_closing_) return;
    diagnostic_log(context_.log, "preset browser close");
    browser_opacity_ = browser_opacity();
    browser_closing_ = true;
    browser_changed_at_ = now_;
    release_pointers(*preset_browser_);
    if (browser_model_) browser_model_->closed();
}

void Editor::follow_browser() {
    if (!preset_browser_ || !browser_model_) return;
    if (preset_browser_->stamp == browser_model_->changes + browser_model_->community.generation) return;
    if (in_subtree(*preset_browser_, captured_)) return; // a drag in the browser finishes first
    build_browser();
}

} // namespace velmorant::ui
