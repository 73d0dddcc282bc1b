/*
 * Shows one modulator's shape as points over a beat grid and turns pointer, menu and wheel actions
 * into edits. A change copies the shape out of the patch, alters the copy and passes it whole to
 * send_envelope_edit, so no shape is held between calls. A point's kind and curve describe the
 * segment to its right, which is why the last point borrows the segment before it. Painting keeps
 * the grid and curve in a cached layer and draws the highlight, dots and playhead over it, so
 * playback does not redraw the grid.
 */
#include "pages/point_editors/envelope_editor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "dsp/shape_eval.h"
#include "engine/live_state.h"
#include "model/edit.h"
#include "model/envelope.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kOffAlpha = 0.42; // a modulator that is off, or follows its oscillator
// The inverse of stair_steps for four steps: 7 * (-5/7 + 1) + 2 = 4.
constexpr float kFourStairs = -5.0f / 7.0f;
constexpr float kSCurveStart = 0.7f;
constexpr double kStrengthStep = 0.08;
constexpr double kFineFactor = 0.25;
// In phase units. A corner is sampled this far to each side, so a jump is drawn almost upright
// instead of slanting across a whole sample interval.
constexpr double kCornerGap = 0.00001;
constexpr double kGridEpsilon = 1e-6;
constexpr int kMaxGridLines = 512;
// The chip under a beat label: from 2 px left of the text, 8 above its baseline to 2 below, so a
// curve lying on the bottom edge (level 0) still shows beneath it.
constexpr double kLabelChipInset = 3.0;
constexpr double kLabelChipAbove = 8.0;
constexpr double kLabelChipHeight = 10.0;
constexpr double kLabelChipAlpha = 0.85;
constexpr int kMeterThreeFour = 2; // the "meter.env" choice of a 3/4 bar
constexpr int kSnapOff = 1;        // the "snap.env" choice that turns snapping off

Color at_alpha(Color c, double alpha) {
    c.a = alpha;
    return c;
}

// std::clamp lets a NaN through, so values are passed through this before they are clamped.
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

bool whole_multiple(double value, double of) {
    // std::remainder measures from the nearest multiple, so a value just below one gives a tiny
    // negative result; the absolute value accepts both sides.
    return std::abs(std::remainder(value, of)) < kGridEpsilon;
}

// A stored kind is used as a table index and may be out of range.
int clamped_kind(int kind) {
    return std::clamp(kind, 0, kSegmentKinds - 1);
}

// The menu glyphs, points in a unit box with y downwards, by segment kind.
const std::vector<Point>& kind_glyph(int kind) {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::array<std::vector<Point>, kSegmentKinds> glyphs = {{
        {{0, 1}, {0.15, 0.65}, {0.35, 0.35}, {0.62, 0.12}, {1, 0}},
        {{0, 1}, {1, 0}},
        {{0, 1}, {0.25, 0.93}, {0.4, 0.75}, {0.6, 0.25}, {0.75, 0.07}, {1, 0}},
        {{0, 0.9}, {0.9, 0.9}, {0.9, 0.05}, {1, 0.05}},
        {{0, 1}, {0.33, 1}, {0.33, 0.66}, {0.66, 0.66}, {0.66, 0.33}, {1, 0.33}, {1, 0}},
    }};
    return glyphs[std::size_t(clamped_kind(kind))];
}

std::int32_t float_bits(float v) {
    return std::bit_cast<std::int32_t>(v);
}

std::string signed_text(double v) {
    std::string text = decimal_text(v, 2);
    // The test looks at the formatted text, not the number, so the sign agrees with the digits
    // shown.
    return text.front() == '-' ? text : std::string("+").append(text);
}

} // namespace

int stair_steps(float curve) {
    const double c = std::clamp(double{finite_or_zero(curve)}, -1.0, 1.0);
    // Maps -1..1 linearly onto 2..16 steps: a curve of 0 gives 7 + 2 = 9. Rounding to the nearest
    // integer makes the float values written by adjust read back as the step count they were made
    // from.
    return int(std::lround(7.0 * (c + 1.0))) + 2;
}

