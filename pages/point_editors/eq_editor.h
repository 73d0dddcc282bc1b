// The EQ curve editor of one EQ module (stand-in until the point editors are built): it knows its
// module and draws nothing yet.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

struct Painter;

class EqEditor : public Component {
public:
    EqEditor(EditorModel& model, int module_id);

    // The active band when it is on and a MULTI PEAK band, else -1; the stand-in has no active band.
    int multi_peak_band() const { return -1; }
    // Draws the module's analyser levels; the stand-in draws nothing.
    void paint_spectrum(Painter const&) const {}

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
