// The shape preview of an oscillator panel: one cycle of a SUB, BLEND or EMPTY oscillator's waveform,
// or the receding stack of a wavetable's frames with the current position on top. The shape comes
// from the oscillator's settings, not from the engine's output, so it reads the same while nothing
// plays; it is drawn into a cached layer keyed by the four settings it depends on. Editor thread.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/editor_model.h"
#include "model/records.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr int kWaveColumns = 192;                // one cycle across the view
inline constexpr int kWavePoints = kWaveColumns + 1;    // the last point closes the cycle
inline constexpr double kWaveStep = 1.0 / kWaveColumns; // the phase step of one column
inline constexpr int kWaveGhosts = 9;                   // stack frames at positions 0, 1/8 .. 1

// The process-wide wavetable bank, installed from the built-in pack (or as sines) when nothing has
// published one yet. Never null.
float const* preview_bank();

// The value at phase 0..1 of one cycle of `osc` as the preview draws it. `bank` (12 tables × 33
// frames × 64 harmonics) is read only for a WAVETABLE; null draws silence there.
double wave_value(Oscillator const& osc, float const* bank, double phase);

// The layer key: FNV-1a over kind, wave index, blend bits and position bits.
std::uint64_t wave_layer_key(Oscillator const& osc);

// The 193 points of the single-cycle curve in `area`.
void wave_cycle_points(Oscillator const& osc, float const* bank, Rect const& area, std::vector<Point>& out);
// The 193 points of the stack frame at wavetable position `position` 0..1 in `area`.
void wave_frame_points(Oscillator const& osc, float const* bank, Rect const& area, double position,
                       std::vector<Point>& out);

class WaveView : public Component {
public:
    // `table_mode`: the wavetable stack instead of one cycle.
    WaveView(EditorModel& editor, int slot_index, int accent_index, bool table_mode);
    ~WaveView() override;

    void scene(StaticScene& scene) const override;
    void decorate(Painter const& painter) const override;
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    // One frame of the stack as a polyline through the renderer.
    void paint_wave_preview(Painter const& painter, double position, Color const& colour, double width) const;

    EditorModel& model;
    int slot;
    int accent;
    bool table_mode;

private:
    Oscillator const& oscillator() const;
    mutable std::vector<Point> points_; // reused between redraws of the layer
};

} // namespace velmorant::ui
