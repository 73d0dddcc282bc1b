// The preset browser layer (stand-in until the browser is built): it remembers the browser model's
// revision it was built from, which the editor compares to decide on a rebuild.
#pragma once

#include <cstdint>

#include "browser/ui/browser_model.h"
#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class PresetBrowser : public Component {
public:
    PresetBrowser(EditorModel& model, BrowserModel& browser, Size window);

    EditorModel& model;
    BrowserModel& browser;
    std::uint64_t built_revision;
};

} // namespace velmorant::ui
