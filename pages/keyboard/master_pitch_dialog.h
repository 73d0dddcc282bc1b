// The master pitch stage's settings: the knobs (or the switch) of the algorithm that is active
// when the dialog opens, over a dimmed page. It holds no value of its own: every control reads and
// writes the editor's settings, so host changes show without a rebuild. The editor builds a new
// dialog when the algorithm changes. Editor thread only.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr const char* kMasterPitchSettingId = "master.pitch.dialog.setting"; // + the setting index

// "GRANULAR", "PHASE VOCODER", "SIGNALSMITH" for any other value.
char const* pitch_algorithm_name(int algorithm);

class MasterPitchDialog : public Modal {
public:
    MasterPitchDialog(EditorModel& model, Size window);
    ~MasterPitchDialog() override;

    EditorModel& model;
    int algorithm; // the pitch algorithm when the dialog was built
    Rect panel;    // the card

    void paint(Painter const& painter) override;
};

} // namespace velmorant::ui
