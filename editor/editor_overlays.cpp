// The overlays the editor opens for widgets: the settings drawer, menus, confirmations and the
// about box, and the closing of the preset browser. Until those layers exist the requests are
// accepted and nothing is shown.
#include "editor/editor.h"

namespace velmorant::ui {

// The drawer slides in; the tick clears the flag once the drawer has closed itself.
void Editor::open_settings() {
    settings_open_ = true;
    if (settings_drawer_) settings_drawer_->set_open(true, now_);
}

void Editor::open_confirmation(std::string, std::string, std::string, std::function<void()>) {}

void Editor::open_menu(std::vector<MenuItem>, std::string, double, double) {}

bool Editor::menu_open() const {
    return popup_ != nullptr;
}

void Editor::open_about() {}

void Editor::browser_close() {
    defer([this] {
        if (preset_browser_ && browser_model_) browser_model_->closed();
        preset_browser_.reset();
    });
}

} // namespace velmorant::ui
