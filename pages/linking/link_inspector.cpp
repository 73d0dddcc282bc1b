/*
 * Models the panel that inspects the links of a set of targets or of one macro, and keeps its
 * rows, size and scales in step with the patch. refresh() rebuilds the lanes from the routes,
 * picks the scrolled window of them, then updates the axes and, if the row count changed, the
 * layout. view_of() turns a lane's route into its reach and present value, and result_at() merges
 * lanes sharing one target into a single position and text. A lane names its route by source and
 * target, so route_of() finds the route afresh for each view. Hit tests and track positions both
 * take their geometry from zone_rect().
 */
#include "pages/linking/link_inspector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/modules.h"
#include "model/routes.h"
#include "model/targets.h"
#include "pages/linking/modulation_targets.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The left and top edges count and the right and bottom ones do not, so two rectangles that touch
// never both claim a point.
bool inside(Rect const& r, double px, double py) {
    return r.x <= px && px < r.x + r.w && r.y <= py && py < r.y + r.h;
}

// An oscillator slot 0..7 that holds an oscillator, or null.
Oscillator const* oscillator_at(Patch const& patch, int slot_id) {
    int const n = slot_id - kOscSlotBase;
    if (n < 0 || n >= kOscillatorSlots) return nullptr;
    Oscillator const& osc = patch.oscillators[n];
    return osc.kind == OscKind::Empty ? nullptr : &osc;
}

// Finds a module by its id, not its place in the rack; the count is clamped first so that a bad
// one cannot lead past the array. Callers must handle null, as a target can outlive its module.
ModuleData const* module_with_id(Patch const& patch, int id) {
    int const count = std::clamp(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i)
        if (patch.rack.modules[i].id == id) return &patch.rack.modules[i];
    return nullptr;
}

// A target id packs slot and parameter as slot * kTargetParams + parameter; parameter 0 of an
// oscillator slot is its level.
bool osc_level_target(int target) {
    int const slot = target / kTargetParams;
    return slot >= kOscSlotBase && slot < kOscSlotBase + kOscillatorSlots && target % kTargetParams == 0;
}

// From a value to 0..1 on its control: logarithmic for frequencies, else linear.
double generic_position(ParamInfo const& info, double v, bool logarithmic) {
    // On a 20 to 20000 logarithmic range, 200 gives ln(10) / ln(1000) = 1/3. An empty range, or a
    // bound or value the logarithm cannot take, gives 0 instead of a NaN.
    double const lo = info.min;
    double const hi = info.max;
    if (logarithmic) {
        if (lo > 0.0 && hi > lo && v > 0.0) return std::clamp(std::log(v / lo) / std::log(hi / lo), 0.0, 1.0);
        return 0.0;
    }
    if (hi > lo) return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    return 0.0;
}

bool hz_unit(ParamInfo const& info) {
    return std::string_view(info.unit) == "Hz";
}

// Every read-out goes through the locale-free number pair: hosts set the process locale.
std::string gain_text(double db) {
    return signed_decimal_text(db, 1) + " dB";
}

std::string q_text(double q) {
    return "Q " + decimal_text(q, 2);
}

std::string percent_text(double percent) {
    return decimal_text(percent, 0) + "%";
}

std::string signed_percent_text(double percent) {
    return signed_decimal_text(percent, 0) + "%";
}

// A target's modulated value in its own unit, with the same clamps as its control position.
struct Modulated {
    bool found = false;
    double value = 0.0; // oscillator level, parameter, gain, frequency or Q
};

// Applies a modulation amount m to one oscillator parameter. Most cases scale m by the parameter's
// span first, but blend and wt_position take m as it is. Level has no case here and comes back as
// not found, because kind 4 is handled by the callers.
Modulated osc_value(Oscillator const& osc, int param, double m, double span) {
    double const x = m * span;
    switch (param) {
    case 1:
        return {true, std::clamp(double(osc.octave) + x, -3.0, 3.0)};
    case 2:
        return {true, std::clamp(double(osc.semitone) + x, -12.0, 12.0)};
    case 3:
        return {true, std::clamp(double(osc.fine) + x, -100.0, 100.0)};
    case 4:
        // The first fmod can leave a negative remainder, so a turn is added and the wrap repeated:
        // -30 becomes 330, and 370 becomes 10.
        return {true, std::fmod(std::fmod(double(osc.phase) + x, 360.0) + 360.0, 360.0)};
    case 5:
        return {true, std::clamp(double(osc.high_cut) * std::exp2(x), 20.0, 20000.0)};
    case 6:
        return {true, std::clamp(double(osc.blend) + m, 0.0, 1.0)};
    case 7:
        return {true, std::clamp(double(osc.wt_position) + m, 0.0, 1.0)};
    default:
        return {};
    }
}

