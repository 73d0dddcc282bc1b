#include "browser/ui/preset_browser.h"

namespace velmorant::ui {

PresetBrowser::PresetBrowser(EditorModel& editor_model, BrowserModel& browser_model, Size window)
    : model(editor_model), browser(browser_model),
      stamp(browser_model.changes + browser_model.community.generation) {
    id = "browser";
    rect = {0.0, 0.0, double(window.width), double(window.height)};
}

} // namespace velmorant::ui