// The shape is taken by value, so switching it on changes just the copy that is sent.
void send_envelope_edit(EditorModel& model, int envelope, EnvShape shape) {
    Edit edit;
    edit.kind = kind_of(EditKind::EnvelopeShape);
    edit.index = envelope;
    shape.on = 1; // shaping a modulator switches it on
    edit.shape = shape;
    model.send(edit);
}

EnvelopeEditor::EnvelopeEditor(EditorModel& editor_model, int index)
    : PointEditor(editor_model), envelope(index) {}

EnvShape EnvelopeEditor::shape() const {
    if (envelope < 0 || envelope >= kModulators) return {};
    return read_env(model.preset(), envelope);
}

bool EnvelopeEditor::legacy() const {
    // The range test must stay to the left, since it guards the oscillator index.
    return envelope >= 0 && envelope <= 2 && model.preset().oscillators[std::size_t(envelope)].adsr_mode != 0;
}

double EnvelopeEditor::beats() const {
    if (envelope < 0 || envelope >= kModulators) return 0.0;
    return double{model.preset().envelopes[std::size_t(envelope)].length};
}

double EnvelopeEditor::grid_step() const {
    // Written as a product so that a length of 0 needs no division. At 400 px, 4 beats give 25 >=
    // 16 and sixteenths; 8 beats give 25 < 32 and eighths.
    return 0.0625 * rect.w >= 4.0 * beats() ? 0.0625 : 0.125;
}

bool EnvelopeEditor::snapping() const {
    return model.choice("snap.env" + std::to_string(envelope)) != kSnapOff;
}

int EnvelopeEditor::bar_numerator() const {
    // Choice 2 picks entry 0, three beats; any other choice picks entry 1, four beats.
    return kMeterNumerator[model.choice("meter.env" + std::to_string(envelope)) != kMeterThreeFour ? 1 : 0];
}

int EnvelopeEditor::segment_of(int point, const EnvShape& s) const {
    // With five points, point 4 gives segment 3. An empty shape still gives 0, so callers compare
    // the result with the count before they index.
    return point < s.count - 1 ? point : std::max(0, s.count - 2);
}

double EnvelopeEditor::phase_at(double x) const {
    double fx = (x - rect.x) / std::max(rect.w, 1e-9);
    const double s = grid_step();
    const double length = beats();
    // Converts to beats, rounds to whole grid steps and converts back: at 4 beats with a step of
    // 0.125, phase 0.26 is 8.32 steps, rounds to 8 and becomes 0.25. The result is not clamped;
    // the callers bound it.
    if (snapping() && s > 0.0 && length > 0.0) fx = s * std::round(length * fx / s) / length;
    return fx;
}

double EnvelopeEditor::level_at(double y) const {
    return std::clamp(1.0 - (y - rect.y) / std::max(rect.h, 1e-9), 0.0, 1.0);
}

Point EnvelopeEditor::centre(const ShapePt& p) const {
    // Clamping keeps a stored point that lies outside 0..1 on the graph's edge.
    return {rect.x + rect.w * std::clamp(double{p.x}, 0.0, 1.0),
            rect.y + rect.h * (1.0 - std::clamp(double{p.y}, 0.0, 1.0))};
}

bool EnvelopeEditor::present(int point) const {
    return point >= 0 && point < shape().count;
}

Point EnvelopeEditor::position(int point) const {
    const EnvShape s = shape();
    if (point < 0 || point >= s.count) return {rect.x, rect.y + rect.h};
    return centre(s.points[std::size_t(point)]);
}

void EnvelopeEditor::move_to(int point, double x, double y) {
    EnvShape s = shape();
    if (point >= 0 && point < s.count) {
        ShapePt& p = s.points[std::size_t(point)];
        if (point > 0 && point < s.count - 1) {
            // A point may reach its neighbour's phase but not pass it, so the order holds during a
            // drag and the index still names the same point. The first and last points skip this
            // block and change level only.
            const double fx = std::max(phase_at(x), double{s.points[std::size_t(point - 1)].x});
            p.x = float(std::min(fx, double{s.points[std::size_t(point + 1)].x}));
        }
        p.y = float(level_at(y));
    }
    send_envelope_edit(model, envelope, s);
}