// One unit of m is worth 24 dB of gain, 5 octaves of frequency or 4 octaves of Q, the same factors
// display_unit() reports. So m = 0.2 takes 1000 Hz to 2000 Hz, and m = 0.25 doubles Q. A missing
// module or a band out of range gives a result with found unset.
Modulated eq_value(Patch const& patch, Destination const& d, double m) {
    ModuleData const* module = module_with_id(patch, d.slot);
    if (module == nullptr || d.band < 0 || d.band >= kEqBands) return {};
    BandData const& band = module->bands[d.band];
    if (d.kind == 0) {
        double const range = module->gain_limit;
        return {true, std::clamp(double(band.gain) + 24.0 * m, -range, range)};
    }
    if (d.kind == 1) {
        auto const f = static_cast<float>(
            std::clamp(double(band.freq) * std::exp2(std::clamp(5.0 * m, -20.0, 20.0)), 20.0, 20000.0));
        return {true, f};
    }
    auto const q = static_cast<float>(
        std::clamp(double(band.q) * std::exp2(std::clamp(4.0 * m, -16.0, 16.0)), double(0.05f), 64.0));
    // The floor is the float 0.05f widened to double, and normalised_value() divides by that same
    // number, so a Q at the floor lands on exactly 0.
    return {true, q};
}

// The parameter index is checked against 0..9 before the array is read. A result with found set
// also promises that d.info is not null, which normalised_value() and absolute() rely on.
Modulated module_value(Patch const& patch, Destination const& d, double m) {
    ModuleData const* module = module_with_id(patch, d.slot);
    if (module == nullptr || d.info == nullptr || d.param < 0 || d.param > 9) return {};
    return {true, std::clamp(double(module->params[d.param]) + m * d.info->span, double(d.info->min),
                             double(d.info->max))};
}

} // namespace

DisplayUnit display_unit(Destination const& d) {
    switch (d.kind) {
    case 0:
        return {24.0, "dB", 1};
    case 1:
        return {5.0, "oct", 2};
    case 2:
        return {4.0, "Q oct", 2};
    case 4:
        return {100.0, "%", 0};
    case 3:
    case 5:
        if (d.info == nullptr) return {};
        // BLEND and WT POSITION move the position itself, shown in per cent like their absolute text.
        if (d.kind == 5 && (d.param == 6 || d.param == 7)) return {100.0 * d.info->span, "%", 1};
        return {d.info->span, d.info->unit, std::clamp(int(d.info->decimals), 0, 3)};
    default:
        return {};
    }
}

std::string number_text(double value, int decimals, std::string const& unit) {
    std::string text = decimal_text(value, decimals);
    if (unit.empty()) return text;
    if (unit == "%") return text + "%";
    return text + " " + unit;
}

std::string frequency_text(double hz) {
    return hz < 1000.0 ? decimal_text(hz, 0) + " Hz" : decimal_text(hz / 1000.0, 2) + " kHz";
}

namespace {

// Far above any component's pre-order number, so apart from every painter layer's further layers.
constexpr int kInspectorLayers = 1 << 20;

// The editor's slots are reused, so a closed inspector's layer is overwritten by the next one's
// rather than left behind in the renderer.
int take_layer(std::vector<bool>& slots) {
    // Takes the lowest free slot and grows the list when none is free: with slots 0 and 2 taken,
    // the next inspector gets 1.
    std::size_t slot = 0;
    while (slot < slots.size() && slots[slot]) ++slot;
    if (slot == slots.size()) slots.push_back(false);
    slots[slot] = true;
    return extra_layer_id(kInspectorLayers + int(slot), 0);
}

void give_back_layer(std::vector<bool>& slots, int id) {
    // Undoes the numbering of extra_layer_id(), so it must change along with that function. An id
    // below the inspector range wraps to a huge index and fails the bounds test, leaving the slots
    // alone.
    std::size_t const slot = std::size_t((-id - 1) / 256 - kInspectorLayers);
    if (slot < slots.size()) slots[slot] = false;
}

} // namespace

