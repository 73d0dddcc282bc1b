// The bar under the modulator column that edits the envelope override, a performance setting kept
// in three host parameters rather than in the patch: an on switch, a length of 0 to 4 beats and the
// RESTART OSC flag. It holds no state: every value is read from the editor whenever it is drawn or
// hashed, so a host automating them shows without a rebuild. Editor thread only.
#pragma once

#include <functional>
#include <string>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/slider.h"

namespace velmorant::ui {

// The override length fader: a slider with its value at the track's right end, quarter ticks and
// the beat numbers under it.
class OverrideFader : public Slider {
public:
    std::function<std::string()> value_text; // may be empty

    void paint(const Painter& painter) override;
};

// A check box with the caption RESTART OSC, centred together in its rect.
class RestartCheckbox : public Component {
public:
    explicit RestartCheckbox(EditorModel& editor) : model(editor) {}

    EditorModel& model;

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Any but a right press flips the flag.
    bool press(const MouseEvent& event) override;
};

class EnvelopeOverrideBar : public Component {
public:
    explicit EnvelopeOverrideBar(EditorModel& model);

    EditorModel& model;
    Button* toggle = nullptr;
    OverrideFader* fader = nullptr;
    RestartCheckbox* restart = nullptr;

    void on_layout() override;
    void paint(const Painter& painter) override;
};

} // namespace velmorant::ui
