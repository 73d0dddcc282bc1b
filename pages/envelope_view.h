// One envelope of the patch as an editable graph with the small controls that say how it runs: its
// on switch, its length in beats, its playback mode, the graph's snapping and grid, and the button
// that starts link mode for it. Standalone in the modulator column and on the classic signal page,
// embedded in an oscillator panel. It never writes the patch: it reads it at paint time and sends
// edits; snapping and grid are the editor's per-view choices. Editor thread only.
#pragma once

#include <array>
#include <string>

#include "editor/editor_model.h"
#include "widgets/button.h"
#include "widgets/component.h"

namespace velmorant::ui {

class EnvelopeEditor;

// The grid choices by whether the "meter.env" choice is not 2, as `kMeterNumerator` counts them.
inline constexpr std::array<const char*, 2> kMeterNames = {"3/4", "4/4"};

// The snap chooser (a magnet) and the grid chooser (a grid), drawn as small drop-down buttons.
class EnvelopeDropdown : public Button {
public:
    explicit EnvelopeDropdown(bool grid) : grid_icon(grid) {}

    std::uint8_t grid_icon = 0;

    void paint(const Painter& painter) override;
};

// LINK with the number of the envelope's links; on while link mode runs for this envelope.
class EnvelopeLinkButton : public Button {
public:
    EnvelopeLinkButton(EditorModel& model, int envelope);

    EditorModel& model;
    int envelope;

    // The envelope's link set, 0..4.
    int links() const;

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

class EnvelopeView : public Component {
public:
    enum class Style : int { standalone = 0, embedded = 1 };

    EnvelopeView(EditorModel& model, int envelope, Style style, std::string title);

    EditorModel& model;
    int envelope; // 0..18
    Style style;
    std::string title;
    EnvelopeEditor* graph = nullptr;
    Button* on = nullptr;
    EnvelopeLinkButton* link = nullptr; // standalone and not a macro only
    EnvelopeDropdown* snap = nullptr;
    Button* length = nullptr;
    EnvelopeDropdown* meter = nullptr;
    Button* playback = nullptr; // standalone only
    // The band under the graph that holds the bottom row; the owner sets it, then lays out again.
    double footer = 0.0;

    void on_layout() override;
    void scene(StaticScene& scene) const override;
    void decorate(const Painter& painter) const override;
    void paint(const Painter& painter) override;

    void open_snap_menu();
    void open_length_menu();
    void open_meter_menu();
    void open_playback_menu();

private:
    int& snap_choice() const;
    int& meter_choice() const;
    // The stored mode 1..3, or what the loop flag implies for any other stored value.
    int playback_mode() const;
    void open_below(const Button& button, std::vector<MenuItem> items, std::string title);
};

} // namespace velmorant::ui
