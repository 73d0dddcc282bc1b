/*
 * Edits the bands of one EQ as points on a plane with logarithmic frequency across and linear gain
 * upwards. Band data is looked up by module id in the model's preset, copied, changed and sent
 * back as an edit, so the next read works from the patch and not from a stale copy. Two pairs of
 * mapping functions convert between frequency or gain and plane coordinates, and drags, adds and
 * the drawn points all go through them. A group drag is the exception to reading afresh:
 * begin_group_move records the starting frequencies and gains, and move_group computes from those,
 * so it has to be called second.
 */
#include "pages/point_editors/eq_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "model/band_types.h"
#include "model/edit_kinds.h"
#include "model/make_module.h"
#include "model/rack_edit.h"
#include "pages/linking/modulation_targets.h"
#include "pages/point_editors/band_links.h"
#include "widgets/decimal_text.h"
#include "widgets/hash.h"

namespace velmorant::ui {

namespace {

// A frequency ratio used as the base of the logarithmic axis, so the plane covers three decades.
// It has to agree with kPlaneLowHz and kPlaneHighHz, or the right edge would no longer map to the
// highest frequency.
constexpr double kPlaneDecades = 1000.0; // 20 kHz / 20 Hz
constexpr double kPlaneSpanDb = kPlaneTopDb - kPlaneBottomDb;
constexpr double kNoLimit = 1e9; // a group move of no bands is not held back

// Wheel steps per notch.
constexpr double kQOctavesPerNotch = 0.2;
constexpr double kCombStep = 0.03;
constexpr double kSpreadStep = 0.05;
constexpr double kFineNotch = 0.25;
constexpr float kMaxCombFeedback = 0.95f; // more rings on without end

// What a COMB band starts from when a band without feedback or mix becomes one.
constexpr float kCombStartFeedback = 0.6f;
constexpr float kCombStartMix = 0.5f;

constexpr const char* kEditLinkLabel = "Edit Modulation Link";
constexpr const char* kDot = "  \u00b7  ";

// Built at compile time: two views' editors read it from two threads, so it must never be
// written, not even once on first use.
constexpr ModuleData missing_module() {
    // An enabled EQ made of default bands, so that code reading through module() needs no separate
    // path for an id that is no longer in the rack.
    ModuleData module{};
    module.type = ModuleType::Eq;
    module.enabled = 1;
    module.id = 0;
    for (BandData& band : module.bands) band = default_band();
    module.band_count = 7;
    module.gain_limit = 96.0f;
    return module;
}

// Points lie in a unit square with y growing downwards, so a small y is a boost or a peak.
std::vector<Point> type_glyph(int32_t type) {
    switch (type) {
    case kBell:
        return {{0, 0.8}, {0.3, 0.75}, {0.45, 0.15}, {0.55, 0.15}, {0.7, 0.75}, {1, 0.8}};
    case kMultiPeak: {
        // Five peaks 0.2 apart, each 0.11 wide: the first spans 0.045 to 0.155 and the next starts
        // at 0.245, so x keeps rising along the line and the peaks stay apart.
        std::vector<Point> glyph{{0, 0.84}};
        for (const double c : {0.1, 0.3, 0.5, 0.7, 0.9})
            glyph.insert(glyph.end(),
                         {{c - 0.055, 0.8}, {c - 0.03, 0.5}, {c, 0.26}, {c + 0.03, 0.5}, {c + 0.055, 0.8}});
        glyph.push_back({1, 0.84});
        return glyph;
    }
    case kSpreadBell:
        return {{0, 0.85},    {0.2, 0.55}, {0.28, 0.7}, {0.38, 0.3}, {0.45, 0.55}, {0.5, 0.05},
                {0.55, 0.55}, {0.62, 0.3}, {0.72, 0.7}, {0.8, 0.55}, {1, 0.85}};
    case kLowShelf:
        return {{0, 0.2}, {0.3, 0.22}, {0.6, 0.78}, {1, 0.8}};
    case kHighShelf:
        return {{0, 0.8}, {0.4, 0.78}, {0.7, 0.22}, {1, 0.2}};
    case kLowCut:
        return {{0, 1}, {0.2, 0.6}, {0.36, 0.34}, {0.55, 0.27}, {1, 0.27}};
    case kHighCut:
        return {{0, 0.27}, {0.45, 0.27}, {0.64, 0.34}, {0.8, 0.6}, {1, 1}};
    case kNotch:
        return {{0, 0.25}, {0.34, 0.27}, {0.46, 0.5}, {0.5, 1}, {0.54, 0.5}, {0.66, 0.27}, {1, 0.25}};
    default: // COMB, and any id the table does not know
        return {{0, 0.8},     {0.125, 0.2}, {0.25, 0.8},  {0.375, 0.2}, {0.5, 0.8},
                {0.625, 0.2}, {0.75, 0.8},  {0.875, 0.2}, {1, 0.8}};
    }
}

const char* type_name(int32_t type) {
    for (const BandType& row : kBandTypes)
        if (row.id == type) return row.name;
    return "?";
}

std::string signed_text(double value, int decimals) {
    std::string text = decimal_text(value, decimals);
    // Zero gets a plus sign too, unless decimal_text already put a minus in front.
    if (text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

// Works in double and narrows only the final result, so a small wheel step is not rounded before
// the limit is applied. low must not exceed high.
float clamped(double value, double low, double high) {
    return static_cast<float>(std::clamp(value, low, high));
}

// The rect's width and height as divisors: a rect not yet laid out maps like a unit one.
double extent(double size) {
    return size > 0.0 ? size : 1.0;
}

} // namespace

// Types outside this list sit on the 0 dB line: point_of draws them there, and vertical drags
// leave their stored gain untouched, so it is still there if the type changes back.
bool band_has_gain(int32_t type) {
    return type == kLowShelf || type == kBell || type == kHighShelf || type == kMultiPeak ||
           type == kSpreadBell;
}

// adjust and describe both branch on this and on band_has_spread. No type is in both lists, so
// shift plus wheel has one meaning per type.
bool band_has_slope(int32_t type) {
    return type == kLowCut || type == kBell || type == kHighCut;
}

bool band_has_spread(int32_t type) {
    return type == kMultiPeak || type == kSpreadBell;
}

// The edit carries the whole band, not a single field. Callers therefore copy the current band,
// change what they need and send the copy; starting from an empty BandData would send blank values
// for the rest.
void send_band_edit(EditorModel& model, int module_id, int band, BandData const& data) {
    Edit edit;
    edit.kind = kind_of(EditKind::EqBand);
    edit.index = module_id;
    edit.sub = band;
    edit.band = data;
    model.send(edit);
}

EqEditor::EqEditor(EditorModel& editor_model, int id_of_module)
    : PointEditor(editor_model), module_id(id_of_module) {}

// Looks the module up on every call because its place in the rack can change. Don't keep the
// returned reference across a send, since that changes the patch it points into.
ModuleData const& EqEditor::module() const {
    static constexpr ModuleData kMissing = missing_module();
    Rack const& rack = model.preset().rack;
    int const found = find_module(rack, module_id);
    return found >= 0 ? rack.modules[std::size_t(found)] : kMissing;
}

double EqEditor::x_at_freq(double freq_hz) const {
    // With a low edge of 20 Hz, 200 Hz gives log(10) / log(1000) = 1/3, a third of the way across.
    // The frequency must be above zero for the logarithm to be finite.
    return rect.x + rect.w * std::log(freq_hz / kPlaneLowHz) / std::log(kPlaneDecades);
}

double EqEditor::freq_hz_at(double x) const {
    // The inverse of x_at_freq. Positions outside the rect give frequencies outside the plane, so
    // callers that store the result clamp it.
    return kPlaneLowHz * std::pow(kPlaneDecades, (x - rect.x) / extent(rect.w));
}

double EqEditor::y_at_gain(double gain_db) const {
    // Gain is subtracted from the top value because y grows downwards: kPlaneTopDb lands on the
    // rect's upper edge and kPlaneBottomDb on its lower one.
    return rect.y + rect.h * (kPlaneTopDb - gain_db) / kPlaneSpanDb;
}

double EqEditor::gain_db_at(double y) const {
    return kPlaneTopDb - (y - rect.y) * kPlaneSpanDb / extent(rect.h);
}

Point EqEditor::point_of(BandData const& band) const {
    // Only the drawn point is clamped, not the stored band, so a band beyond the plane stays
    // visible and grabbable at the edge.
    double const freq = std::clamp(double{band.freq}, kPlaneLowHz, kPlaneHighHz);
    double const gain =
        band_has_gain(band.type) ? std::clamp(double{band.gain}, kPlaneBottomDb, kPlaneTopDb) : 0.0;
    return {x_at_freq(freq), y_at_gain(gain)};
}

bool EqEditor::present(int band) const {
    // The range check comes first, so -1 or any other index outside the bands is answered with
    // false and never used to index the array.
    return band >= 0 && band < kEqBands && module().bands[std::size_t(band)].on != 0;
}

Point EqEditor::position(int band) const {
    return point_of(module().bands[std::size_t(band)]);
}

int EqEditor::multi_peak_band() const {
    // active_band can outlive its band, for example after a removal, so it is checked again here
    // before use.
    if (!present(active_band)) return -1;
    return module().bands[std::size_t(active_band)].type == kMultiPeak ? active_band : -1;
}

void EqEditor::hash(Hash& hash) const {
    PointEditor::hash(hash);
    hash.i32(module_id);
    // Hashes the derived result, so changing the active band's type to or from multi-peak counts
    // as a change even when active_band stays the same.
    hash.i32(multi_peak_band());
}

bool EqEditor::press(MouseEvent const& event) {
    int const band = pick(event.x, event.y);
    // A press that hits no band leaves the previous active band in place here. This runs before
    // the base class handles the press, so that code already sees the new one.
    if (band >= 0) active_band = band;
    return PointEditor::press(event);
}

void EqEditor::move_to(int band, double x, double y) {
    BandData data = module().bands[std::size_t(band)];
    data.freq = clamped(freq_hz_at(x), kPlaneLowHz, kPlaneHighHz);
    if (band_has_gain(data.type)) data.gain = clamped(gain_db_at(y), kPlaneBottomDb, kPlaneTopDb);
    send_band_edit(model, module_id, band, data);
}

int EqEditor::add_at(double x, double y) {
    Patch const& patch = model.preset();
    int const found = find_module(patch.rack, module_id);
    if (found < 0) return -1;
    ModuleData const& eq = patch.rack.modules[std::size_t(found)];
    // The lookup goes by id alone, so the type is checked before the module's bands are treated as
    // an EQ's.
    if (eq.type != ModuleType::Eq) return -1;

    // A free band that a leftover route still feeds would start out modulated: only as a last resort.
    int chosen = -1;
    int routed_free = -1;
    // The first free band without a route wins. With bands 0 and 1 on, band 2 off but routed and
    // band 3 off and unrouted, the result is 3; if band 3 and those after it were on, it would be
    // 2.
    for (int i = 0; i < kEqBands && chosen < 0; ++i) {
        if (eq.bands[std::size_t(i)].on != 0) continue;
        if (!band_routed(patch, module_id, i))
            chosen = i;
        else if (routed_free < 0)
            routed_free = i;
    }
    if (chosen < 0) chosen = routed_free;
    if (chosen < 0) return -1;

    BandData band = default_band();
    band.on = 1;
    band.type = kBell;
    band.freq = clamped(freq_hz_at(x), kPlaneLowHz, kPlaneHighHz);
    band.gain = clamped(gain_db_at(y), kPlaneBottomDb, kPlaneTopDb);
    band.legacy_wide = 0.0f;
    band.peaks = 3;
    band.spread_mode = 2;
    band.spread_dir = 2;
    // Read before the band is sent: eq refers into the patch, which the send changes.
    bool const bypassed = eq.enabled == 0;
    send_band_edit(model, module_id, chosen, band);

    if (bypassed) { // adding a band switches the EQ on
        Edit on;
        on.kind = kind_of(EditKind::ModuleEnabled);
        on.index = module_id;
        on.value = 1.0f;
        model.send(on);
    }
    return chosen;
}

void EqEditor::remove(int band) {
    BandData data = module().bands[std::size_t(band)];
    data.on = 0; // the other fields stay; a later add starts from fresh values anyway
    // The band is switched off first, then its routes are removed. The list of unlink edits is
    // worked out once, before the first of them is sent.
    send_band_edit(model, module_id, band, data);
    for (Edit const& edit : band_unlink_edits(model.preset(), module_id, band)) model.send(edit);
}

// Returns false, with nothing sent, when the band's type has no setting for this gesture.
bool EqEditor::adjust(int band, double delta, bool shift, bool fine) {
    BandData data = module().bands[std::size_t(band)];
    double const d = fine ? delta * kFineNotch : delta;
    double const step = delta > 0.0 ? 1.0 : -1.0; // slopes move by whole steps, fine or not

    if (data.type == kComb) {
        if (shift)
            data.comb_mix = clamped(double{data.comb_mix} + kCombStep * d, 0.0, 1.0);
        else
            data.comb_feedback = clamped(double{data.comb_feedback} + kCombStep * d, 0.0, kMaxCombFeedback);
    } else if (!shift) {
        // Multiplying makes each notch the same musical step at any Q: from 1.0, one notch up
        // gives 2^0.2, about 1.15, and five give 2.0. A fine notch multiplies by 2^0.05, about
        // 1.035.
        data.q = clamped(double{data.q} * std::pow(2.0, kQOctavesPerNotch * d), 0.05, 64.0);
    } else if (band_has_slope(data.type)) {
        // A bell may go down to slope 0, while the two cuts stop at 1. Rounding first puts a
        // fractional stored slope back on whole steps.
        double const lowest = data.type == kBell ? 0.0 : 1.0;
        data.slope = clamped(std::round(double{data.slope}) + step, lowest, 4.0);
    } else if (band_has_spread(data.type)) {
        data.spread = clamped(double{data.spread} + kSpreadStep * d, 0.0, 3.0);
    } else {
        return false; // shelves and the notch have no second setting
    }
    send_band_edit(model, module_id, band, data);
    return true;
}

std::vector<MenuItem> EqEditor::type_items(int band) {
    std::vector<MenuItem> items;
    int32_t const current = module().bands[std::size_t(band)].type;
    for (BandType const& row : kBandTypes) {
        MenuItem item;
        item.label = row.name;
        item.icon = type_glyph(row.id);
        item.current = row.id == current;
        // The action reads the band again when clicked, so edits made while the menu was open are
        // kept. It captures this, so the items must not be used after the editor is gone.
        item.action = [this, band, type = row.id] {
            BandData data = module().bands[std::size_t(band)];
            if (data.on == 0) return; // gone while the menu was open
            data.type = type;
            if (type == kComb) {
                // Only values at zero are replaced, so a band that goes from comb to bell and back
                // keeps its earlier mix and feedback.
                if (data.comb_mix <= 0.0f) data.comb_mix = kCombStartMix;
                if (data.comb_feedback <= 0.0f) data.comb_feedback = kCombStartFeedback;
            }
            send_band_edit(model, module_id, band, data);
        };
        items.push_back(std::move(item));
    }

    Patch const& patch = model.preset();
    if (band_routed(patch, module_id, band)) {
        MenuItem link;
        link.label = kEditLinkLabel;
        link.separator = true;
        std::string title = module_short_name(patch.rack, module_id);
        title.append(" ").append(std::to_string(band + 1));
        std::array<int, 3> const ids = band_targets(module_id, band);
        // Title, target ids and position are fixed when the menu is built; the link opens at the
        // point where the band was then.
        Point const at = position(band);
        link.action = [this, title = std::move(title), ids, at] {
            model.open_link_inspector(title, std::vector<int>(ids.begin(), ids.end()), at.x, at.y);
        };
        items.push_back(std::move(link));
    }
    return items;
}

PointEditor::Readout EqEditor::describe(int band) const {
    ModuleData const& eq = module();
    BandData const& data = eq.bands[std::size_t(band)];
    Readout out;

    std::string title =
        std::string("BAND ").append(std::to_string(band + 1)).append(kDot).append(type_name(data.type));
    if (band_routed(model.preset(), module_id, band)) title.append(kDot).append("MOD");
    if (eq.enabled == 0) title.append(kDot).append("BYPASSED");
    out.title = std::move(title);

    std::string value = data.freq < 1000.0f ? decimal_text(data.freq, 0).append(" Hz")
                                            : decimal_text(double{data.freq} / 1000.0, 2).append(" kHz");
    if (band_has_gain(data.type)) value.append("   ").append(signed_text(data.gain, 1)).append(" dB");
    if (data.type == kComb) {
        value.append("   FEEDBACK ").append(decimal_text(data.comb_feedback, 2));
        value.append("   MIX ").append(decimal_text(data.comb_mix, 2));
        out.hint = "scroll: feedback   shift: mix   right-click: type";
    } else {
        value.append("   Q ").append(decimal_text(data.q, 2));
        // The hint starts with the plain Q text and is replaced below for types with a shifted
        // setting. It has to match what adjust does for the same type.
        out.hint = "scroll: Q   right-click: type";
        if (band_has_slope(data.type)) {
            value.append("   SLOPE ").append(std::to_string(std::lround(data.slope)));
            out.hint = "scroll: Q   shift: slope   right-click: type";
        }
        if (band_has_spread(data.type)) {
            value.append("   SPREAD ").append(decimal_text(data.spread, 2));
            // The mode indexes a table of names, so a stored value outside 0 to 2 is clamped
            // before the lookup.
            if (data.type == kMultiPeak)
                value.append("   ")
                    .append(std::to_string(data.peaks))
                    .append(" PEAKS   ")
                    .append(kSpreadModeNames[std::size_t(std::clamp(data.spread_mode, 0, 2))]);
            out.hint = "scroll: Q   shift: spread   right-click: type";
        }
    }
    out.value = std::move(value);
    return out;
}

std::string EqEditor::full_message() const {
    return std::string("ALL ").append(std::to_string(kEqBands)).append(" BANDS ARE IN USE");
}

void EqEditor::begin_group_move(std::set<int> const& chosen) {
    // Clearing first drops the previous drag's entries. Bands that are off are skipped, and if
    // none remain move_group sends nothing.
    group_start.clear();
    ModuleData const& eq = module();
    for (int const band : chosen) { // a set: ascending band order
        if (!present(band)) continue;
        BandData const& data = eq.bands[std::size_t(band)];
        group_start.push_back({band, data.freq, data.gain});
    }
}

// dx and dy are the total movement since begin_group_move, not the change since the last call.
// Computing from the start values means rounding does not build up, and dragging back restores the
// starting layout.
void EqEditor::move_group(double dx, double dy) {
    ModuleData const& eq = module();
    // Each entry allows a range that holds 0, so the ranges always meet.
    double dx_low = -kNoLimit;
    double dx_high = kNoLimit;
    double dg_low = -kNoLimit;
    double dg_high = kNoLimit;
    for (GroupStart const& start : group_start) {
        // Not clamped: a band stored beyond the plane's edge must not drag the group there.
        double const x = x_at_freq(double{start.freq});
        // Limits come from the bands nearest the edges, so the group stops as a whole and keeps
        // its spacing. In a rect from 0 to 300 with bands at 50 and 280, the range is -50 to 20,
        // and a dx of 60 becomes 20.
        dx_low = std::max(dx_low, std::min(rect.x - x, 0.0));
        dx_high = std::min(dx_high, std::max(rect.x + rect.w - x, 0.0));
        if (band_has_gain(eq.bands[std::size_t(start.band)].type)) {
            dg_low = std::max(dg_low, std::min(kPlaneBottomDb - double{start.gain}, 0.0));
            dg_high = std::min(dg_high, std::max(kPlaneTopDb - double{start.gain}, 0.0));
        }
    }
    double const shift = std::clamp(dx, dx_low, dx_high);
    // A shift along a logarithmic axis is one common factor: 100 pixels in a 300 wide rect gives
    // 1000^(1/3) = 10, so 100 Hz goes to 1 kHz and 1 kHz to 10 kHz.
    double const ratio = std::pow(kPlaneDecades, shift / extent(rect.w));
    double const dg = std::clamp(-dy * kPlaneSpanDb / extent(rect.h), dg_low, dg_high);

    for (GroupStart const& start : group_start) {
        // Each send changes the patch, so the band is read again for every entry.
        BandData data = module().bands[std::size_t(start.band)];
        // A band switched off during the drag is left alone, while the rest of the group keeps
        // moving.
        if (data.on == 0) continue;
        data.freq = static_cast<float>(double{start.freq} * ratio);
        if (band_has_gain(data.type)) data.gain = static_cast<float>(double{start.gain} + dg);
        send_band_edit(model, module_id, start.band, data);
    }
}

} // namespace velmorant::ui
