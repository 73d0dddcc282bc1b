// The EQ card's floating panel for a MULTI PEAK band: its peak count, spread mode and spread
// direction, each change sent as the whole band. The band is the one the card's EQ editor has
// active; without one the controls show 3 / LINEAR / CENTERED and send nothing. The card shows
// the panel only while there is such a band. Editor thread only.
#pragma once

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Button;
class EqEditor;
class NumberField;

class MultiPeakPanel : public Component {
public:
    // The children's ids follow "module." + the module id + ".multi_peak".
    MultiPeakPanel(EditorModel& editor, EqEditor& eq, int module);
    ~MultiPeakPanel() override;

    void on_layout() override;
    void paint(Painter const& painter) override;
    // Visibility, then the count, mode and direction as shown.
    void hash(Hash& h) const override;

    EditorModel& model;
    EqEditor* eq_editor;
    int module_id;
    // Views of children the panel owns.
    NumberField* count_field = nullptr;
    Button* mode_button = nullptr;
    Button* direction_button = nullptr;

private:
    // The module's band that the EQ editor has active, when it is a MULTI PEAK band.
    BandData const* band() const;
    int peaks() const;
    int spread_mode() const;      // clamped to 0..2
    int spread_direction() const; // clamped to 0..2
    // Sends the band with one field changed; nothing without a band.
    template <class Change> void send_band(Change change);
};

} // namespace velmorant::ui