LinkInspector::LinkInspector(EditorModel& editor_model, std::string inspector_title, std::vector<int> ids,
                             int inspected, double x, double y, Size window_size, double now)
    : model(editor_model), title(std::move(inspector_title)), targets(std::move(ids)), source(inspected),
      window(window_size), anchor{x, y}, last_tick(now) {
    id = "inspector";
    // Qualified because this class has its own member named visible, the list of lanes on show.
    Component::visible = true;
    rect = {};
    for (auto& history : histories) history.fill(kNaN);
    history_keys.fill(-1);
    result_history.fill(kNaN);
    cache_layer = take_layer(model.inspector_layer_slots());
    if (title.empty() && source >= 0) title = source_name(model.preset(), source);
    refresh();
    // The first layout has a zero width, so it takes its top from the anchor and then sets the
    // size. The left edge is chosen next: 22 units right of the anchor, or to its left if the
    // panel would pass the window's edge. The second layout keeps that top.
    layout();
    double left = anchor.x + 22.0;
    if (left + kWidth > window.width - 6.0) left = anchor.x - 22.0 - kWidth;
    left = std::clamp(left, 6.0, std::max(6.0, window.width - 6.0 - kWidth));
    rect.x = std::floor(left);
    layout();
}

LinkInspector::~LinkInspector() {
    give_back_layer(model.inspector_layer_slots(), cache_layer);
}

// Must run after routes change, since the lanes, the visible rows and the axes are rebuilt here
// and nowhere else in this file. In macro mode a lane is kept for its source, otherwise for a
// target in the inspected list. Routes with a source out of range or a target below 1 are dropped.
void LinkInspector::refresh() {
    Patch const& patch = model.preset();
    lanes.clear();
    int const count = std::clamp(patch.routes.count, 0, kScanRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        if (route.source < 0 || route.source >= kModulators || route.target < 1) continue;
        bool const keep = macro() ? route.source == source
                                  : std::find(targets.begin(), targets.end(), route.target) != targets.end();
        if (keep) lanes.push_back({route.source, route.target});
    }
    // With no lanes left the inspector closes, unless its source is a listed macro, which stays
    // open without links. The early return leaves the previous rows and axes as they were.
    if (lanes.empty() && (source < 0 || source >= kModulators || !modulator_listed(patch, source) ||
                          patch.mod_is_macro[source] == 0)) {
        closed = true;
        return;
    }
    std::size_t const shown_before = visible.size();
    int const lane_count = int(lanes.size());
    // Removing links can leave the scroll past the end, so it is pulled back before the window is
    // cut; with kShown lanes or fewer it becomes 0.
    scroll = std::clamp(scroll, 0, std::max(lane_count - kShown, 0));
    visible.assign(lanes.begin() + scroll, lanes.begin() + std::min(scroll + kShown, lane_count));
    std::int64_t key = 0;
    int const common = common_target();
    // Key 0 stands for no result and cannot clash, as kept targets start at 1. The low bit tells
    // an oscillator level from other kinds: target 37 gives 75 as a level and 74 otherwise. A
    // changed key wipes the history, so curves of two different results never join.
    if (result_available() && common >= 0)
        key = std::int64_t(common) * 2 + (destination_of(patch, common).kind == 4 ? 1 : 0);
    if (key != result_key) {
        result_history.fill(kNaN);
        result_key = key;
    }
    update_axes();
    if (visible.size() != shown_before && rect.w > 0.0) layout();
}

// Heights add up per part: two rows with a result block need 248 + 112 + 4 units plus lanes_top().
// An empty list still reserves one row. A width above zero marks a panel that already has a place,
// so rect.w must not be set before the top is chosen.
void LinkInspector::layout() {
    double const n = visible.empty() ? 1.0 : double(visible.size());
    double const height = 124.0 * n + lanes_top() + (result_available() ? 112.0 : 0.0) +
                          (lanes.size() > std::size_t(kShown) ? 18.0 : 0.0) + 4.0;
    double const top = rect.w > 0.0 ? rect.y : anchor.y - 40.0;
    // The inner max keeps the clamp's bounds in order when the panel is taller than the window;
    // the top then sits at 6.
    rect.y = std::clamp(top, 6.0, std::max(6.0, window.height - 6.0 - height));
    rect.h = height;
    rect.w = kWidth;
}

