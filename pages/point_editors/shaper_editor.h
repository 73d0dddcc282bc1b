// The transfer-curve editor of one waveshaper module: 2 to 8 points with rising inputs joined by
// straight lines, over a 4 × 4 grid with the identity diagonal as reference. It finds its module
// by stable id on every call (so moving the module in the rack does not disturb it) and sends every
// change whole as one edit. Editor thread only.
#pragma once

#include <vector>

#include "pages/point_editors/point_editor.h"

namespace velmorant::ui {

inline constexpr int kShaperSlots = 8;

class ShaperEditor : public PointEditor {
public:
    ShaperEditor(EditorModel& model, int module_id);

    const int module_id;

    // The module with that id in the rack; while there is none, a waveshaper with the straight
    // diagonal, so the editor still draws and its edits change nothing.
    const ModuleData& module() const;

    // ---- PointEditor ----
    int slots() const override { return kShaperSlots; }
    bool present(int point) const override;
    Point position(int point) const override;
    void move_to(int point, double x, double y) override;
    int add_at(double x, double y) override;
    bool removable(int point) const override;
    void remove(int point) override;
    Readout describe(int point) const override;
    Color colour(const Theme& theme, int point) const override;

    // ---- Component ----
    void scene(StaticScene& scene) const override;
    void decorate(const Painter& painter) const override;
    void paint(const Painter& painter) override;
    void hash(Hash& hash) const override;

private:
    // The module's curve with its count clamped to 0..8.
    ShaperData curve() const;
    Point centre(const ShaperData& curve, int point) const;
    double input_at(double x) const;
    double output_at(double y) const;
};

// Sends the whole curve as the module's new transfer curve.
void send_shaper_edit(EditorModel& model, int module_id, const ShaperData& curve);

} // namespace velmorant::ui
