/*
 * Maps a stored transfer curve between its 0..1 values and the points drawn in the editor's
 * rectangle, and turns drags, insertions and deletions into new curves. Each of these operations
 * takes a fresh copy from curve(), alters the copy and passes it to send_shaper_edit; no curve is
 * kept between calls, so what is drawn next depends on what the model's preset then holds. The
 * order of the points is the rule that ties the edits together: inner inputs are held between
 * their neighbours, and the two end points can be neither removed nor moved sideways.
 */
#include "pages/point_editors/shaper_editor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "model/edit.h"
#include "model/make_module.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"
#include "widgets/sprite_needs.h"

namespace velmorant::ui {

namespace {

// Opacity of the curve and its dots while the module's enabled flag is 0.
constexpr double kBypassedAlpha = 0.42;

Color at_alpha(Color c, double alpha) {
    c.a = alpha;
    return c;
}

} // namespace

// The module id travels in the edit's index, so the curve is addressed by id and not by rack slot.
void send_shaper_edit(EditorModel& model, int module_id, const ShaperData& curve) {
    Edit edit;
    edit.kind = kind_of(EditKind::ShaperCurve);
    edit.index = module_id;
    edit.shaper = curve;
    model.send(edit);
}

ShaperEditor::ShaperEditor(EditorModel& editor_model, int id_of_module)
    : PointEditor(editor_model), module_id(id_of_module) {}

const ModuleData& ShaperEditor::module() const {
    const Rack& rack = model.preset().rack;
    // The stored count is clamped before it bounds the loop, so the scan stays inside the slot
    // array even if the count is negative or too large.
    const int count = std::clamp(rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i)
        if (rack.modules[std::size_t(i)].id == module_id) return rack.modules[std::size_t(i)];
    // Immutable and initialised once (thread-safe), so the editors of two plug-in windows, each on
    // its own thread, may share it.
    static const ModuleData missing = make_module(ModuleType::Waveshaper, 0, 0);
    return missing;
}

ShaperData ShaperEditor::curve() const {
    ShaperData c = module().shaper;
    c.count = std::clamp(c.count, 0, kShaperSlots);
    return c;
}

// Left unclamped on purpose of its callers: move_to limits it by the neighbouring points, add_at
// limits it to 0..1 itself. The tiny minimum width avoids a division by zero before layout.
double ShaperEditor::input_at(double x) const {
    return (x - rect.x) / std::max(rect.w, 1e-9);
}

// Screen y grows downwards while the output grows upwards, hence the inversion. With rect.y 100
// and rect.h 200, y 150 gives 1 - 50 / 200 = 0.75.
double ShaperEditor::output_at(double y) const {
    return std::clamp(1.0 - (y - rect.y) / std::max(rect.h, 1e-9), 0.0, 1.0);
}

// The inverse of input_at and output_at. Stored values are clamped for drawing only, so an
// out-of-range point sits on the edge while its stored value stays as it is. The index must
// already be within the count.
Point ShaperEditor::centre(const ShaperData& c, int point) const {
    return {rect.x + rect.w * std::clamp(double{c.x[std::size_t(point)]}, 0.0, 1.0),
            rect.y + rect.h * (1.0 - std::clamp(double{c.y[std::size_t(point)]}, 0.0, 1.0))};
}

bool ShaperEditor::present(int point) const {
    return point >= 0 && point < curve().count;
}

Point ShaperEditor::position(int point) const {
    const ShaperData c = curve();
    // An absent point reports the bottom left corner, which is input 0 and output 0.
    if (point < 0 || point >= c.count) return {rect.x, rect.y + rect.h};
    return centre(c, point);
}

void ShaperEditor::move_to(int point, double x, double y) {
    ShaperData c = curve();
    if (point >= 0 && point < c.count) {
        const auto i = std::size_t(point);
        // Only inner points move sideways; an end point keeps its stored input and takes just the
        // new output. This also guarantees that i - 1 and i + 1 exist.
        if (point > 0 && point < c.count - 1)
            c.x[i] = float(std::min(std::max(input_at(x), double{c.x[i - 1]}), double{c.x[i + 1]}));
        c.y[i] = float(output_at(y));
    }
    send_shaper_edit(model, module_id, c);
}

// Returns the index of the new point, or -1 with nothing sent when the curve is full or has no two
// end points to insert between. For inputs 0, 0.5, 1 and a click at 0.7, no inner input exceeds
// 0.7, so j stays 2, the last point moves to index 3 and the new one takes index 2.
int ShaperEditor::add_at(double x, double y) {
    ShaperData c = curve();
    if (c.count < 2 || c.count >= kShaperSlots) return -1;
    const double h = std::clamp(input_at(x), 0.0, 1.0);
    int j = c.count - 1; // never after the last point
    for (int k = 1; k <= c.count - 2; ++k)
        if (double{c.x[std::size_t(k)]} > h) {
            j = k;
            break;
        }
    const auto at = std::size_t(j);
    // max then min rather than std::clamp: a stored curve may be out of order until sanitised.
    const float input = float(std::min(std::max(h, double{c.x[at - 1]}), double{c.x[at]}));
    // Shifts from the end downwards, so each value is copied before it is overwritten. The
    // capacity check above leaves room for the extra slot.
    for (auto k = std::size_t(c.count); k > at; --k) {
        c.x[k] = c.x[k - 1];
        c.y[k] = c.y[k - 1];
    }
    c.x[at] = input;
    c.y[at] = float(output_at(y));
    ++c.count;
    send_shaper_edit(model, module_id, c);
    return j;
}

bool ShaperEditor::removable(int point) const {
    return point >= 1 && point < curve().count - 1;
}

void ShaperEditor::remove(int point) {
    ShaperData c = curve();
    if (point <= 0 || point >= c.count - 1) return;
    // Closes the gap from the removed point upwards; the slot after the new count keeps its old
    // value but is no longer counted.
    for (auto k = std::size_t(point); k + 1 < std::size_t(c.count); ++k) {
        c.x[k] = c.x[k + 1];
        c.y[k] = c.y[k + 1];
    }
    --c.count;
    send_shaper_edit(model, module_id, c);
}

PointEditor::Readout ShaperEditor::describe(int point) const {
    const ShaperData c = curve();
    Readout r;
    if (point < 0 || point >= c.count) return r;
    const auto i = std::size_t(point);
    // Points are numbered from 1 for the reader, from 0 in the code.
    r.title = std::string("POINT ").append(std::to_string(point + 1));
    r.value =
        std::string("IN ").append(decimal_text(c.x[i], 2)).append("   OUT ").append(decimal_text(c.y[i], 2));
    r.hint = removable(point) ? "double-click: delete" : "end point";
    return r;
}

Color ShaperEditor::colour(const Theme& theme, int) const {
    return theme.primary;
}

void ShaperEditor::scene(StaticScene& static_scene) const {
    // The well reaches past the curve's rectangle so that points lying on its edges still fall
    // inside it.
    static_scene.wells.push_back({rect.x - 8.0, rect.y - 6.0, rect.w + 16.0, rect.h + 12.0});
}

void ShaperEditor::decorate(const Painter& painter) const {
    Renderer& out = painter.renderer;
    const Theme& theme = painter.theme;
    for (int i = 0; i <= 4; ++i) {
        // Five lines each way divide the area into quarters; the half unit centres each one-unit
        // line on its position.
        out.fill({rect.x + double(i) * rect.w / 4.0 - 0.5, rect.y, 1.0, rect.h}, 0.0, theme.line);
        out.fill({rect.x, rect.y + double(i) * rect.h / 4.0 - 0.5, rect.w, 1.0}, 0.0, theme.line);
    }
    const Point diagonal[2] = {{rect.x, rect.y + rect.h}, {rect.x + rect.w, rect.y}};
    out.polyline(diagonal, 2, at_alpha(theme.text, 0.28), 1.0);
}

void ShaperEditor::paint(const Painter& painter) {
    const ModuleData& m = module();
    const ShaperData c = curve();
    const Color colour = at_alpha(painter.theme.primary, m.enabled != 0 ? 1.0 : kBypassedAlpha);
    std::vector<Point> points;
    points.reserve(std::size_t(c.count));
    for (int i = 0; i < c.count; ++i) points.push_back(centre(c, i));

    // The key covers the enabled flag, the count and the exact bits of each coordinate, so even
    // the smallest change of a float gives the layer different key input.
    Hash key;
    key.byte(m.enabled);
    key.i32(c.count);
    for (int i = 0; i < c.count; ++i) {
        key.i32(std::bit_cast<std::int32_t>(c.x[std::size_t(i)]));
        key.i32(std::bit_cast<std::int32_t>(c.y[std::size_t(i)]));
    }
    const double baseline = rect.y + rect.h;
    painter.layer(layer, {rect.x - 8.0, rect.y - 8.0, rect.w + 16.0, rect.h + 16.0}, key.value,
                  [&](Painter& inner) { inner.curve(points, colour, 2.0, &baseline); });

    // The dots are drawn after the curve's layer and outside it, because their glow is not part of
    // the layer's key.
    for (int i = 0; i < c.count; ++i)
        painter.dot("dot/shaper", points[std::size_t(i)].x, points[std::size_t(i)].y, 6.0, colour, glow(i));
}

// The id keeps editors of different modules apart in the hash.
void ShaperEditor::hash(Hash& h) const {
    PointEditor::hash(h);
    h.i32(module_id);
}

} // namespace velmorant::ui
