// Stand-ins for the notice and the input reset until the overlay layers are built: a notice fills
// the popup slot with its box, and dropping the input empties every overlay slot that can hold the
// pointer and cancels what the page and the browser had in progress.
#include "editor/editor.h"
#include "widgets/popup_menu.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

void Editor::open_notice(std::string title, std::string text) {
    if (popup_) release_pointers(*popup_);
    popup_ = PopupMenu::notice(std::move(title), std::move(text), "OK", window_, now_);
}

void Editor::drop_input() {
    drop_special_assignment_popup();
    if (popup_) release_pointers(*popup_);
    popup_.reset();
    drop_dialog();
    if (root_) cancel_subtree(*root_);
    if (preset_browser_) cancel_subtree(*preset_browser_);
    captured_ = nullptr;
    held_button_ = nullptr;
    hovered_ = nullptr;
}

} // namespace velmorant::ui
