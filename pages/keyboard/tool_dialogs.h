// The performance tools' dialogs (stand-ins until the tools are built): the tools dialog, the
// envelope freezer, the pitch baker and the master-pitch settings, found by their ids. The
// settings dialog remembers the algorithm it was built for.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr const char* kToolsDialogId = "velm.tools.dialog";
inline constexpr const char* kFreezerDialogId = "velm.freezer.dialog";
inline constexpr const char* kBakerDialogId = "velm.baker.dialog";
inline constexpr const char* kPitchSettingsDialogId = "master.pitch.dialog";

// The tools dialog, the freezer or the baker, by its id.
class ToolDialog : public Modal {
public:
    ToolDialog(EditorModel& model, Size window, const char* dialog_id);
    EditorModel& model;
};

class PitchSettingsDialog : public Modal {
public:
    PitchSettingsDialog(EditorModel& model, Size window);
    EditorModel& model;
    int algorithm = 0; // the algorithm whose controls the dialog shows
};

} // namespace velmorant::ui