// Returns a pointer into the patch's own route array, or null once the route is gone. If two
// routes share source and target, the first one answers for both.
RouteData const* LinkInspector::route_of(Lane const& lane) const {
    Patch const& patch = model.preset();
    int const count = std::clamp(patch.routes.count, 0, kScanRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = patch.routes.items[i];
        if (route.source == lane.source && route.target == lane.target) return &route;
    }
    return nullptr;
}

// A modulator that is not a macro multiplies an oscillator's level, where other links add to their
// target. view_of(), limit() and update_axes() all branch on this, so they must agree on it.
bool LinkInspector::scales_level(Lane const& lane) const {
    if (!osc_level_target(lane.target)) return false;
    if (lane.source < 0 || lane.source >= kModulators) return true;
    return model.preset().mod_is_macro[lane.source] == 0;
}

double LinkInspector::limit(Lane const& lane) const {
    if (scales_level(lane)) return 1.5;
    return destination_of(model.preset(), lane.target).kind == 0 ? 16.0 : 4.0;
}

// Gives -1 both for no lanes and for lanes with differing targets.
int LinkInspector::common_target() const {
    if (lanes.empty()) return -1;
    int const target = lanes.front().target;
    for (Lane const& lane : lanes)
        if (lane.target != target) return -1;
    return target;
}

bool LinkInspector::result_available() const {
    int const target = common_target();
    if (target < 0) return false;
    Patch const& patch = model.preset();
    if (!valid_target(patch, target)) return false;
    // On a level the lanes are multiplied together, and a macro's lane adds instead, so one macro
    // among them leaves no single result to show.
    if (osc_level_target(target))
        for (Lane const& lane : lanes)
            if (lane.source >= 0 && lane.source < kModulators && patch.mod_is_macro[lane.source] != 0)
                return false;
    return true;
}

LinkInspector::View LinkInspector::view_of(Lane const& lane, float const (&values)[kModulators],
                                           bool live) const {
    View view;
    RouteData const* route = route_of(lane);
    if (route == nullptr) return view;
    double v = -1.0;
    if (live && lane.source >= 0 && lane.source < kModulators) {
        v = values[lane.source];
        view.live = v >= 0.0 && model.preset().envelopes[lane.source].on != 0;
    }
    if (scales_level(lane)) {
        view.level = true;
        view.neutral = 1.0;
        if (route->range != 0) {
            view.min = route->offset;
            view.max = double(route->offset) + double(route->depth);
        } else {
            // A depth of 0.4 gives a = 0.4 and b = 0.6: the level runs from 0.6 to 1.0, or from
            // 0.8 to 1.2 when bipolar. A depth of -0.4 gives min = 1.0 and max = 0.6, so min may
            // exceed max and the level falls as the source rises.
            double const a = std::min(std::fabs(double(route->depth)), 1.0);
            double const b = 1.0 - a;
            if (route->bipolar != 0) {
                view.min = b + 0.5 * a;
                view.max = b + 1.5 * a;
            } else if (route->depth >= 0.0f) {
                view.min = b;
                view.max = b + a;
            } else {
                view.min = b + a;
                view.max = b;
            }
        }
        // A lane that is not live counts as 1.0, which leaves the product in result_at()
        // unchanged.
        view.now = view.live ? std::lerp(view.min, view.max, std::min(v, 1.0)) : 1.0;
        return view;
    }
    // A bipolar route is centred on its offset: depth 0.5 and offset 0.1 reach from -0.15 to 0.35.
    float const base = route->offset - (route->bipolar != 0 ? route->depth / 2.0f : 0.0f);
    view.min = base;
    view.max = double(base) + double(route->depth);
    if (view.live) {
        auto s = static_cast<float>(v);
        // The curve bends the source before the bipolar shift, since a negative base cannot take a
        // fractional power. Curve 0.5 means exponent 2, so 0.5 becomes 0.25; with the bipolar
        // route above, now is 0.5 * (0.25 - 0.5) + 0.1 = -0.025.
        if (route->curve != 0.0f) s = std::pow(std::clamp(s, 0.0f, 1.0f), std::exp2(2.0f * route->curve));
        if (route->bipolar != 0) s -= 0.5f;
        view.now = route->depth * s + route->offset;
    }
    return view;
}