int EnvelopeEditor::add_at(double x, double y) {
    EnvShape s = shape();
    // A full shape has no free slot, and with fewer than two points there is no segment to split.
    if (s.count >= kEnvelopeSlots || s.count < 2) return -1;
    const double h = std::clamp(phase_at(x), 0.0, 1.0);
    // Finds the first inner point strictly right of h, so a click exactly on a point's phase
    // inserts after it. With points at 0, 0.25, 0.5 and 1, h = 0.25 gives j = 2.
    int j = s.count - 1; // never after the last point
    for (int k = 1; k <= s.count - 2; ++k)
        if (double{s.points[std::size_t(k)].x} > h) {
            j = k;
            break;
        }
    const ShapePt& before = s.points[std::size_t(j - 1)];
    // max then min rather than std::clamp: a stored shape may be out of order until sanitised.
    const double phase = std::min(std::max(h, double{before.x}), double{s.points[std::size_t(j)].x});
    // The new point takes the kind and curve of the one before it, so both halves of the split
    // segment keep its type.
    const ShapePt added{float(phase), float(level_at(y)), before.curve, before.kind};
    // Runs from the top down so that no point is overwritten before it has been copied; the slot
    // at s.count exists because a full shape returned above.
    for (int k = s.count; k > j; --k) s.points[std::size_t(k)] = s.points[std::size_t(k - 1)];
    s.points[std::size_t(j)] = added;
    ++s.count;
    send_envelope_edit(model, envelope, s);
    return j;
}

bool EnvelopeEditor::removable(int point) const {
    return point > 0 && point < shape().count - 1;
}

void EnvelopeEditor::remove(int point) {
    EnvShape s = shape();
    if (point <= 0 || point >= s.count - 1) return;
    // Closing the gap joins two segments: the one from the previous point now runs to the next
    // point with its own kind and curve.
    for (int k = point; k < s.count - 1; ++k) s.points[std::size_t(k)] = s.points[std::size_t(k + 1)];
    --s.count;
    send_envelope_edit(model, envelope, s);
}

void EnvelopeEditor::set_kind(int segment, int kind) {
    EnvShape s = shape();
    if (segment < 0 || segment >= s.count) return;
    ShapePt& p = s.points[std::size_t(segment)];
    // Picking the current kind sends nothing, so it neither resets the curve nor switches the
    // modulator on.
    if (p.kind == kind) return;
    // Stairs read the curve as a step count, the other kinds as a bend, so the value is reset
    // whenever a segment enters or leaves Stairs.
    if (kind == int(SegmentKind::Stairs))
        p.curve = kFourStairs;
    else if (p.kind == int(SegmentKind::Stairs))
        p.curve = 0.0f;
    // Must follow the reset above: going from Stairs to S-curve first gives 0 and then the
    // starting strength of 0.7.
    if (kind == int(SegmentKind::SCurve) && p.curve == 0.0f) p.curve = kSCurveStart;
    p.kind = kind;
    send_envelope_edit(model, envelope, s);
}

std::vector<MenuItem> EnvelopeEditor::type_items(int point) {
    const EnvShape s = shape();
    const int segment = segment_of(point, s);
    const int current = segment < s.count ? s.points[std::size_t(segment)].kind : -1;
    std::vector<MenuItem> items;
    for (int kind = 0; kind < kSegmentKinds; ++kind) {
        MenuItem item;
        item.label = kSegmentNames[std::size_t(kind)];
        item.icon = kind_glyph(kind);
        item.current = kind == current;
        // The editor drops its popup before it destroys the page, so `this` outlives the menu.
        item.action = [this, segment, kind] { set_kind(segment, kind); };
        items.push_back(std::move(item));
    }
    return items;
}

