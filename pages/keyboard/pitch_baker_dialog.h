// The pitch baker's dialog: the bake block placed around the ideal note with three fields (offset of
// the root from the ideal note, keys below, keys above), the draft's state and the engine's bake
// progress, CANCEL and OKAY over the card, and a keyboard of its own exactly over the page's.
// Every change goes through Editor::set_pitch_baker_draft; the dialog keeps only the text of the
// last refusal. Editor thread.
#pragma once

#include <string>

#include "model/patch.h"
#include "render/color.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Editor;
struct LiveState;

// The colour of a refusal, the one a number field flashes in.
inline constexpr Color kBakerErrorColor{1.0, 93.0 / 255.0, 108.0 / 255.0, 1.0};

class PitchBakeDialog : public Modal {
public:
    PitchBakeDialog(Editor& editor, Size window);

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    Editor& editor;
    Rect panel;          // the card
    std::string problem; // why the last change of the draft was refused; empty when accepted
};

// The first draft the dialog proposes: the patch's own block when it is usable, else keys 5 below
// and 5 above the root nearest the ideal note + 12 (of two equally near, the higher), within the
// offset field's reach; key -1 when the patch has no ideal note or no root fits.
BakeBlock first_bake_draft(Patch const& patch);

// How many slots of the draft's keys the engine has finished.
int baked_slots(LiveState const& live, BakeBlock const& draft);

} // namespace velmorant::ui
