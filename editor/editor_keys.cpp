// Keyboard input from the window host: Escape closes the topmost overlay or ends the topmost mode,
// other keys go to an inspector's text entry or the preset browser. Also the queries the window
// host and the drawing ask about the overlays. Editor thread.
#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "pages/keyboard/tool_dialogs.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

namespace {

constexpr double kBrowserFadeSeconds = 0.2;
constexpr double kFormCloseSeconds = 0.16;
constexpr double kZoneBridge = 12.0; // the corridor is this much wider than the popup on each side

} // namespace

bool Editor::escape() {
    if (dialog_) {
        if (is_tool_dialog(dialog_->id)) {
            close_velm_tools(false);
            // With no dialog left this only clears the dialog flags.
            if (!dialog_) drop_dialog();
        }
        if (auto* const modal = dynamic_cast<Modal*>(dialog_.get())) {
            if (modal->closing_at < 0.0) modal->closing_at = now_; // the tick drops it
        } else if (dialog_) {
            drop_dialog();
        }
        return true;
    }
    if (popup_ && !popup_->closing) {
        popup_->closing = true;
        return true;
    }
    if (special_popup_) {
        drop_special_assignment_popup();
        return true;
    }
    if (Component* const held = capture_.holder(); held && held->dragging()) {
        held->cancel();
        capture_.clear();
        end_gestures();
        return true;
    }
    if (preset_browser_) {
        if (!browser_closing_ && !(browser_model_ && browser_model_->escape())) drop_browser();
        return true;
    }
    if (!inspectors_.empty()) {
        for (auto it = inspectors_.rbegin(); it != inspectors_.rend(); ++it)
            if ((*it)->cancel_edit()) return true;
        close_top_inspector();
        return true;
    }
    if (link_popover_) {
        link_popover_->cancel();
        finish_popover();
        return true;
    }
    if (linking_source_ >= 0) {
        stop_linking();
        return true;
    }
    if (macro_snapshot_) {
        finish_macro(false);
        return true;
    }
    return false; // the settings drawer stays: the host may use the key
}

bool Editor::key(KeyEvent const& event) {
    if (event.code == KeyKind::escape) return escape();
    if (popup_ && !popup_->closing) return preset_browser_ != nullptr;
    for (auto it = inspectors_.rbegin(); it != inspectors_.rend(); ++it)
        if ((*it)->edit_lane >= 0) return (*it)->key(event);
    if (!preset_browser_ || dialog_) return false;
    if (browser_closing_) return true;
    if (browser_model_) {
        bool const form_closing = browser_model_->closing_form != Form::none &&
                                  now_ - browser_model_->form_closed_at < kFormCloseSeconds;
        if (form_closing) return true;
        return browser_model_->key(event);
    }
    return true;
}

bool Editor::over_special_assignment_zone(double x, double y) const {
    if (!special_popup_) return false;
    Rect const& popup = special_popup_->rect;
    if (popup.contains(x, y) || special_key_rect_.contains(x, y)) return true;
    Rect const corridor{popup.x - kZoneBridge, popup.y + popup.h, popup.w + 2 * kZoneBridge,
                        special_key_rect_.y - (popup.y + popup.h)};
    return corridor.contains(x, y);
}

double Editor::browser_opacity() const {
    double const a = std::clamp((now_ - browser_changed_at_) / kBrowserFadeSeconds, 0.0, 1.0);
    return browser_closing_ ? browser_opacity_ * (1.0 - a) : browser_opacity_ + (1.0 - browser_opacity_) * a;
}

bool Editor::editing_link() const {
    return std::any_of(
        inspectors_.begin(), inspectors_.end(),
        [](std::unique_ptr<LinkInspector> const& inspector) { return inspector->edit_lane >= 0; });
}

bool Editor::wants_text() const {
    if (preset_browser_ && !browser_closing_) return true;
    return editing_link();
}

} // namespace velmorant::ui
