// The graph of one modulator shape (envelopes, loops and macros alike): up to 16 points joined by
// shaped segments over a beat grid, with the modulator's playback position on top. It reads the
// shape from the editor's patch on every call and sends every change whole as one edit. Envelopes
// 0..2 follow the same-numbered oscillator's own envelope while it is switched on; the graph is
// then shown but not editable. Editor thread only.
#pragma once

#include <array>
#include <vector>

#include "model/shapes.h"
#include "pages/point_editors/point_editor.h"

namespace velmorant::ui {

using SegmentKind = Segment;

// Menu and read-out labels, indexed by segment kind.
inline constexpr std::array<const char*, kSegmentKinds> kSegmentNames = {"CURVE", "LINEAR", "S-CURVE", "HOLD",
                                                                         "STAIRS"};

// Beats per bar of the envelope grid, by whether the "meter.env" choice is not 2.
inline constexpr std::array<int, 2> kMeterNumerator = {3, 4};

inline constexpr int kEnvelopeSlots = 16;
inline constexpr double kEnvelopePickRadius = 16.0;

class EnvelopeEditor : public PointEditor {
public:
    EnvelopeEditor(EditorModel& model, int envelope);

    const int envelope; // modulator 0..18

    // The stored shape, copied the way the patch model reads it (count clamped to 0..16).
    EnvShape shape() const;
    bool legacy() const;
    double beats() const;
    // 1/16 beat when a sixteenth is at least 4 px wide, else 1/8.
    double grid_step() const;
    bool snapping() const;
    int bar_numerator() const;
    // The segment a point's menu, read-out and wheel address: its own, the previous one for the
    // last point.
    int segment_of(int point, const EnvShape& shape) const;

    // ---- PointEditor ----
    int slots() const override { return kEnvelopeSlots; }
    bool present(int point) const override;
    Point position(int point) const override;
    void move_to(int point, double x, double y) override;
    int add_at(double x, double y) override;
    bool removable(int point) const override;
    void remove(int point) override;
    std::vector<MenuItem> type_items(int point) override;
    bool adjust(int point, double delta, bool shift, bool fine) override;
    Readout describe(int point) const override;
    Color colour(const Theme& theme, int point) const override;
    bool editable() const override { return !legacy(); }
    double pick_radius() const override { return kEnvelopePickRadius; }

    // ---- Component ----
    void paint(const Painter& painter) override;
    void hash(Hash& hash) const override;
    void live_hash(Hash& hash) const override;
    void live_rects(std::vector<Rect>& rects) const override;

private:
    // The pointer's phase, snapped to the grid unless snapping is off.
    double phase_at(double x) const;
    double level_at(double y) const;
    Point centre(const ShapePt& point) const;
    // Whether the playhead shows, by the engine's held-key and preview flags only.
    bool playing() const;
    void set_kind(int segment, int kind);
};

// Sends the whole shape as the modulator's new shape, switched on.
void send_envelope_edit(EditorModel& model, int envelope, EnvShape shape);

// The number of steps a STAIRS segment of this curve value makes, 2..16.
int stair_steps(float curve);

// The drawn curve between phases `from` and `to` as pixel points in the editor's rect, with the
// corners of steps and segment ends kept sharp.
std::vector<Point> sample_envelope_curve(const EnvShape& shape, const EnvelopeEditor& editor, double from,
                                         double to);

// The cached layer: the beat grid, the filled curve in `colour`, the bar lines and beat labels.
void paint_envelope_grid(const Painter& painter, const EnvelopeEditor& editor, const EnvShape& shape,
                         const Color& colour);

} // namespace velmorant::ui
