// The bar across the top of every editor page: the logo, the preset name with previous and next
// buttons, the preset actions menu, the classic layout's page tabs, the IDEAL NOTE button, the A/B
// slot buttons and the MASTER knob. Every control acts through the editor model; labels, on-states
// and the name are read when painted, while the tab labels and what is visible follow the layout
// the header was built in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/component.h"
#include "widgets/field.h"
#include "widgets/knob.h"

namespace velmorant::ui {

// "IDEAL: C#4" for a key 0..127 (key 60 is C4), else "IDEAL NOTE".
std::string ideal_note_label(int key);
// The MASTER readout: the knob's 0..1 spans -24 dB to +6 dB.
std::string master_text(double master);

// A click area over the logo that opens the about box; it draws nothing.
class LogoLink : public Component {
public:
    explicit LogoLink(EditorModel& editor) : model(editor) {}
    ~LogoLink() override;

    bool interactive() const override { return true; }
    // Only the primary button.
    bool press(MouseEvent const& event) override;

    EditorModel& model;
};

// The maker's name below the logo, a link to the maker's web site.
class SiteLink : public Component {
public:
    explicit SiteLink(EditorModel& editor) : model(editor) {}
    ~SiteLink() override;

    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Only the primary button.
    bool press(MouseEvent const& event) override;

    EditorModel& model;
};

class Header : public Component {
public:
    struct Grouped {
        Button* button = nullptr;
        double width = 0.0;
    };

    explicit Header(EditorModel& editor);
    ~Header() override;

    void on_layout() override;
    // The classic layout's wordmark and blade glyph; elsewhere the page background has the logo.
    void decorate(Painter const& painter) const override;

    EditorModel& model;
    Button* prev = nullptr; // the children are owned by the child list
    Button* next = nullptr;
    Button* preset_actions = nullptr;
    Button* tab_osc = nullptr;
    Button* tab_signal = nullptr;
    Field* name = nullptr;
    std::vector<Grouped> right_group; // IDEAL NOTE, A, B, left to right after the preset menu
    Knob* master = nullptr;

private:
    Button& add_header_button(std::string const& button_name, std::string label,
                              std::function<void()> action);
};

} // namespace velmorant::ui