// Returns true only when an edit was sent. Shift, and segments of a kind without a wheel setting,
// such as Linear and Hold, return false.
bool EnvelopeEditor::adjust(int point, double delta, bool shift, bool fine) {
    if (shift) return false;
    EnvShape s = shape();
    const int segment = segment_of(point, s);
    if (segment >= s.count) return false;
    ShapePt& p = s.points[std::size_t(segment)];
    switch (p.kind) {
    case int(SegmentKind::Stairs): {
        // Only the sign of delta counts, one step per call. Four steps scrolled up become 5,
        // stored as 3/7 - 1 = -4/7, which stair_steps reads back as 5. The limits 2 and 16 match
        // its range.
        const int steps = std::min(stair_steps(p.curve) + (delta > 0.0 ? 1 : -1), 16);
        p.curve = float(double(std::max(steps, 2) - 2) / 7.0 - 1.0);
        break;
    }
    case int(SegmentKind::Curve):
    case int(SegmentKind::SCurve): {
        double step = kStrengthStep;
        // A rising curve bends the other way for the same curve value; flip so that one wheel
        // direction bends every segment the same way on screen.
        if (p.kind == int(SegmentKind::Curve) && s.points[std::size_t(segment + 1)].y >= p.y) step = -step;
        // One unit of delta moves the strength by 0.08, or by 0.02 in fine mode.
        const double by = step * delta * (fine ? kFineFactor : 1.0);
        p.curve = float(std::clamp(double{finite_or_zero(p.curve)} + by, -1.0, 1.0));
        break;
    }
    default:
        return false;
    }
    send_envelope_edit(model, envelope, s);
    return true;
}

PointEditor::Readout EnvelopeEditor::describe(int point) const {
    const EnvShape s = shape();
    Readout r;
    if (point < 0 || point >= s.count) return r;
    // Position and level come from the point, kind and curve from its segment. The two differ only
    // for the last point, whose title then says BEFORE.
    const int segment = segment_of(point, s);
    const ShapePt& p = s.points[std::size_t(point)];
    const ShapePt& seg = s.points[std::size_t(segment)];
    const int kind = clamped_kind(seg.kind);
    r.title = std::string("POINT ")
                  .append(std::to_string(point + 1))
                  .append("  \u00b7  ")
                  .append(kSegmentNames[std::size_t(kind)])
                  .append(segment != point ? " (BEFORE)" : "");
    r.value = decimal_text(double{p.x} * beats(), 2).append(" beats   ").append(decimal_text(p.y, 2));
    if (kind == int(SegmentKind::Stairs)) {
        r.value.append("   ").append(std::to_string(stair_steps(seg.curve))).append(" STEPS");
        r.hint = "scroll: steps   ";
    } else if (kind == int(SegmentKind::Curve) || kind == int(SegmentKind::SCurve)) {
        r.value.append("   STRENGTH ").append(signed_text(seg.curve));
        r.hint = "scroll: strength   ";
    }
    r.hint.append("right-click: type");
    if (point > 0 && point < s.count - 1) r.hint.append("   double-click: delete");
    return r;
}

Color EnvelopeEditor::colour(const Theme& theme, int) const {
    return theme.env(envelope);
}

bool EnvelopeEditor::playing() const {
    const LiveState* live = model.live();
    // The range test also protects paint and live_hash, which index the live arrays only after
    // this has returned true.
    if (live == nullptr || envelope < 0 || envelope >= kLiveModulators) return false;
    return live->key_held.load(std::memory_order_acquire) != 0 ||
           live->preview_modulator.load(std::memory_order_acquire) == envelope;
}

