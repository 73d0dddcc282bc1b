/*
 * Plots the recent history that an engine gate publishes through a ring of atomic entries.
 * read_gate_scope finds the ring by module id and unrolls it into time order, gate_scope_level
 * turns linear levels into heights, and paint lays down the threshold and labels before adding the
 * traces. The traces are drawn from a local copy, so the ring is read once per paint.
 */
#include "pages/rack/gate_scope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/live_state.h"
#include "pages/rack/card_graph.h"
#include "pages/rack/module_of.h"

namespace velmorant::ui {
namespace {

constexpr int kThreshold = 0;
constexpr double kFloorDb = 90.0;
constexpr double kFloorLinear = 3.16228e-5; // -90 dB
constexpr double kDetectorLane = 49.0;      // the detector lane's centre below the top
constexpr double kDetectorReach = 27.0;     // each way from that centre
constexpr double kLowerLane = 86.0;         // the traces' lane starts this far below the top
constexpr int kEntries = rack::kGateDisplayEntries;

} // namespace

double gate_scope_level(double linear) {
    // The negated comparison sends NaN out here too, so log10 sees only positive values. A level
    // of 0.1 is -20 dB and gives (-20 + 90) / 90 = 0.78.
    if (!(linear >= kFloorLinear)) return 0.0;
    return std::clamp((20.0 * std::log10(linear) + kFloorDb) / kFloorDb, 0.0, 1.0);
}

bool read_gate_scope(rack::GateDisplay const* displays, int count, int id,
                     std::array<GateScopeEntry, kEntries>& out) {
    for (int d = 0; d < count; ++d) {
        rack::GateDisplay const& display = displays[d];
        // Acquire: every entry below the count is complete.
        std::uint32_t const written = display.written.load(std::memory_order_acquire);
        // Without this exit, written - 1 would wrap round to the largest unsigned value.
        if (written == 0) continue;
        auto const newest = static_cast<std::size_t>((written - 1) % kEntries);
        // Only the newest entry decides the match; older ones in the same ring may still carry
        // another module's id, which paint deals with.
        if (display.entries[newest].id.load(std::memory_order_relaxed) != id) continue;
        std::uint32_t const kept = std::min<std::uint32_t>(written, kEntries);
        // With 3 entries written, places 0..124 are emptied and 125..127 filled, so the newest is
        // always last, at the right edge of the plot.
        std::uint32_t const first_place = kEntries - kept;
        for (std::uint32_t place = 0; place < first_place; ++place) out[place] = GateScopeEntry{};
        for (std::uint32_t k = 0; k < kept; ++k) {
            // Starts at the oldest kept entry: with 130 written the newest sits at index 1, and k
            // = 0 reads (130 - 128) % 128 = 2.
            rack::GateDisplayEntry const& e = display.entries[(written - kept + k) % kEntries];
            GateScopeEntry& to = out[first_place + k];
            to.id = e.id.load(std::memory_order_relaxed);
            to.detector_min = e.key_min.load(std::memory_order_relaxed);
            to.detector_max = e.key_max.load(std::memory_order_relaxed);
            to.input_peak = e.input_peak.load(std::memory_order_relaxed);
            to.output_peak = e.output_peak.load(std::memory_order_relaxed);
            to.gain = e.mean_gain.load(std::memory_order_relaxed);
        }
        return true;
    }
    return false;
}

void GateScope::paint(Painter const& painter) {
    ModuleData const* const module = open_card_graph(painter, model, module_id, rect);
    if (!module) return;
    Theme const& theme = painter.theme;
    Renderer& out = painter.renderer;
    auto const [x, y, w, h] = rect;

    double const y0 = y + kDetectorLane;
    double const threshold_db = module->params[kThreshold];
    double const t = gate_scope_level(std::pow(10.0, threshold_db / 20.0));
    for (double side : {-1.0, 1.0}) {
        double const ty = y0 + side * kDetectorReach * t;
        Point const line[2] = {{x + 6.0, ty}, {x + w - 6.0, ty}};
        out.polyline(line, 2, faded(theme.tertiary, 0.8), 1.0);
    }

    out.text(x + 7.0, y + 12.0, "DETECTOR / THRESHOLD", bold_text(8.0, theme.text_dim));
    out.text(x + 7.0, y + 81.0, "GAIN", bold_text(8.0, theme.primary));
    out.text(x + 45.0, y + 81.0, "INPUT", bold_text(8.0, theme.text_dim));
    out.text(x + 86.0, y + 81.0, "OUTPUT", bold_text(8.0, theme.secondary));

    LiveState* const live = model.live();
    if (!live) return;
    std::array<GateScopeEntry, kEntries> entries;
    if (!read_gate_scope(live->gate_displays.data(), rack::kGateDisplayCount, module_id, entries)) return;

    double const base = y + kLowerLane;
    // The 92 is the 86 above the lane plus 6 units left free below it.
    double const lane = h - 92.0;
    std::array<Point, kEntries> input;
    std::array<Point, kEntries> output;
    std::array<Point, kEntries> gain;
    Color const detector = faded(theme.primary, 0.75);
    for (int i = 0; i < kEntries; ++i) {
        GateScopeEntry e = entries[static_cast<std::size_t>(i)];
        // Empty places and entries of another module become silence with a gain of 1, so the gain
        // trace runs along the top there instead of looking like a closed gate.
        if (e.id != module_id) e = GateScopeEntry{module_id, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        double const xi = x + 6.0 + (w - 12.0) * i / (kEntries - 1);
        // The maximum is drawn upwards and the minimum downwards. Magnitudes are needed because
        // gate_scope_level returns 0 for a negative value.
        Point const segment[2] = {{xi, y0 - kDetectorReach * gate_scope_level(std::abs(e.detector_max))},
                                  {xi, y0 + kDetectorReach * gate_scope_level(std::abs(e.detector_min))}};
        out.polyline(segment, 2, detector, 1.0);
        auto const at = static_cast<std::size_t>(i);
        input[at] = {xi, base + lane * (1.0 - gate_scope_level(e.input_peak))};
        output[at] = {xi, base + lane * (1.0 - gate_scope_level(e.output_peak))};
        // Gain is plotted linearly, not in dB, so 0.5 sits halfway up the lane. A non-finite gain
        // goes to the bottom, since clamp alone would let NaN into the points.
        double const g = std::isfinite(e.gain) ? std::clamp(double{e.gain}, 0.0, 1.0) : 0.0;
        gain[at] = {xi, base + lane * (1.0 - g)};
    }
    out.polyline(input.data(), input.size(), faded(theme.text_dim, 0.7), 1.0);
    out.polyline(output.data(), output.size(), theme.secondary, 1.2);
    out.polyline(gain.data(), gain.size(), theme.primary, 1.2);
}

void GateScope::live_hash(Hash& h) const {
    LiveState* const live = model.live();
    // Nothing is added without a live block or the module, the same cases in which paint draws no
    // traces.
    if (!live || !module_of(model, module_id)) return;
    for (rack::GateDisplay const& display : live->gate_displays)
        h.i32(static_cast<std::int32_t>(display.written.load(std::memory_order_acquire)));
}

void GateScope::live_rects(std::vector<Rect>& out) const {
    out.push_back(rect);
}

} // namespace velmorant::ui
