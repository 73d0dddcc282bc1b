// The oscillator strip in its dark body. The full-size rack (the whole oscillator page) adds the
// "+ ADD OSCILLATOR" button with the oscillator count and draws each panel's output line; the
// compact one sits inside the signal page's oscillator block. Editor thread.
#pragma once

#include <string>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

class OscStrip;

// The count of listed oscillators against the 8 slots: "3 / 8", "8 / 8 MAX".
std::string oscillator_count_text(Patch const& patch);

// Opens the "ADD OSCILLATOR" menu; an entry adds its kind in the lowest free slot and scrolls the
// strip to its end, where the new panel appears.
class AddOscillatorButton : public Button {
public:
    explicit AddOscillatorButton(EditorModel& editor);
    ~AddOscillatorButton() override;

    void open_menu();
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    double opacity = 1.0; // set by the add row as it fades
    EditorModel& model;
};

class OscRack : public Component {
public:
    OscRack(EditorModel& editor, bool compact_rack);
    ~OscRack() override;

    void on_layout() override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    EditorModel& model;
    bool compact;
    AddOscillatorButton* add_button = nullptr; // null when compact
    OscStrip* strip = nullptr;

private:
    double top() const { return add_button ? 36.0 : 0.0; }
};

} // namespace velmorant::ui
