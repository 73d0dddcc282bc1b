// The preset browser layer (stand-in until the browser page is built): it remembers the stamp of
// the model it was built from, which the editor compares to decide on a rebuild.
#pragma once

#include "browser/model/browser_model.h"
#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class PresetBrowser : public Component {
public:
    PresetBrowser(EditorModel& model, BrowserModel& browser, Size window);

    EditorModel& model;
    BrowserModel& browser;
    int stamp; // the model's changes plus its client's generation at build time
};

} // namespace velmorant::ui