// A macro's link is scaled again by the macro's own depth: 0.4 at depth 0.5 adds 0.2.
double LinkInspector::contribution(Lane const& lane, View const& view, Patch const& patch) const {
    bool const is_macro =
        lane.source >= 0 && lane.source < kModulators && patch.mod_is_macro[lane.source] != 0;
    return is_macro ? view.now * double(patch.macros[lane.source].depth) : view.now;
}

void LinkInspector::update_axes() {
    float const idle[kModulators] = {};
    for (std::size_t i = 0; i < visible.size() && i < std::size_t(kShown); ++i) {
        Lane const& lane = visible[i];
        std::int64_t const key = lane.key();
        View const v = view_of(lane, idle, false);
        if (scales_level(lane)) {
            axes[i] = {0.0, 1.5};
            axis_keys[i] = key;
            continue;
        }
        double const span = limit(lane);
        // The range takes in both ends of the reach and an eighth of the limit either side of
        // neutral, so a tiny depth still gets a readable scale. With limit 4, neutral 0 and a
        // reach of 0 to 0.5, it is -0.5 to 0.5, the pad is 0.18 and the axis -0.68 to 0.68.
        double const lo = std::min({v.max, v.min, v.neutral - span / 8.0});
        double const hi = std::max({v.max, v.min, v.neutral + span / 8.0});
        double const pad = 0.18 * std::max(span / 4.0, hi - lo);
        // A row showing a different lane gets a fresh axis. For the same lane the axis may grow
        // but not shrink, and it stays fixed while that row's track is dragged, so the scale does
        // not slide under the pointer.
        if (key != axis_keys[i]) {
            axis_keys[i] = key;
            axes[i] = {lo - pad, hi + pad};
        } else if (!(drag_zone == Zone::TRACK && drag_lane == int(i))) {
            if (axes[i].lo > lo) axes[i].lo = lo - pad;
            if (hi > axes[i].hi) axes[i].hi = hi + pad;
        }
    }
}

// Maps a target with the total modulation m applied to 0..1, where m = 0 gives the unmodulated
// position. A missing oscillator, module or band gives 0.
double LinkInspector::normalised_value(int target, double m) const {
    Patch const& patch = model.preset();
    Destination const d = destination_of(patch, target);
    switch (d.kind) {
    case 4: {
        Oscillator const* osc = oscillator_at(patch, d.slot);
        return osc ? std::clamp(double(osc->level) + m, 0.0, 1.0) : 0.0;
    }
    case 5: {
        Oscillator const* osc = oscillator_at(patch, d.slot);
        if (osc == nullptr || d.info == nullptr) return 0.0;
        Modulated const value = osc_value(*osc, d.param, m, d.info->span);
        if (!value.found) return 0.0;
        if (d.param == 6 || d.param == 7) return value.value;
        return generic_position(*d.info, value.value, d.param == 5 || hz_unit(*d.info));
    }
    case 3: {
        Modulated const value = module_value(patch, d, m);
        return value.found ? generic_position(*d.info, value.value, hz_unit(*d.info)) : 0.0;
    }
    case 0:
    case 1:
    case 2: {
        Modulated const value = eq_value(patch, d, m);
        if (!value.found) return 0.0;
        // Gain spans -36 to 48 dB here, so 0 dB sits at 36 / 84, about 0.43. Frequency is
        // logarithmic over 20 to 20000 Hz, and Q over its clamp range up to 64.
        if (d.kind == 0) return std::clamp((value.value + 36.0) / 84.0, 0.0, 1.0);
        if (d.kind == 1) return std::clamp(std::log(value.value / 20.0) / std::log(1000.0), 0.0, 1.0);
        return std::clamp(std::log(value.value / double(0.05f)) / 7.154615342012502, 0.0, 1.0);
    }
    default:
        return 0.0;
    }
}

