// The editable graph of one envelope (stand-in until the point editors are built): it knows its
// envelope and whether that envelope is a legacy one, shown but not editable.
#pragma once

#include <array>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

// Beats per bar of the envelope grid, by whether the "meter.env" choice is not 2.
inline constexpr std::array<int, 2> kMeterNumerator = {3, 4};

class EnvelopeEditor : public Component {
public:
    EnvelopeEditor(EditorModel& model, int envelope);

    // Envelopes 0..2 follow the same-numbered oscillator's own envelope when it is switched on.
    bool legacy() const;

    EditorModel& model;
    int envelope;
};

} // namespace velmorant::ui