// Lays even samples over the range, adds a pair around each segment end and stair corner, and
// evaluates the shape at all of them in order of phase.
std::vector<Point> sample_envelope_curve(const EnvShape& shape, const EnvelopeEditor& editor, double from,
                                         double to) {
    const Rect& r = editor.rect;
    const int count = std::clamp(shape.count, 0, kEnvPoints);
    const double span = to - from;
    // The whole graph gets 160 intervals and a short segment at least 8: a span of 0.02 would
    // otherwise get 3.
    const int n = std::max(8, int(160.0 * span));
    std::vector<double> phases;
    // A segment has at most 16 steps and so 17 corners, two samples each. That makes 34, which
    // fits the 36 reserved per point.
    phases.reserve(std::size_t(n) + 1 + 2 * 18 * std::size_t(std::max(count, 1)));
    for (int j = 0; j <= n; ++j) phases.push_back(from + double(j) * span / double(n));
    for (int k = 0; k + 1 < count; ++k) {
        const ShapePt& a = shape.points[std::size_t(k)];
        const double x0 = a.x;
        const double x1 = shape.points[std::size_t(k + 1)].x;
        const int steps = a.kind == int(SegmentKind::Stairs) ? stair_steps(a.curve) : 1;
        // Both ends are included: a four-step segment from 0 to 0.5 has corners at 0, 0.125, 0.25,
        // 0.375 and 0.5.
        for (int t = 0; t <= steps; ++t) {
            const double corner = x0 + double(t) * (x1 - x0) / double(steps);
            for (const double m : {corner - kCornerGap, corner + kCornerGap})
                if (m > from && m < to) phases.push_back(m);
        }
    }
    // The corner samples were appended after the even ones; unsorted, the line would run back and
    // forth.
    std::sort(phases.begin(), phases.end());
    std::vector<Point> points;
    points.reserve(phases.size());
    for (const double m : phases) {
        const double level = dsp::shape_eval(shape.points.data(), count, m);
        points.push_back({r.x + m * r.w, r.y + (1.0 - std::clamp(level, 0.0, 1.0)) * r.h});
    }
    return points;
}

void paint_envelope_grid(const Painter& painter, const EnvelopeEditor& editor, const EnvShape& shape,
                         const Color& colour) {
    Renderer& out = painter.renderer;
    const Theme& theme = painter.theme;
    const Rect& r = editor.rect;
    const double length = editor.beats();
    const double s = editor.grid_step();
    const int bar = editor.bar_numerator();

    if (length > 0.0) {
        const int lines = std::min(int(std::ceil(length / s)), kMaxGridLines);
        for (int i = 1; i < lines; ++i) {
            const double b = double(i) * s;
            if (whole_multiple(b, bar)) continue; // the bar lines follow
            // Quarter beats are the strongest, then eighths, then sixteenths: 0.5 gets 0.23, 0.375
            // gets 0.11 and 0.0625 gets 0.055.
            const double alpha = whole_multiple(b, 0.25) ? 0.23 : whole_multiple(b, 0.125) ? 0.11 : 0.055;
            out.fill({std::round(r.x + b * r.w / length), r.y, 1.0, r.h}, 0.0, at_alpha(theme.text, alpha));
        }
    }

    const double baseline = r.y + r.h;
    painter.curve(sample_envelope_curve(shape, editor, 0.0, 1.0), colour, 2.0, &baseline);

    // A length that is not whole still labels its last started beat: 2.5 beats give three labels.
    // In a four-beat bar the fifth beat has in_bar 0 and reads 1/4 again.
    for (int i = 0; double(i) < length; ++i) {
        const double px = std::round(r.x + double(i) * r.w / length);
        const int in_bar = i % bar;
        if (i >= 1 && in_bar == 0) out.fill({px, r.y, 1.5, r.h}, 0.0, at_alpha(theme.text, 0.3));
        const std::string label = std::to_string(in_bar + 1).append("/").append(std::to_string(bar));
        const TextStyle style{8.0, at_alpha(theme.text, in_bar == 0 ? 0.78 : 0.55), 0, 0};
        const double label_y = r.y + r.h - 5.0;
        // The beat labels sit at the foot of the graph, right where a curve rising from silence
        // passes; a chip of the well's colour under each keeps it readable without moving it.
        out.fill({px + kLabelChipInset, label_y - kLabelChipAbove, out.text_width(label.c_str(), style) + 4.0,
                  kLabelChipHeight},
                 2.0, at_alpha(theme.well, kLabelChipAlpha));
        out.text(px + 5.0, label_y, label.c_str(), style);
    }
}

