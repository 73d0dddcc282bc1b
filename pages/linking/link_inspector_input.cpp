// The link inspector's behaviour: presses by zone, drags and wheel steps on the routes and the
// macro, the text entry of the MIN and MAX values, the edits sent, the per-frame tick with its
// value histories, and the live redraw signature. The inspector never writes the patch: every
// change is an edit sent through the model, which applies it at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/edit.h"
#include "model/edit_kinds.h"
#include "pages/linking/link_inspector.h"
#include "pages/linking/modulation_targets.h"
#include "widgets/decimal_text.h"

namespace velmorant::ui {

namespace {

// Marks a history slot that has no live value, so an idle stretch stays distinct from a lane
// resting at 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// At most 30 samples a second, so the kHistory (96) slots span about 3.2 seconds.
constexpr double kSamplePeriod = 1.0 / 30.0;
constexpr double kAppearSeconds = 0.12;
constexpr std::size_t kEntryChars = 12;

// Tests one character only and not its place, so "1-2" passes here and commit_edit settles what it
// means. A decimal comma, an exponent letter or a unit is dropped.
bool entry_char(int c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// Every source "not running": the values the press and the wheel read the routes' ends with.
struct Idle {
    float values[kModulators];
    Idle() { std::fill(std::begin(values), std::end(values), -1.0f); }
};

// The engine's current source values; all -1 and false without a live state or with nothing live.
bool source_values(EditorModel const& model, float (&values)[kModulators]) {
    // Filled before the call so no entry is ever read unset, and again after a false return to
    // drop whatever the call may have written.
    std::fill(std::begin(values), std::end(values), -1.0f);
    bool const live = modulation_now(model.preset(), model.live(), values);
    if (!live) std::fill(std::begin(values), std::end(values), -1.0f);
    return live;
}

// Hashes the raw bytes, so T must have no padding; the callers convert counts and enums to
// fixed-width integers first.
template <typename T> void mix_in(Hash& h, T value) {
    h.bytes(&value, sizeof value);
}

} // namespace

// Leaves `moving` and `grab` alone: a press on the title relies on that, and release and cancel
// reset `moving` themselves.
void LinkInspector::clear_gesture() {
    drag_zone = Zone::NONE;
    drag_lane = -1;
    drag_end = 0;
    press_point = {};
    origin = {};
}

// Requires a macro: `source` goes out as the edit's index unchecked, so each caller tests macro()
// first.
void LinkInspector::send_macro(int member, double value) {
    Edit edit{};
    edit.kind = static_cast<std::uint8_t>(EditKind::Macro);
    edit.index = source;
    edit.sub = member;
    edit.value = static_cast<float>(value);
    model.send(edit);
}

// Works out the hit anew from the stored point, so lanes that change under a resting pointer are
// noticed.
LinkInspector::Hit LinkInspector::hovered_hit() const {
    return hovered ? hit_at(hover_point.x, hover_point.y) : Hit{};
}

// Settles an open text entry first, then records the gesture, then acts by zone. Returns true on
// every path, so no press on the panel passes through it. Zones that need no dragging clear the
// gesture again; the others leave drag_zone set for `drag`.
bool LinkInspector::press(MouseEvent const& e) {
    Hit const h = hit_at(e.x, e.y);
    if (edit_lane >= 0) {
        // A press on the field being typed in keeps its entry open. Any other press commits it,
        // whichever button was used, because the button is tested afterwards.
        Zone const own = edit_field == 0 ? Zone::MIN : Zone::MAX;
        if (h.lane == edit_lane && h.zone == own) return true;
        commit_edit();
    }
    if (e.button != MouseButton::primary) return true;
    drag_end = 0;
    origin = {};
    // Must be set before the switch: drag_to, called from several cases, picks its work by
    // drag_zone and drag_lane.
    drag_zone = h.zone;
    drag_lane = h.lane;
    press_point = {e.x, e.y};
    switch (h.zone) {
    case Zone::CLOSE:
        closed = true;
        clear_gesture();
        return true;
    case Zone::PIN:
        pinned = !pinned;
        clear_gesture();
        return true;
    case Zone::TITLE:
        moving = true;
        // The pointer's offset within the panel, so the panel follows without jumping its corner
        // to the pointer.
        grab = {e.x - rect.x, e.y - rect.y};
        clear_gesture();
        return true;
    case Zone::MACRO_DEPTH:
        // The first click of a pair has already moved the depth to the pointer through drag_to;
        // the second puts it at exactly 1.
        if (e.clicks >= 2)
            set_depth(1.0);
        else
            drag_to(e);
        return true;
    case Zone::MACRO_POSITION:
        drag_to(e);
        return true;
    case Zone::MACRO_MODE:
        if (macro() && source < kModulators)
            send_macro(int(MacroMember::Manual), model.preset().macros[source].manual != 0 ? 0.0 : 1.0);
        clear_gesture();
        return true;
    default:
        break;
    }
    // From here on each zone needs a route. Without one the gesture is cleared, so later drags
    // have nothing to act on.
    RouteData const* stored = shown(h.lane) ? route_of(visible[std::size_t(h.lane)]) : nullptr;
    if (stored == nullptr) {
        clear_gesture();
        return true;
    }
    // A copy: every edit sent may move the routes of the patch.
    RouteData const route = *stored;
    Lane const lane = visible[std::size_t(h.lane)];
    Idle const idle;
    View const v = view_of(lane, idle.values, false);
    bool const level = scales_level(lane);
    switch (h.zone) {
    case Zone::DEL: {
        clear_gesture();
        Edit edit{};
        // The same edit kind that apply_route sends, but with value 1 and no route attached;
        // source and target alone name the route.
        edit.kind = static_cast<std::uint8_t>(EditKind::Route);
        edit.index = lane.source;
        edit.sub = lane.target;
        edit.value = 1.0f;
        model.send(edit);
        break;
    }
    case Zone::SWAP:
        clear_gesture();
        // A level route with range 0 steps through three forms: positive depth, negative depth,
        // bipolar. A depth of 0.4 becomes -0.4, then bipolar 0.4, then plain 0.4 again. Offset and
        // curve are reset at each step.
        if (level && route.range == 0) {
            int const mode = route.bipolar != 0 ? 2 : (route.depth < 0.0f ? 1 : 0);
            int const next = (mode + 1) % 3;
            RouteData cycled = route;
            cycled.depth = next == 1 ? -std::fabs(route.depth) : std::fabs(route.depth);
            cycled.bipolar = next == 2 ? 1 : 0;
            cycled.offset = 0.0f;
            cycled.curve = 0.0f;
            cycled.range = 0;
            apply_route(cycled);
        } else {
            // Other routes trade their ends: MIN 0.2 and MAX 0.8 are stored as offset 0.8 and
            // depth -0.6.
            apply_ends(lane, v.max, v.min);
        }
        break;
    case Zone::TRACK: {
        Rect const r = zone_rect(h.lane, Zone::TRACK);
        double const xmin = track_x(h.lane, v.min);
        double const xmax = track_x(h.lane, v.max);
        double const dmin = std::fabs(e.x - xmin);
        double const dmax = std::fabs(e.x - xmax);
        // Within 9 pixels of an end the press grabs that end, between the ends it grabs both, and
        // outside them it brings the nearer end to the pointer at once.
        if (std::min(dmin, dmax) <= 9.0) {
            // Ends less than 12 pixels apart can't be told apart by x, so the pointer's y decides:
            // before the middle of the track MIN, from the middle on MAX.
            if (std::fabs(xmin - xmax) < 12.0)
                drag_end = e.y >= r.y + r.h / 2.0 ? 1 : 0;
            else
                drag_end = dmax < dmin ? 1 : 0;
            origin = {v.min, v.max};
        } else if (e.x > std::min(xmin, xmax) && e.x < std::max(xmin, xmax)) {
            drag_end = 2;
            origin = {v.min, v.max};
        } else {
            drag_end = dmax <= dmin ? 1 : 0;
            // The axis is inset 10 pixels at each side of the track. On an axis from -1 to 1, a
            // press a quarter of the way along gives -0.5.
            double const t = std::clamp((e.x - r.x - 10.0) / (r.w - 20.0), 0.0, 1.0);
            Axis const axis = axes[std::size_t(h.lane)];
            double const value = axis.lo + (axis.hi - axis.lo) * t;
            apply_ends(lane, drag_end == 0 ? value : v.min, drag_end == 1 ? value : v.max);
            // Read back because apply_ends clamps and rounds to float; the drag must go on from
            // the ends actually stored.
            View const after = view_of(lane, idle.values, false);
            origin = {after.min, after.max};
        }
        break;
    }
    case Zone::MIN:
    case Zone::MAX:
        if (e.clicks >= 2) {
            // Cleared before the entry opens, so moving the pointer after a double click doesn't
            // also drag the value.
            clear_gesture();
            begin_edit(h.lane, h.zone == Zone::MIN ? 0 : 1);
        } else {
            origin = {v.min, v.max};
        }
        break;
    case Zone::SHAPE:
        // The zone sets the curve of a route that doesn't scale a level, and a double click makes
        // it linear. For a level route it sets the depth, and with a range stored it does nothing.
        if (!level) {
            if (e.clicks >= 2) {
                RouteData linear = route;
                linear.curve = 0.0f;
                apply_route(linear);
                clear_gesture();
            } else {
                drag_to(e);
            }
        } else if (route.range != 0) {
            clear_gesture();
        } else {
            drag_to(e);
        }
        break;
    default:
        clear_gesture();
        break;
    }
    return true;
}

void LinkInspector::drag(MouseEvent const& e) {
    if (moving) {
        // Keeps the panel 6 pixels inside the window. The inner max keeps the upper bound from
        // falling below the lower one when the window is smaller than the panel, which std::clamp
        // does not allow.
        rect.x = std::clamp(e.x - grab.x, 6.0, std::max(6.0, window.width - 6.0 - rect.w));
        rect.y = std::clamp(e.y - grab.y, 6.0, std::max(6.0, window.height - 6.0 - rect.h));
        return;
    }
    if (drag_zone != Zone::NONE) drag_to(e);
}

// Runs for the press itself as well as for each move. The macro rows come first because they have
// no lane.
void LinkInspector::drag_to(MouseEvent const& e) {
    if (drag_zone == Zone::MACRO_DEPTH) {
        Rect const r = zone_rect(0, Zone::MACRO_DEPTH);
        // The track starts 74 pixels in and ends 56 before the right edge. Its length maps to
        // depths -1 to 2, so a third of the way is 0 and two thirds is 1.
        double t = e.x - r.x - 74.0;
        if (r.w - 74.0 - 56.0 > 1.0) t /= r.w - 74.0 - 56.0;
        double depth = t < 0.0 ? -1.0 : (t > 1.0 ? 2.0 : 3.0 * t - 1.0);
        // Within 0.04 of a whole depth the value snaps, so 0.97 becomes 1; shift turns this off.
        if (!e.shift)
            for (double const stop : {-1.0, 0.0, 1.0, 2.0})
                if (std::fabs(depth - stop) <= 0.04) depth = stop;
        set_depth(depth);
        return;
    }
    if (drag_zone == Zone::MACRO_POSITION) {
        Rect const r = zone_rect(0, Zone::MACRO_POSITION);
        double t = e.x - r.x - 74.0;
        if (r.w - 74.0 - 40.0 > 1.0) t /= r.w - 74.0 - 40.0;
        set_position(t);
        return;
    }
    if (!shown(drag_lane)) return;
    Lane const lane = visible[std::size_t(drag_lane)];
    RouteData const* stored = route_of(lane);
    // Looked up on every move, since tick refreshes the lanes while a gesture runs and the route
    // may be gone.
    if (stored == nullptr) return;
    RouteData route = *stored;
    double const fine = e.shift ? 0.1 : 1.0;
    bool const level = scales_level(lane);
    switch (drag_zone) {
    case Zone::TRACK: {
        Rect const r = zone_rect(drag_lane, Zone::TRACK);
        Axis const axis = axes[std::size_t(drag_lane)];
        double const per_px = (axis.hi - axis.lo) / (r.w - 20.0);
        // The bounds are widened to take in the ends as they were at the press; otherwise an end
        // lying off the axis would jump at the first move.
        double const lo_b = std::min({origin.lo, origin.hi, axis.lo});
        double const hi_b = std::max({origin.lo, origin.hi, axis.hi});
        double d = (e.x - press_point.x) * per_px * fine;
        double min = origin.lo;
        double max = origin.hi;
        if (drag_end == 0) {
            min = std::clamp(origin.lo + d, lo_b, hi_b);
        } else if (drag_end == 1) {
            max = std::clamp(origin.hi + d, lo_b, hi_b);
        } else {
            // Both ends move by one common step, cut short where the first of them meets a bound,
            // so their distance is kept. With a bound of 1, ends 0.2 and 0.7 can rise by 0.3 at
            // most, to 0.5 and 1.0. The comparisons with 0 keep down <= up even if an end is
            // already outside.
            double const bound = limit(lane);
            double const up = std::max(std::min(bound, hi_b) - std::max(origin.lo, origin.hi), 0.0);
            double const down = std::min(std::max(-bound, lo_b) - std::min(origin.lo, origin.hi), 0.0);
            d = std::clamp(d, down, up);
            min += d;
            max += d;
        }
        // Within 5 pixels of neutral (1 for a level, else 0) the moved end snaps to it. Not when
        // both ends move, as snapping one would change their distance.
        if (!e.shift && !e.ctrl && drag_end != 2) {
            double const neutral = level ? 1.0 : 0.0;
            double& moved = drag_end == 0 ? min : max;
            if (std::fabs(moved - neutral) <= 5.0 * per_px) moved = neutral;
        }
        apply_ends(lane, min, max);
        break;
    }
    case Zone::MIN:
    case Zone::MAX: {
        // 150 pixels of travel are worth 4 for targets of kind 0 and 1 for the others: 75 pixels
        // upwards add 2 or 0.5. apply_ends does the clamping.
        double const rate = destination_of(model.preset(), lane.target).kind == 0 ? 4.0 / 150.0 : 1.0 / 150.0;
        double const d = (press_point.y - e.y) * rate * fine;
        if (drag_zone == Zone::MIN)
            apply_ends(lane, origin.lo + d, origin.hi);
        else
            apply_ends(lane, origin.lo, origin.hi + d);
        break;
    }
    case Zone::SHAPE: {
        Rect const r = zone_rect(drag_lane, Zone::SHAPE);
        double t = e.x - r.x - 6.0;
        if (r.w - 12.0 > 1.0) t /= r.w - 12.0;
        t = std::clamp(t, 0.0, 1.0);
        if (level) {
            if (route.range != 0) return;
            // The pointer sets only the size of the depth; a negative stored depth stays negative.
            route.depth = static_cast<float>(route.depth < 0.0f ? -t : t);
        } else {
            // Maps the track to a curve from -1 to 1, with a catch around the middle: t = 0.52
            // gives 0.04, which becomes 0.
            double c = 2.0 * t - 1.0;
            if (std::fabs(c) < 0.05 && !e.shift) c = 0.0;
            route.curve = static_cast<float>(c);
        }
        apply_route(route);
        break;
    }
    default:
        break;
    }
}

void LinkInspector::release(MouseEvent const&) {
    clear_gesture();
    moving = false;
}

bool LinkInspector::wheel(WheelEvent const& e) {
    // Ignored during a zone's gesture, whose drag works from the ends at the press and would
    // overwrite the step.
    if (drag_zone == Zone::NONE) nudge(e);
    return true;
}

void LinkInspector::nudge(WheelEvent const& e) {
    // Committed before anything else, because edit_lane is an index into `visible` and scrolling
    // would make it name another lane.
    if (edit_lane >= 0) commit_edit();
    Hit const h = hit_at(e.x, e.y);
    // Here ctrl is the fine modifier, at a fifth of the step, where the drags use shift.
    double const fine = e.ctrl ? 0.2 : 1.0;
    if (h.zone == Zone::MACRO_DEPTH || h.zone == Zone::MACRO_POSITION) {
        if (!macro() || source >= kModulators) return;
        MacroData const& m = model.preset().macros[source];
        if (h.zone == Zone::MACRO_DEPTH)
            set_depth(double(m.depth) + 0.05 * e.delta * fine);
        else
            set_position(double(m.value) + 0.02 * e.delta * fine);
        return;
    }
    // Over DEL and SWAP the wheel scrolls the list instead. Every other zone of a shown lane
    // returns from this block, even if it changed nothing.
    if (shown(h.lane) && h.zone != Zone::DEL && h.zone != Zone::SWAP) {
        Lane const lane = visible[std::size_t(h.lane)];
        RouteData const* stored = route_of(lane);
        if (stored == nullptr) return;
        RouteData route = *stored;
        bool const level = scales_level(lane);
        // Four times larger for kind 0, the same ratio as in the MIN and MAX drags.
        double const step = (destination_of(model.preset(), lane.target).kind == 0 ? 0.08 : 0.02) * fine;
        Idle const idle;
        View const v = view_of(lane, idle.values, false);
        if (h.zone == Zone::MIN) {
            apply_ends(lane, v.min + step * e.delta, v.max);
        } else if (h.zone == Zone::MAX) {
            apply_ends(lane, v.min, v.max + step * e.delta);
        } else if (!level && (h.zone == Zone::TRACK || h.zone == Zone::SHAPE)) {
            route.curve =
                static_cast<float>(std::clamp(double(route.curve) + 0.05 * e.delta * fine, -1.0, 1.0));
            apply_route(route);
        } else if (level && h.zone == Zone::SHAPE && route.range == 0) {
            // Steps the size and then restores the sign: with a step of 0.02, one notch takes a
            // depth of -0.5 to -0.52.
            double const a = std::min(std::fabs(double(route.depth)), 1.0);
            double const depth = std::clamp(a + step * e.delta, 0.0, 1.0);
            route.depth = static_cast<float>(route.depth < 0.0f ? -depth : depth);
            apply_route(route);
        }
        return;
    }
    int const count = int(lanes.size());
    if (count <= kShown) return;
    // A positive delta moves towards the first lane. With five lanes and three shown, scroll runs
    // from 0 to 2; a delta that rounds to 0 leaves it as it is.
    scroll = std::clamp(scroll - int(std::lround(e.delta)), 0, count - kShown);
    refresh();
}

void LinkInspector::hover(double x, double y) {
    hovered = true;
    hover_point = {x, y};
}

void LinkInspector::leave() {
    hovered = false;
    hover_point = {-1.0, -1.0};
}

// Edits already sent by the gesture stay in the patch, and an open text entry stays open.
void LinkInspector::cancel() {
    hovered = false;
    clear_gesture();
    moving = false;
}

void LinkInspector::begin_edit(int lane, int field) {
    if (!shown(lane)) return;
    edit_lane = lane;
    edit_field = field;
    // Starts empty rather than with the old value, so committing without typing changes nothing.
    edit_text.clear();
}

bool LinkInspector::key(KeyEvent const& k) {
    if (edit_lane < 0) return false;
    switch (k.code) {
    case KeyKind::character:
        if (entry_char(k.character) && edit_text.size() < kEntryChars) edit_text.push_back(char(k.character));
        break;
    case KeyKind::paste:
        // Filtered character by character: pasting "12.5 Hz" leaves "12.5".
        for (char const c : k.text)
            if (entry_char(static_cast<unsigned char>(c)) && edit_text.size() < kEntryChars)
                edit_text.push_back(c);
        break;
    case KeyKind::enter:
        commit_edit();
        break;
    case KeyKind::backspace:
        if (!edit_text.empty()) edit_text.pop_back();
        break;
    default:
        break;
    }
    return true;
}

void LinkInspector::commit_edit() {
    // Copied first because cancel_edit closes the entry, which must happen on every path,
    // including text that gives no number.
    int const lane_index = edit_lane;
    int const field = edit_field;
    std::string const text = edit_text;
    cancel_edit();
    if (!shown(lane_index) || text.empty()) return;
    // Locale-free: a host's decimal-comma locale must not turn "0.5" into 0.
    double value = 0.0;
    if (!leading_decimal(text, value)) return;
    Lane const lane = visible[std::size_t(lane_index)];
    if (route_of(lane) == nullptr) return;
    DisplayUnit const u = display_unit(destination_of(model.preset(), lane.target));
    // The typed number is in the unit shown and is divided back to a route value: with a scale of
    // 100, typing 50 stores 0.5.
    if (u.scale == 0.0) return;
    Idle const idle;
    View const v = view_of(lane, idle.values, false);
    if (field == 0)
        apply_ends(lane, value / u.scale, v.max);
    else
        apply_ends(lane, v.min, value / u.scale);
}

void LinkInspector::apply_route(RouteData const& r) {
    RouteData const* stored = route_of({r.source, r.target});
    // Source and target already match through the lookup. The exact comparison keeps a drag that
    // has come to rest at a bound from sending the same route again and again.
    if (stored != nullptr && stored->depth == r.depth && stored->offset == r.offset &&
        stored->bipolar == r.bipolar && stored->curve == r.curve && stored->range == r.range)
        return;
    Edit edit{};
    edit.kind = static_cast<std::uint8_t>(EditKind::Route);
    edit.index = r.source;
    edit.sub = r.target;
    edit.value = 0.0f;
    edit.links.count = 1;
    edit.links.routes[0] = r;
    model.send(edit);
    // After the send, as the model applies the edit at once and the axes are to follow the new
    // route.
    update_axes();
}

// Stores the ends as offset and span: 0.25 and 0.75 become offset 0.25 and depth 0.5. Ends are
// clamped to 0..limit for a level and to -limit..limit otherwise; `a` may exceed `b`, giving a
// negative depth.
void LinkInspector::apply_ends(Lane const& lane, double a, double b) {
    RouteData const* stored = route_of(lane);
    if (stored == nullptr) return;
    RouteData const route = *stored;
    bool const level = scales_level(lane);
    double const bound = limit(lane);
    double const low = level ? 0.0 : -bound;
    a = std::clamp(a, low, bound);
    b = std::clamp(b, low, bound);
    // Writing a level route always sets range to 1. Returning when the ends are unchanged lets a
    // range 0 route keep its form, and with it the SWAP cycle and the SHAPE depth.
    if (level) {
        if (route.range != 0) {
            if (a == double(route.offset) && b == double(route.offset) + double(route.depth)) return;
        } else {
            Idle const idle;
            View const v = view_of(lane, idle.values, false);
            if (v.min == a && v.max == b) return;
        }
    }
    RouteData next = route;
    next.offset = static_cast<float>(a);
    next.depth = static_cast<float>(b - a);
    next.bipolar = 0;
    next.range = level ? 1 : 0;
    apply_route(next);
}

void LinkInspector::set_depth(double depth) {
    if (!macro()) return;
    send_macro(int(MacroMember::Depth), std::clamp(depth, -1.0, 2.0));
}

void LinkInspector::set_position(double position) {
    if (!macro() || source >= kModulators) return;
    // Manual goes first, so the macro is already in that mode when the value arrives; it is sent
    // only if it was off.
    if (model.preset().macros[source].manual == 0) send_macro(int(MacroMember::Manual), 1.0);
    send_macro(int(MacroMember::Value), std::clamp(position, 0.0, 1.0));
}

void LinkInspector::tick(double now) {
    double dt = now - last_tick;
    // Written as a negation so that a NaN is caught along with a clock that ran backwards.
    if (!(dt >= 0.0)) dt = 0.0;
    // A long pause counts as 0.1 seconds at most.
    if (dt > 0.1) dt = 0.1;
    appear = std::min(appear + dt / kAppearSeconds, 1.0);
    last_tick = now;
    refresh();
    if (closed) return;
    sample_clock += dt;
    if (sample_clock < kSamplePeriod) return;
    // Keeps the remainder so the average rate holds. A long frame still gives one sample: 0.075
    // seconds on the clock leave about 0.008.
    sample_clock = std::fmod(sample_clock, kSamplePeriod);

    float values[kModulators];
    bool const live = source_values(model, values);
    Result const r = result_at(values, live);
    std::array<View, kShown> views{};
    bool active = r.live;
    for (std::size_t i = 0; i < visible.size() && i < std::size_t(kShown); ++i) {
        views[i] = view_of(visible[i], values, live);
        active = active || views[i].live;
    }
    // After the last live value, 96 more samples are written, just enough to push the old curve
    // out of the ring. Then sampling stops, and `samples` no longer changes the live hash.
    if (active) {
        hold = kHistory;
    } else if (hold <= 0) {
        return;
    } else {
        --hold;
    }
    for (std::size_t i = 0; i < std::size_t(kShown); ++i) {
        if (i < visible.size()) {
            std::int64_t const key = visible[i].key();
            // The slot now shows another lane, after a scroll for example, so the former lane's
            // samples are wiped.
            if (key != history_keys[i]) {
                histories[i].fill(kNaN);
                history_keys[i] = key;
            }
            histories[i][std::size_t(history_pos)] = views[i].live ? static_cast<float>(views[i].now) : kNaN;
        } else {
            histories[i][std::size_t(history_pos)] = kNaN;
        }
    }
    result_history[std::size_t(history_pos)] = r.available ? static_cast<float>(r.result) : kNaN;
    samples += 1;
    // One write position serves all the histories, so it must advance once per sample, after every
    // one of them has been written.
    history_pos = (history_pos + 1) % kHistory;
}

// Covers what can change the picture between frames. `samples` stands in for the history contents,
// which are not hashed themselves.
void LinkInspector::live_hash(Hash& h) const {
    mix_in(h, appear);
    mix_in(h, std::int32_t(samples));
    mix_in(h, std::int32_t(scroll));
    mix_in(h, std::uint64_t(lanes.size()));
    mix_in(h, std::int32_t(drag_zone));
    mix_in(h, std::int32_t(drag_lane));
    mix_in(h, std::int32_t(drag_end));
    mix_in(h, std::int32_t(edit_lane));
    mix_in(h, std::int32_t(edit_field));
    h.bytes(edit_text.data(), edit_text.size());
    // The length closes the variable-length text, so its bytes can't run together with the fields
    // after it.
    mix_in(h, std::uint64_t(edit_text.size()));
    // The zone under the pointer is hashed and not the position, so moving within one zone leaves
    // the signature unchanged.
    Hit const hover_hit = hovered_hit();
    mix_in(h, std::int32_t(hover_hit.lane));
    mix_in(h, std::int32_t(hover_hit.zone));
    float values[kModulators];
    bool const live = source_values(model, values);
    for (Lane const& lane : visible) {
        mix_in(h, std::int32_t(lane.source));
        mix_in(h, std::int32_t(lane.target));
        View const v = view_of(lane, values, live);
        h.flag(v.live);
        mix_in(h, v.now);
    }
    Result const r = result_at(values, live);
    h.flag(r.available);
    h.flag(r.live);
    mix_in(h, r.input);
    mix_in(h, r.delta);
    mix_in(h, r.result);
}

} // namespace velmorant::ui
