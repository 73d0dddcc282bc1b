// What the window host asks of the editor's input state: whether it holds the keyboard (so the
// host's shortcuts must wait) and whether an overlay is in the way of an update message.
#include "editor/editor.h"

namespace velmorant::ui {

bool Editor::holds_input() const {
    if (popup_ && !popup_->closing) return true;
    if (dialog_ || preset_browser_ || special_popup_ || link_popover_ || !inspectors_.empty()) return true;
    if (linking_source_ >= 0 || recording_source_ >= 0) return true;
    Component const* holder = capture_.holder();
    return holder != nullptr && holder->dragging();
}

bool Editor::overlay_open() const {
    return popup_ || dialog_ || link_popover_ || !inspectors_.empty() || preset_browser_ || special_popup_;
}

} // namespace velmorant::ui
