// The CHORD RESONATOR card's graph: the chord's peaks at the octaves the resonator covers above
// its low cut, the live spectrum of the module's output, the chord's name and a one-octave
// keyboard strip whose keys set the root (or, for the Custom chord, toggle a pitch class of the
// MASK). Reads the module by stable id each time; once it is gone nothing is drawn or taken.
// Editor thread only.
#pragma once

#include <array>
#include <vector>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

// The notes a chord plot shows, worked out from the module and the followed note.
struct ChordNotes {
    int root = 0;  // pitch class 0..11
    int chord = 0; // dsp::kChords row 0..14
    bool following = false;
    // The first `count` are the notes: in table order, or ascending for the Custom chord.
    std::array<int, 12> pitch_classes{};
    int count = 0;

    bool has(int pitch_class) const;
};

// The root follows the engine's note (`voice_key` >= 0) while FOLLOW is on, else comes from ROOT;
// the Custom MASK, stored relative to ROOT, turns with a followed root.
ChordNotes chord_notes(ModuleData const& module, LiveState const* live);

// The pitch class under a point of a keyboard strip of width `w` starting at `x`, `upper` for the
// black keys' height; the black keys take 0.3 key widths either side of their boundary.
int chord_key_at(double x, double w, double px, bool upper);

class ChordPlot : public Component {
public:
    ChordPlot(EditorModel& editor, int module) : model(editor), module_id(module) {}

    void paint(Painter const& painter) override;
    // All ten parameters as stored, and the enabled flag.
    void hash(Hash& h) const override;
    // The followed root, and the spectrum to the drawn resolution (nothing below -56 dB).
    void live_hash(Hash& h) const override;
    void live_rects(std::vector<Rect>& out) const override;
    bool interactive() const override { return true; }
    // The keyboard strip only.
    bool hit(double x, double y) const override;
    bool press(MouseEvent const& event) override;

    EditorModel& model;
    int module_id;
};

} // namespace velmorant::ui
