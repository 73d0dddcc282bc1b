// The performance tools of the editor: the tools dialog with its two large buttons (the envelope
// freezer and the pitch baker), and the envelope freezer's dialog, in which the user picks a beat
// position and plays the key to assign on the host's keyboard or on the dialog's own; the engine
// records the key into the live state, and OKAY asks the editor to write it into the patch. The
// dialogs read their state from the live state whenever they draw. Editor thread only.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Editor;

inline constexpr int kAuditionModes = 4;

// A key's name with sharps and its octave, as the keyboard names it: 60 "C4", 61 "C#4".
std::string note_name(int key);

// "HELD NOTE", "EACH BEAT", "FROZEN", "OFF"; the mode limited to 0..3 first.
char const* audition_name(int mode);

// The freezer dialog's status line for the pending word (see pack_freezer_choice) and the beat:
// "No assignment yet" for no word, else "Assign to C4 - Freeze envelopes at Beat 3 : 50% duty cycle".
std::string freezer_status(std::uint64_t pending, double beat);

class VelmToolsDialog : public Modal {
public:
    VelmToolsDialog(Editor& editor, Size window);
    ~VelmToolsDialog() override;
    void paint(Painter const& painter) override;
};

class EnvelopeFreezerButton : public Button {
public:
    explicit EnvelopeFreezerButton(Editor& editor);
    ~EnvelopeFreezerButton() override;
    void paint(Painter const& painter) override;
};

class PitchBakerButton : public Button {
public:
    explicit PitchBakerButton(Editor& editor);
    ~PitchBakerButton() override;
    void paint(Painter const& painter) override;
};

class FreezeWizardDialog : public Modal {
public:
    FreezeWizardDialog(Editor& editor, Size window);
    ~FreezeWizardDialog() override;

    Editor& editor;
    Rect panel;     // the visible card
    Rect duty_rect; // the DUTY CYCLE slider, which the beat labels follow

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
};

} // namespace velmorant::ui
