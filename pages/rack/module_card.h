// The card of one effect module in the rack column: its size rule, its 40-unit header with the
// module's numbered name, drag grip, ON/OFF, fold and menu buttons, the card menu, the body with
// the controls of its kind (card_controls.h), and the header gestures that drive the column's
// reorder drag. A card finds its module by stable id on every use and never writes the patch:
// every change is an edit sent through the editor. Editor thread only.
#pragma once

#include <vector>

#include "editor/editor_model.h"
#include "widgets/component.h"

namespace velmorant::ui {

class Button;
class ChordPlot;
class DistortionPlot;
class EqEditor;
class GateScope;
class Knob;
class MultiPeakPanel;
class RackColumn;
class Shade;
class ShaperEditor;
class Slider;

// The card's natural width for its module (the column clamps it to its own width less 22).
double card_width(ModuleData const& module);
// 40 when folded, else the body height of the module's kind.
double card_height(ModuleData const& module, bool folded);

inline constexpr double kCardHeader = 40.0;

class ModuleCard : public Component {
public:
    // `folded` is read here, once, from the choice "fold." + id.
    ModuleCard(EditorModel& model, RackColumn& column, int id);
    ~ModuleCard() override;

    // The patch's module with this card's id, searched in rack order on every call; a shared default
    // module when the rack has none (a stale card between an edit and the rebuild).
    ModuleData const& data() const;

    // The card menu at a point in window units; nothing opens when the module is gone.
    void open_menu(double x, double y);

    void on_layout() override;
    void scene(StaticScene& scene) const override;
    void decorate(Painter const& painter) const override;
    void sprite_needs(SpriteNeeds& needs) const override;
    void paint(Painter const& painter) override;
    // Title, enabled flag and multi-peak band; the dragged outline follows the column's hash.
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // The header strip only: what no child of the body takes falls through the card.
    bool hit(double x, double y) const override;
    bool press(MouseEvent const& event) override;
    void drag(MouseEvent const& event) override;
    void release(MouseEvent const& event) override;
    // The wheel scrolls the column.
    bool wheel(WheelEvent const&) override { return false; }
    void cancel() override;
    bool dragging() const override;
    // Shows the multi-peak panel exactly while the EQ editor has a multi-peak band.
    void tick(double now) override;

    EditorModel& model;
    RackColumn& column;
    int id;
    bool folded;
    // Views of children the card owns; null where the kind has no such child or the card is folded.
    Button* on_button = nullptr;
    Button* fold_button = nullptr;
    Button* menu_button = nullptr;
    Button* choice_button = nullptr; // PITCH SHIFT algorithm or DISTORTION mode
    EqEditor* eq_editor = nullptr;
    MultiPeakPanel* multi_peak = nullptr;
    ShaperEditor* shaper_editor = nullptr;
    GateScope* scope = nullptr;
    DistortionPlot* distortion_plot = nullptr;
    ChordPlot* chord_plot = nullptr;
    Button* chord_button = nullptr;
    Button* follow_button = nullptr;
    Button* root_button = nullptr;
    Button* shape_button = nullptr;
    Button* waterfall_button = nullptr;
    Slider* mix_slider = nullptr;
    std::vector<Knob*> knobs; // in creation order, ascending parameter index
    Shade* shade = nullptr;   // kinds FLANGER to CHORD RESONATOR
};

} // namespace velmorant::ui
