// The TAIL GATE card's scope: the last 128 display entries (5 ms each) of the engine's gate with
// this module's id, as the detector against the threshold on top and the input, output and gain
// traces below, all levels on a -90..0 dB scale. Without a live block only the lanes, the
// threshold and the labels are drawn; once the module is gone nothing is. Editor thread only.
#pragma once

#include <array>

#include "editor/editor_model.h"
#include "rack/gate_display.h"
#include "widgets/component.h"

namespace velmorant::ui {

// A linear level on the scope's scale: -90 dB (and anything below, 0 and NaN included) is 0,
// 0 dB and above is 1.
double gate_scope_level(double linear);

// One entry as the scope reads it; id 0 is an empty place.
struct GateScopeEntry {
    int id = 0;
    float detector_min = 0.0f;
    float detector_max = 0.0f;
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    float gain = 0.0f;
};

// The first of the displays whose newest entry carries the id, its last min(written, 128)
// entries copied oldest first to the end of `out` and the places before them emptied; false (and
// `out` untouched) when none matches.
bool read_gate_scope(rack::GateDisplay const* displays, int count, int id,
                     std::array<GateScopeEntry, rack::kGateDisplayEntries>& out);

class GateScope : public Component {
public:
    GateScope(EditorModel& editor, int module) : model(editor), module_id(module) {}

    void paint(Painter const& painter) override;
    // The four displays' write counters, so the scope repaints whenever an engine gate writes.
    void live_hash(Hash& h) const override;
    void live_rects(std::vector<Rect>& out) const override;

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
