// The editor's view of one oscillator slot: a titled box with the slot's name and kind, its on
// switch, settings and remove buttons, the controls of its kind (waveform chooser, wavetable
// stepper, one kind slider), the shape preview, the OCTAVE / SEMI / FINE / PHASE / LEVEL knobs and,
// for the first three slots at full size, the slot's envelope. It never writes the patch: every
// value is read from the editor when needed and every change leaves as an edit (kinds 7, 21, 27).
// The oscillator strip builds one per slot in use and sets its rect. Editor thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "pages/envelope_view.h"
#include "pages/oscillators/wave_view.h"
#include "pages/panel.h"
#include "widgets/button.h"
#include "widgets/field.h"
#include "widgets/knob.h"
#include "widgets/slider.h"

namespace velmorant::ui {

// The waveform names of the chooser and its menu, by wave index.
inline constexpr std::array<const char*, 8> kWaveformNames = {
    "SINE", "TRIANGLE", "SAW", "SQUARE", "SUB SINE / BLEND", "INIT SAW / BLEND", "ROUNDED SINE", "PULSE"};

// The kind names of the panel's "TYPE:" line, by OscKind.
inline constexpr std::array<const char*, 5> kOscKindNames = {"EMPTY", "SUB", "BLEND", "WAVETABLE", "SAMPLER"};

class OscPanel : public Panel {
public:
    // `compact`: the rack column's layout. Slots above 2 and kinds other than SUB, BLEND and
    // WAVETABLE are always compact.
    OscPanel(EditorModel& editor, int slot_index, bool compact_layout);
    ~OscPanel() override;

    void on_layout() override;
    void decorate(Painter const& painter) const override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    // The menus. Their items and the values they send are fixed when they open.
    void open_delete_menu();
    void open_waveform_menu(Button& chooser);
    void open_osc_settings_menu();
    // One item per name, item i sending `sub` = i for this slot; `current` is marked.
    void open_choices(Button& anchor, const char* menu_title, std::vector<std::string> const& names, int sub,
                      int current);
    // The "ROOT NOTE" menu: one sub-menu of keys per octave, the current key and its octave marked.
    void open_root_note_menu();
    // A sampler's status line: why no sample plays, or its length and channels.
    std::string sample_status() const;

    EditorModel& model;
    int slot;
    int accent;   // {1, 2, 0}[slot mod 3]
    bool compact; // the compact layout and no envelope
    double extra = 0.0;
    Component* preview = nullptr; // a WaveView, a sampler's sample view; null for a wavetable
    WaveView* table_view = nullptr;
    Component* shade = nullptr;
    Button* on = nullptr;
    Button* remove = nullptr;
    Button* settings = nullptr; // null for a sampler
    int kind = 0;               // the OscKind read at construction
    Field* sample = nullptr;
    Button* route = nullptr;
    Button* trigger = nullptr;
    Button* pitch = nullptr;
    Button* root = nullptr;
    std::vector<Button*> choices; // the waveform chooser, when the kind has one
    Button* table_prev = nullptr;
    Button* table_next = nullptr;
    Field* table_name = nullptr;
    Slider* slider = nullptr;         // null for a sampler
    std::array<Knob*, 5> knobs{};     // OCTAVE, SEMI, FINE, PHASE (null for a sampler), LEVEL
    EnvelopeView* envelope = nullptr; // null when compact

private:
    Oscillator const& oscillator() const;
    void add_osc_knob(int index, const char* caption, std::function<double()> value,
                      std::function<std::string()> readout);
    void build_slider();
    // The sample view, the sample field and the four sampler buttons.
    void build_sampler();
    // A default button in the panel's accent with the id panel id + "." + name.
    Button& add_osc_button(const char* name, std::function<std::string()> caption);
    void paint_sampler(Painter const& painter) const;
    void hook_modulation();
    // The modulation now on `param` in its own unit; false when none shows.
    bool live_offset(int param, double& m) const;
    bool live_level(double& v) const;
    void layout_compact();
    void layout_sampler();
    void layout_knobs(double top, int columns);
};

} // namespace velmorant::ui