void EnvelopeEditor::paint(const Painter& painter) {
    const Theme& theme = painter.theme;
    Renderer& out = painter.renderer;
    const EnvShape s = shape();
    const bool is_legacy = legacy();
    const double alpha = s.on == 0 || is_legacy ? kOffAlpha : 1.0;
    const Color c = at_alpha(theme.env(envelope), alpha);

    if (s.count > 0) {
        // Anything that paint_envelope_grid draws from the shape or the grid settings has to be
        // fed in here, or the layer goes on showing the old picture.
        Hash key;
        key.i32(envelope);
        key.byte(s.on);
        key.i32(s.count);
        key.exact(alpha);
        key.exact(grid_step());
        key.i32(bar_numerator() == 4 ? 1 : 0);
        key.exact(beats());
        for (int i = 0; i < s.count; ++i) {
            const ShapePt& p = s.points[std::size_t(i)];
            key.i32(float_bits(p.x));
            key.i32(float_bits(p.y));
            key.i32(float_bits(p.curve));
            key.i32(p.kind);
        }
        painter.layer(layer, {rect.x - 8.0, rect.y - 8.0, rect.w + 16.0, rect.h + 16.0}, key.value,
                      [this, &s, &c](Painter& inner) { paint_envelope_grid(inner, *this, s, c); });
    }

    const int t = hot();
    if (t >= 0 && s.count > 1) {
        // The last point lights up the segment before it, the same one its menu and wheel address.
        const int from = t < s.count - 1 ? t : s.count - 2;
        const double g = glow(t);
        const double a = s.points[std::size_t(from)].x;
        const double b = s.points[std::size_t(from + 1)].x;
        // Points that share a phase have no width between them to sample.
        if (b > a) {
            const std::vector<Point> segment = sample_envelope_curve(s, *this, a, b);
            out.polyline(segment.data(), segment.size(), at_alpha(c, 0.3 * g), 9.0);
            out.polyline(segment.data(), segment.size(), at_alpha(mix(c, theme.text, 0.45), g), 2.6);
        }
    }

    const std::string sprite = std::string("dot/env/").append(std::to_string(env_slot_of(envelope)));
    for (int i = 0; i < s.count; ++i) {
        const Point at = centre(s.points[std::size_t(i)]);
        painter.dot(sprite, at.x, at.y, 5.0, c, is_legacy ? 0.0 : glow(i));
    }

    if (s.on != 0 && playing()) {
        const LiveState& live = *model.live();
        const auto entry = [](float v) { return std::clamp(double{finite_or_zero(v)}, 0.0, 1.0); };
        const double pos =
            entry(live.modulator_positions[std::size_t(envelope)].load(std::memory_order_acquire));
        const double lvl =
            entry(live.modulator_values[std::size_t(envelope)].load(std::memory_order_acquire));
        const double px = rect.x + pos * rect.w;
        const double py = rect.y + (1.0 - lvl) * rect.h;
        out.fill({px - 0.5, rect.y, 1.0, rect.h}, 0.0, at_alpha(theme.text, 0.45));
        out.circle(px, py, 9.0, at_alpha(theme.text, 0.2));
        out.circle(px, py, 4.5, theme.text);
    }
}

void EnvelopeEditor::hash(Hash& h) const {
    PointEditor::hash(h);
    h.i32(envelope);
}

void EnvelopeEditor::live_hash(Hash& h) const {
    const LiveState* live = model.live();
    if (live == nullptr) return;
    // While the playhead is hidden only a constant goes in, so changing live values cause no
    // repaint; the differing byte marks the start and the stop.
    if (!playing()) {
        h.byte(0);
        return;
    }
    h.byte(1);
    h.i32(float_bits(live->modulator_positions[std::size_t(envelope)].load(std::memory_order_acquire)));
    h.i32(float_bits(live->modulator_values[std::size_t(envelope)].load(std::memory_order_acquire)));
}

void EnvelopeEditor::live_rects(std::vector<Rect>& rects) const {
    // The margin leaves room for the playhead's halo when its centre lies on an edge.
    rects.push_back({rect.x - 10.0, rect.y - 10.0, rect.w + 20.0, rect.h + 20.0});
}

} // namespace velmorant::ui
