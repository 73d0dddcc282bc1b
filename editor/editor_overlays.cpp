// The overlay layers above the page: the popup slot (menus, confirmations, notices, announcements,
// the about box), the dialog slot, the special-assignment popup, the preset browser layer and the
// settings drawer; how each is filled, replaced and emptied, and what that does to the others, the
// capture and the hover. A slot's old occupant is parked while an event call is under way (its own
// handler may be the one replacing it) and destroyed at once otherwise. Editor thread.
#include <string>
#include <utility>

#include "community/service.h"
#include "editor/editor.h"
#include "pages/keyboard/tool_dialogs.h"
#include "plugin/version.h"
#include "samples/sample_dialog.h"
#include "widgets/popup_menu.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

namespace {

constexpr int kDialogLayers = 10000;
constexpr int kBrowserLayers = 20000;
constexpr double kDrawerFirstStep = 0.001; // the drawer's first tick after it starts to slide

// The engine side of a tool dialog that goes: the freezer's tool mode, the baker's draft key.
void end_tool(LiveState* live, std::string const& dialog_id) {
    if (!live) return;
    if (dialog_id == kFreezerDialogId) live->tool_mode.exchange(0, std::memory_order_acq_rel);
    if (dialog_id == kBakerDialogId) end_bake_draft(*live);
}

} // namespace

// ---- the popup slot ----

void Editor::destroy_popup() {
    Component const* const old = popup_.get();
    if (old && hovered_ == old) hovered_ = nullptr;
    if (old && capture_.holder() == old) capture_.clear();
    popup_.clear();
    popup_.collect();
}

void Editor::install_popup(std::unique_ptr<PopupMenu> popup) {
    Component const* const old = popup_.get();
    if (old && hovered_ == old) hovered_ = nullptr;
    if (old && capture_.holder() == old) capture_.clear();
    popup_.replace(std::move(popup));
    popup_.collect();
    popup_opened_ = true;
}

void Editor::open_menu(std::vector<MenuItem> items, std::string title, double x, double y) {
    drop_special_assignment_popup();
    install_popup(std::make_unique<PopupMenu>(std::move(items), std::move(title), x, y, window_, now_));
}

void Editor::open_confirmation(std::string text, std::string cancel_label, std::string confirm_label,
                               std::function<void()> action) {
    install_popup(PopupMenu::confirmation(std::move(text), std::move(cancel_label), std::move(confirm_label),
                                          std::move(action), window_, now_));
}

void Editor::open_notice(std::string title, std::string text) {
    install_popup(PopupMenu::notice(std::move(title), std::move(text), "OK", window_, now_));
}

void Editor::show_announcement(std::string title, std::string markdown, std::vector<MenuItem> items,
                               std::map<std::string, Image> images) {
    if (popup_ || dialog_ || link_popover_ || !inspectors_.empty() || preset_browser_ || special_popup_)
        return;
    install_popup(PopupMenu::announcement(std::move(title), std::move(markdown), std::move(items), window_,
                                          now_, std::move(images)));
}

void Editor::open_about() {
    std::string text = "by orlenmark\n";
    text += community::service_setting().origin;
    text += "\nVersion ";
    text += kVersion;
    text += " (build ";
    text += kBuildId;
    text += ")";
    open_notice("VELMORANT", std::move(text));
}

bool Editor::menu_open() const {
    return popup_ && !popup_->closing;
}

// ---- the dialog slot ----

void Editor::show_dialog(std::unique_ptr<Component> dialog) {
    drop_special_assignment_popup();
    if (dialog_) {
        // A replaced freezer or baker leaves no dialog that could end its engine side, so it ends
        // here as on a drop; a new dialog of the same tool keeps it.
        if (!(dialog && dialog->id == dialog_->id)) end_tool(context_.live, dialog_->id);
        release_pointers(*dialog_);
    }
    dialog_.replace(std::move(dialog));
    dialog_changed_ = false;
    close_dialog_ = false;
    if (dialog_) {
        int serial = kDialogLayers;
        number_layers(*dialog_, serial);
    }
}

void Editor::drop_dialog() {
    if (dialog_) {
        end_tool(context_.live, dialog_->id);
        release_pointers(*dialog_);
        dialog_.clear();
    }
    dialog_changed_ = false;
    close_dialog_ = false;
}

void Editor::follow_dialog() {
    if (!dialog_) return;
    auto* const modal = dynamic_cast<Modal*>(dialog_.get());
    if (close_dialog_) {
        close_dialog_ = false;
        if (!modal) {
            drop_dialog();
        } else if (modal->closing_at < 0.0) {
            modal->closing_at = now_; // fades out, then the tick drops it
        }
        return;
    }
    if (!dialog_changed_) return;
    if (modal && modal->closing_at >= 0.0) return; // a closing picker is not built again
    if (auto const* picker = dynamic_cast<SampleDialog const*>(dialog_.get())) {
        // The old picker goes with show_dialog: take what the new one keeps first.
        int const oscillator = picker->oscillator;
        std::string message = picker->message;
        show_dialog(std::make_unique<SampleDialog>(*this, oscillator, window_, std::move(message)));
    }
    dialog_changed_ = false;
}

// ---- the special-assignment popup ----

void Editor::drop_special_assignment_popup() {
    if (special_popup_) release_pointers(*special_popup_);
    special_popup_.clear();
    special_key_ = -1;
}

// ---- all input ----

void Editor::drop_input() {
    drop_special_assignment_popup();
    destroy_popup();
    drop_dialog();
    if (root_ && root_->visible) cancel_subtree(*root_);
    if (preset_browser_) cancel_subtree(*preset_browser_);
    capture_.clear();
    end_gestures();
    hovered_ = nullptr;
}

// ---- the preset browser layer ----

void Editor::build_browser() {
    if (!browser_model_) return;
    if (preset_browser_) release_pointers(*preset_browser_);
    preset_browser_ = std::make_unique<PresetBrowser>(*this, *browser_model_, window_);
    int serial = kBrowserLayers;
    number_layers(*preset_browser_, serial);
    tick_subtree(*preset_browser_, now_);
    if (!capture_.holder()) set_hovered(hover_target(pointer_.x, pointer_.y), pointer_.x, pointer_.y);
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
    if (in_subtree(*preset_browser_, capture_.holder())) return; // a drag in the browser finishes first
    build_browser();
}

void Editor::browser_close() {
    defer([this] { drop_browser(); });
}

// ---- the settings drawer ----

void Editor::open_settings() {
    set_settings_open(true);
}

void Editor::set_settings_open(bool open) {
    if (open) {
        drop_special_assignment_popup();
        if (settings_open_ && settings_drawer_ && settings_drawer_->open) return;
        close_popover();
        stop_linking();
        settings_open_ = true;
        if (settings_drawer_) {
            settings_drawer_->set_open(true, now_);
            tick_subtree(*settings_drawer_, now_ + kDrawerFirstStep);
        }
    } else {
        if (!settings_open_ || !settings_drawer_ || !settings_drawer_->open) return;
        settings_drawer_->set_open(false, now_); // the tick clears the flag once it has closed
    }
    if (popup_) popup_->closing = true;
    if (hovered_) hovered_->leave();
    hovered_ = nullptr;
}

} // namespace velmorant::ui
