/*
 * Lays equally wide oscillator panels in a row and draws a scaled-down map of that row in the top
 * band. The constructor makes the panels from the order list as it stands then; layout, painting
 * and the output points all walk that vector. card_width is the shared measure: content length,
 * panel positions and the map each derive from it and the strip's own width, so they have to keep
 * using the same width to agree.
 */
#include "pages/oscillators/osc_strip.h"

#include <algorithm>
#include <cmath>

#include "pages/oscillators/osc_panel.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kGap = 12.0;
constexpr double kLeastCard = 228.0; // a panel's width with its gap, below which fewer panels share

// The order list's entries in use.
int listed(Patch const& patch) {
    return std::clamp(patch.osc_order.count, 0, kOscillatorSlots);
}

} // namespace

OscStrip::OscStrip(EditorModel& editor, bool compact) : ScrollView(editor, "oscillators", true) {
    // The compact strip leaves the plain vertical wheel to the rack column around it.
    wheel_anywhere = !compact;
    Patch const& patch = editor.preset();
    int const n = listed(patch);
    for (int i = 0; i < n; ++i)
        panels.push_back(&add<OscPanel>(editor, patch.osc_order.items[static_cast<std::size_t>(i)], compact));
}

OscStrip::~OscStrip() = default;

double OscStrip::card_width(double width) {
    // Adding one gap to the width lets every card count with its gap. A width of 700 gives 712 /
    // 228 = 3.1, so 3 cards of floor(676 / 3) = 225; 500 gives 2 cards of 244; 200 gives 0, raised
    // to 1 card of 200.
    int const n = std::clamp(static_cast<int>(std::floor((width + kGap) / kLeastCard)), 1, 3);
    return std::floor((width - (n - 1) * kGap) / n);
}

double OscStrip::content_length() const {
    double const k = static_cast<double>(panels.size());
    // k panels have k - 1 gaps: four at width 700 take 4 * 225 + 3 * 12 = 936. An empty strip
    // returns first, or its length would be minus one gap.
    if (panels.empty()) return 0.0;
    return k * card_width(rect.w) + (k - 1.0) * kGap;
}

void OscStrip::place_content(Rect const& r) {
    double const c = card_width(rect.w);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i]->rect = {r.x + double(i) * (c + kGap), r.y, c, r.h};
        panels[i]->on_layout();
    }
}

void OscStrip::paint(Painter const& painter) {
    Theme const& t = painter.theme;
    Renderer& out = painter.renderer;
    double const x = rect.x, y = rect.y, w = rect.w;
    out.fill({x, y + 3.0, w, 35.0}, 4.0, with_alpha(t.background, 0.65));
    double const c = card_width(w);
    // Never shorter than the strip, so the scale stays at or below 1 and a row that fits is mapped
    // at full size. For 936 units of content in 700, the scale is about 0.75 and the thumb about
    // 524 wide.
    double const total = std::max(content_length(), w);
    double const scale = total > 0.0 ? w / total : 1.0;
    Patch const& patch = model.preset();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        int const s = panels[i]->slot;
        // The tint follows the slot number, not the position, so a slot has the same colour
        // wherever the order puts it.
        Color const& tint = s % 3 == 0 ? t.secondary : s % 3 == 1 ? t.tertiary : t.primary;
        bool const on = patch.oscillators[static_cast<std::size_t>(s)].on != 0;
        out.fill({x + double(i) * (c + kGap) * scale + 1.0, y + 6.0, std::max(0.0, c * scale - 2.0), 29.0},
                 2.0, with_alpha(tint, on ? 0.35 : 0.13));
    }
    // Capping the offset at total - w keeps the thumb's right end inside the band.
    double const shown = std::min(double(offset()), std::max(0.0, total - w));
    Rect const thumb{x + shown * scale, y + 3.0, std::min(scale * w, w), 35.0};
    out.fill(thumb, 4.0, with_alpha(t.text, dragging ? 0.18 : 0.12));
    out.stroke(thumb, 4.0, with_alpha(t.text, dragging ? 0.55 : 0.4), 1.5);
}

void OscStrip::hash(Hash& h) const {
    h.i32(offset());
    h.flag(dragging);
    h.flag(hovered);
    Patch const& patch = model.preset();
    h.i32(patch.osc_order.count);
    for (OscPanel const* panel : panels) {
        h.i32(panel->slot);
        h.flag(patch.oscillators[static_cast<std::size_t>(panel->slot)].on != 0);
    }
}

std::vector<Point> OscStrip::visible_outputs() const {
    std::vector<Point> out;
    double const left = rect.x;
    double const right = rect.x + rect.w;
    for (OscPanel const* panel : panels) {
        Rect const& p = panel->rect;
        double const from = std::max(left, p.x);
        double const to = std::min(right, p.x + p.w);
        // A panel with no visible width is dropped. The test also guarantees from < to, which the
        // clamp below needs. For a strip starting at 0, a panel from -150 to 75 has its centre at
        // -37.5, and its point moves to 0.
        if (!(to - from > 0.0)) continue;
        out.push_back({std::clamp(p.x + p.w / 2.0, from, to), p.y + p.h});
    }
    return out;
}

std::vector<Point> OscStrip::bus_outputs() const {
    std::vector<Point> out;
    for (OscPanel const* panel : panels) {
        Rect const& p = panel->rect;
        // No panel is skipped, so point i belongs to panels[i]; visible_outputs doesn't keep that
        // match.
        out.push_back({std::min(rect.x + rect.w, std::max(rect.x, p.x + p.w / 2.0)), p.y + p.h});
    }
    return out;
}

} // namespace velmorant::ui
