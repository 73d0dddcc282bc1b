// The signal page's scrolling column of the patch's modulators in display order: an envelope view
// per modulator with a grip that reorders it by dragging and a trash button that deletes it; a
// macro also gets a play button that previews it while held, RECORD/END and CANCEL for recording
// it, and TUNE for its link inspector. "+ ADD MODULATOR" at the top adds an envelope or a macro
// envelope. The page is rebuilt when the modulator list changes, so the rows never change during
// a column's life. Editor thread only.
#pragma once

#include <vector>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/scroll_view.h"

namespace velmorant::ui {

class EnvelopeView;
class ModulatorColumn;

inline constexpr double kModulatorRowPitch = 188.0;

// The six-dot handle at a row's top left.
class ModGrip : public Component {
public:
    ModGrip(ModulatorColumn& owner, int at) : column(owner), position(at) {}

    ModulatorColumn& column;
    int position; // its row's display position
    bool held = false;
    double press_y = 0.0;

    bool interactive() const override { return true; }
    bool press(const MouseEvent& event) override;
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

// Plays the macro while held: the engine previews the modulator from the press to the release.
class PreviewButton : public Button {
public:
    PreviewButton(EditorModel& model, int envelope);

    EditorModel& model;
    int envelope;
    bool previewing = false;

    bool press(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
    bool dragging() const override { return previewing; }
    void paint(const Painter& painter) override;
};

// A button with a bin drawn on it.
class ModTrashButton : public Button {
public:
    void paint(const Painter& painter) override;
};

// One modulator's widgets; the column owns them all.
struct ModulatorRow {
    EnvelopeView* view = nullptr;
    ModTrashButton* trash = nullptr;
    Button* record = nullptr; // the four macro buttons are null for a plain envelope
    Button* cancel = nullptr;
    ModGrip* grip = nullptr;
    PreviewButton* play = nullptr;
    Button* tune = nullptr;
};

class ModulatorColumn : public ScrollView {
public:
    explicit ModulatorColumn(EditorModel& model);

    Button* add_button = nullptr;
    int drag_from = -1;   // display position being dragged, -1 none
    int drag_target = -1; // display position it would move to, -1 none
    std::vector<ModulatorRow> rows;

    // The envelope index at a display position.
    int envelope_at(int position) const;
    // The index "+ ADD MODULATOR" would add, -1 when every one is in use.
    int free_envelope() const;

    double content_length() const override;
    void place_content(Rect const& content) override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    void begin_drag(int position);
    void drag_to(double dy);
    void cancel_drag();
    void drop();

    void open_add_menu();
    void open_delete_menu(int envelope, Rect const& trash);
};

} // namespace velmorant::ui