// Uses the lane for its target alone; m is the whole modulation, not that lane's share. Text comes
// from the same helpers as normalised_value(), so both stop at the same limits. An empty string
// means there is nothing to read.
std::string LinkInspector::absolute(Lane const& lane, double m) const {
    Patch const& patch = model.preset();
    Destination const d = destination_of(patch, lane.target);
    switch (d.kind) {
    case 4: {
        Oscillator const* osc = oscillator_at(patch, d.slot);
        return osc ? number_text(100.0 * std::clamp(double(osc->level) + m, 0.0, 1.0), 0, "%")
                   : std::string();
    }
    case 5: {
        Oscillator const* osc = oscillator_at(patch, d.slot);
        if (osc == nullptr || d.info == nullptr) return {};
        Modulated const value = osc_value(*osc, d.param, m, d.info->span);
        if (!value.found) return {};
        switch (d.param) {
        case 1:
            return number_text(value.value, 2, "oct");
        case 2:
            return number_text(value.value, 2, "st");
        case 3:
            return number_text(value.value, 1, "ct");
        case 4:
            return number_text(value.value, 1, "deg");
        case 5:
            return frequency_text(value.value);
        default:
            return number_text(100.0 * value.value, 0, "%");
        }
    }
    case 3: {
        Modulated const value = module_value(patch, d, m);
        if (!value.found) return {};
        return number_text(value.value, std::clamp(int(d.info->decimals), 0, 3), d.info->unit);
    }
    case 0:
    case 1:
    case 2: {
        Modulated const value = eq_value(patch, d, m);
        if (!value.found) return {};
        if (d.kind == 0) return gain_text(value.value);
        if (d.kind == 1) return frequency_text(value.value);
        return q_text(value.value);
    }
    default:
        return {};
    }
}

LinkInspector::Result LinkInspector::result_at(float const (&values)[kModulators], bool live) const {
    Result result;
    result.target = common_target();
    if (result.target < 0 || !result_available()) return result;
    Patch const& patch = model.preset();
    Destination const d = destination_of(patch, result.target);
    result.available = true;
    if (d.kind == 4) {
        result.level = true;
        Oscillator const* osc = oscillator_at(patch, d.slot);
        double const base = osc ? std::clamp(double(osc->level), 0.0, 1.0) : 0.0;
        double product = 1.0;
        for (Lane const& lane : lanes) {
            View const view = view_of(lane, values, live);
            product *= view.now;
            result.live = result.live || view.live;
        }
        result.result = std::clamp(product * base, 0.0, 1.0);
        result.delta = result.result - base;
        result.input = base;
        result.input_text = percent_text(100.0 * base);
        result.result_text = percent_text(100.0 * result.result);
        result.delta_text = signed_percent_text(100.0 * result.delta);
        return result;
    }
    // The contributions are summed before the target's limits apply, so +0.5 and -0.5 cancel even
    // where one of them alone would hit a limit. Taking lanes.front() is valid because a common
    // target implies at least one lane, all with that target.
    double sum = 0.0;
    for (Lane const& lane : lanes) {
        View const view = view_of(lane, values, live);
        sum += contribution(lane, view, patch);
        result.live = result.live || view.live;
    }
    result.input = normalised_value(result.target, 0.0);
    result.result = normalised_value(result.target, sum);
    result.delta = result.result - result.input;
    result.input_text = absolute(lanes.front(), 0.0);
    result.result_text = absolute(lanes.front(), sum);
    return result;
}

LinkInspector::Result LinkInspector::combined() const {
    float values[kModulators];
    // Values below 0 mean not running: view_of() treats a lane as live from 0 upwards.
    std::fill(std::begin(values), std::end(values), -1.0f);
    bool const live = modulation_now(model.preset(), model.live(), values);
    if (!live) std::fill(std::begin(values), std::end(values), -1.0f);
    return result_at(values, live);
}

