// The master pitch card beside the keyboard on signal pages: the PITCH and GLIDE knobs, the key
// tracking and legato switches, the pitch algorithm button with its menu and the button that
// opens the master pitch settings. Every control reads and writes the editor's host-bound
// settings and never the patch. Editor thread only.
#pragma once

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

// Adds the card and its six controls to the page root, with empty rects.
void add_pitch_card(Component& root, EditorModel& model);
// Places the card 9 below the content rect, flush with its right edge, and its controls in it.
void layout_pitch_card(Component& root, Rect content);
// The algorithm button's action: the menu of the three algorithms, at the button's right.
void open_pitch_algorithm_menu(EditorModel& model, Button const& button);

// The card's body: a 1-unit rim around the surface.
class PitchCard : public Component {
public:
    void paint(Painter const& painter) override;
};

// A check box with its label; a primary press flips the setting.
class KeyPitchCheckbox : public Component {
public:
    explicit KeyPitchCheckbox(EditorModel& editor) : model(editor) {}

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    bool press(MouseEvent const& event) override;

    EditorModel& model;
};

class LegatoCheckbox : public Component {
public:
    explicit LegatoCheckbox(EditorModel& editor) : model(editor) {}

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    bool press(MouseEvent const& event) override;

    EditorModel& model;
};

// A button drawn as a gear.
class PitchSettingsButton : public Button {
public:
    void paint(Painter const& painter) override;
};

} // namespace velmorant::ui
