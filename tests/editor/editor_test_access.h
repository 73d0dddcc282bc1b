// The tests' door into the editor's overlay slots and pointer references, so a test can set up a
// state (a popup, a held drag, an open browser) that only later layers create.
#pragma once

#include <memory>

#include "editor/editor.h"

namespace velmorant::ui {

struct EditorTestAccess {
    static Patch& patch(Editor& e) { return e.patch_; }
    static Modal* dialog(Editor& e) { return e.dialog_.get(); }
    static Component*& captured(Editor& e) { return e.captured_; }
    static std::unique_ptr<Component>& popup(Editor& e) { return e.popup_; }
    static std::unique_ptr<Component>& special_popup(Editor& e) { return e.special_popup_; }
    static Rect& special_key_rect(Editor& e) { return e.special_key_rect_; }
    static std::unique_ptr<PresetBrowser>& browser(Editor& e) { return e.preset_browser_; }
    static std::unique_ptr<BrowserModel>& browser_model(Editor& e) { return e.browser_model_; }
    static bool& browser_closing(Editor& e) { return e.browser_closing_; }
    static std::vector<std::unique_ptr<LinkInspector>>& inspectors(Editor& e) { return e.inspectors_; }
    static LinkPopover* popover(Editor& e) { return e.link_popover_.get(); }
    static bool& grip_available(Editor& e) { return e.grip_available_; }
};

} // namespace velmorant::ui