// Row zones step by 124 units per lane, which must match the row height in layout(); header and
// macro zones ignore the lane. TITLE spans the full width and so overlaps CLOSE and PIN.
Rect LinkInspector::zone_rect(int lane, Zone zone) const {
    double const x = rect.x;
    double const y = rect.y;
    double const w = rect.w;
    double const left = x + 14.0;
    double const inner = w - 28.0;
    double const top = y + lanes_top() + 124.0 * lane;
    switch (zone) {
    case Zone::CLOSE:
        return {x + w - 32.0, y + 8.0, 22.0, 22.0};
    case Zone::PIN:
        return {x + w - 58.0, y + 8.0, 22.0, 22.0};
    case Zone::TITLE:
        return {x, y, w, 34.0};
    case Zone::DEL:
        return {left + inner - 24.0, top + 2.0, 24.0, 18.0};
    case Zone::SWAP:
        return {left + inner - 72.0, top + 2.0, 44.0, 18.0};
    case Zone::TRACK:
        return {left, top + 26.0, inner, 30.0};
    case Zone::MIN:
        return {left, top + 96.0, 92.0, 22.0};
    case Zone::MAX:
        return {left + 98.0, top + 96.0, 92.0, 22.0};
    case Zone::SHAPE:
        return {left + 196.0, top + 96.0, inner - 196.0, 22.0};
    case Zone::MACRO_DEPTH:
        return {left, y + 44.0, inner, 22.0};
    case Zone::MACRO_POSITION:
        return {left, y + 72.0, inner - 84.0, 22.0};
    case Zone::MACRO_MODE:
        return {left + inner - 78.0, y + 72.0, 78.0, 22.0};
    default:
        return {};
    }
}

// Maps a value to the track with 10 units free at each end, and values off the axis stop at the
// ends. On a level's axis of 0 to 1.5, 0.75 falls in the middle.
double LinkInspector::track_x(int lane, double value) const {
    Rect const r = zone_rect(lane, Zone::TRACK);
    Axis const axis = lane >= 0 && lane < kShown ? axes[lane] : Axis{};
    double const t = (value - axis.lo) / (axis.hi - axis.lo);
    // A degenerate axis puts the value at the track's start rather than nowhere.
    double const along = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    return r.x + 10.0 + (r.w - 20.0) * along;
}

double LinkInspector::track_end_x(int lane, bool max) const {
    View view;
    if (lane >= 0 && std::size_t(lane) < visible.size()) {
        float const idle[kModulators] = {};
        view = view_of(visible[lane], idle, false);
    }
    return track_x(lane, max ? view.max : view.min);
}

// Order decides overlaps: CLOSE and PIN come before TITLE, which covers them. The lane returned is
// an index into the visible rows, not into the full list; -1 marks the header, macro and body
// zones.
LinkInspector::Hit LinkInspector::hit_at(double px, double py) const {
    if (!inside(rect, px, py)) return {};
    for (Zone zone : {Zone::CLOSE, Zone::PIN, Zone::TITLE})
        if (inside(zone_rect(-1, zone), px, py)) return {-1, zone};
    if (macro())
        for (Zone zone : {Zone::MACRO_DEPTH, Zone::MACRO_POSITION, Zone::MACRO_MODE})
            if (inside(zone_rect(-1, zone), px, py)) return {-1, zone};
    for (int i = 0; i < int(visible.size()); ++i)
        for (Zone zone : {Zone::DEL, Zone::SWAP, Zone::TRACK, Zone::MIN, Zone::MAX, Zone::SHAPE})
            if (inside(zone_rect(i, zone), px, py)) return {i, zone};
    return {-1, Zone::BODY};
}

// Covers position, height, title, source, pin and result target. Route depths and live values are
// left out, so a change in those alone does not alter the hash.
void LinkInspector::hash(Hash& h) const {
    h.bytes(&rect.x, sizeof rect.x);
    h.bytes(&rect.y, sizeof rect.y);
    h.bytes(&rect.h, sizeof rect.h);
    h.bytes(title.data(), title.size());
    std::uint64_t const length = title.size();
    h.bytes(&length, sizeof length);
    std::int32_t const inspected = source;
    h.bytes(&inspected, sizeof inspected);
    h.flag(pinned);
    h.flag(result_available());
    std::int32_t const common = common_target();
    h.bytes(&common, sizeof common);
}

// Drops the typed text without applying it and tells the caller whether an edit was open; a
// negative edit_lane means none is.
bool LinkInspector::cancel_edit() {
    bool const was_open = edit_lane >= 0;
    edit_lane = -1;
    edit_field = 0;
    edit_text.clear();
    return was_open;
}

} // namespace velmorant::ui
