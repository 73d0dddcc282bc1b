#include "pages/linking/destination.h"

#include <cmath>
#include <cstring>

#include "engine/route_rules.h"
#include "model/band_types.h"
#include "model/rack_edit.h"
#include "pages/linking/modulation_targets.h"
#include "widgets/decimal_text.h"

namespace velmorant::ui {

namespace {

// What an EQ band link of strength 1 moves: its gain in dB, its frequency in octaves and its Q
// in octaves of the factor (2 raised to 4 s).
constexpr double kBandGainSpanDb = 24.0;
constexpr double kBandFreqSpanOct = 5.0;
constexpr double kBandQSpanOct = 4.0;

} // namespace

Destination destination_of(Patch const& patch, int id) {
    Destination none;
    if (id <= 0) return none;
    int const slot = target_slot_id(id);
    int const p = target_param(id);
    int const n = osc_slot_of(id);
    if (n >= 0 && osc_param_modulatable(patch.oscillators[n].kind, p)) {
        if (p == 0) return {4, slot, -1, -1, nullptr};
        return {5, slot, -1, p, &kOscTargetInfo[p]};
    }
    // Past the oscillator rule only a module can make the id valid.
    if (!valid_target(patch, id)) return none;
    int const at = find_module(patch.rack, slot);
    if (at < 0) return none;
    ModuleData const& module = patch.rack.modules[at];
    if (module.type == ModuleType::Eq)
        return {static_cast<std::uint8_t>(p % kBandParams), slot, p / kBandParams, -1, nullptr};
    return {3, slot, -1, p, &module_info(module.type).params[p]};
}

std::string strength_text(Destination const& d, float s) {
    double const v = s;
    switch (d.kind) {
    case 0:
        return decimal_text(kBandGainSpanDb * v, 1) + " dB";
    case 1:
        return decimal_text(kBandFreqSpanOct * v, 2) + " oct";
    case 2:
        return std::string("x").append(decimal_text(std::exp2(kBandQSpanOct * v), 2));
    case 4:
        return decimal_text(v < 1.0 ? 100.0 * v : 100.0, 0) + " %";
    case 3:
    case 5:
        if (d.info == nullptr) break;
        if (std::strcmp(d.info->unit, "%") == 0) {
            // Oscillator rows hold fractions (span 1), module rows per cent (span 100).
            double const percent = (d.kind == 5 ? 100.0 : 1.0) * v * d.info->span;
            return decimal_text(percent, 0) + " %";
        } else {
            char const* const unit = d.info->unit;
            std::string text = decimal_text(v * d.info->span, 2);
            if (unit[0] != '\0') text.append(" ").append(unit);
            return text;
        }
    default:
        break;
    }
    return decimal_text(v, 3);
}

} // namespace velmorant::ui
