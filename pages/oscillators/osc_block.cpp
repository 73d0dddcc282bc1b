/*
 * Places the compact rack at the top of the block and draws the wiring under it. Each visible
 * output drops to a horizontal bus, the bus spans the outputs, and one line leads from the rack's
 * centre to the left and down to the block's bottom edge. The points come from the rack's strip,
 * so the wiring follows what the strip reports.
 */
#include "pages/oscillators/osc_block.h"

#include <algorithm>

#include "pages/oscillators/osc_rack.h"
#include "pages/oscillators/osc_strip.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kRackHeight = 393.0;
constexpr double kBusDrop = 7.0;     // from the rack's bottom down to the bus
constexpr double kSignalLine = 72.0; // the column's signal line, from the block's left edge

} // namespace

OscBlock::OscBlock(EditorModel& editor) : model(editor) {
    id = "oscillators";
    rack = &add<OscRack>(editor, true);
}

OscBlock::~OscBlock() = default;

void OscBlock::on_layout() {
    rack->rect = {rect.x, rect.y, rect.w, kRackHeight};
    rack->on_layout();
}

void OscBlock::paint(Painter const& painter) {
    Renderer& out = painter.renderer;
    Color line = painter.theme.text;
    line.a = 0.38;
    double const bottom = rect.y + rect.h;
    double const rack_bottom = rect.y + kRackHeight;
    // With the block 425 high the bus lies at 393 + 7 = 400; a shorter block holds it at the
    // bottom edge.
    double const bus = std::min(rack_bottom + kBusDrop, bottom);
    double const centre = rack->rect.x + rack->rect.w / 2.0;
    for (Point const& p : rack->strip->visible_outputs()) {
        Point const drop[2] = {{p.x, rack_bottom}, {p.x, bus}};
        out.polyline(drop, 2, line, 1.5);
    }
    std::vector<Point> const outputs = rack->strip->bus_outputs();
    if (!outputs.empty()) {
        // Both ends start at the centre, so the bus meets the downward line even when every output
        // lies on one side.
        double left = centre, right = centre;
        for (Point const& p : outputs) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        Point const across[2] = {{left, bus}, {right, bus}};
        out.polyline(across, 2, line, 1.5);
    }
    Point const down[3] = {{centre, bus}, {rect.x + kSignalLine, bus}, {rect.x + kSignalLine, bottom}};
    out.polyline(down, 3, line, 1.5);
}

void OscBlock::hash(Hash& h) const {
    h.i32(model.preset().osc_order.count);
    h.i32(model.choice(rack->strip->key));
}

} // namespace velmorant::ui
