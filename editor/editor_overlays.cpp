// The overlays the editor opens for widgets: the settings drawer, menus, confirmations and the
// about box, and the closing of the preset browser. Until those layers exist the requests are
// accepted and nothing is shown.
#include "editor/editor.h"

namespace velmorant::ui {

void Editor::open_settings() {
    settings_open_ = true;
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
