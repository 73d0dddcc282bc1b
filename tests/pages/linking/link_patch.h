// The patch the link bar and popover tests share: a sounding SUB in slot 0, an EQ (id 9) with a
// BELL on band 0 and a DELAY (id 3), every modulator switched on, no routes; and the helpers
// that add routes and read one source's routes back.
#pragma once

#include <vector>

#include "model/band_types.h"
#include "model/make_module.h"
#include "model/patch.h"
#include "model/targets.h"

namespace velmorant::test {

inline constexpr int kEqId = 9;
inline constexpr int kDelayId = 3;

inline ui::Patch link_patch() {
    ui::Patch patch{};
    patch.oscillators[0].kind = ui::OscKind::Sub;
    patch.oscillators[0].on = 1;
    patch.oscillators[0].level = 0.8f;
    patch.rack.count = 2;
    patch.rack.modules[0] = ui::make_module(ui::ModuleType::Eq, kEqId, 0);
    BandData& band = patch.rack.modules[0].bands[0];
    band.on = 1;
    band.type = ui::kBell;
    band.freq = 1000.0f;
    band.gain = 3.0f;
    band.q = 1.0f;
    patch.rack.modules[1] = ui::make_module(ui::ModuleType::Delay, kDelayId, 0);
    for (EnvData& env : patch.envelopes) env.on = 1;
    return patch;
}

inline int level_target() {
    return ui::osc_target(0, ui::OscParam::Level);
}
inline int band_target(ui::BandParam param, int band = 0) {
    return ui::module_target(kEqId, ui::band_param(band, param));
}
inline int delay_target(int param) {
    return ui::module_target(kDelayId, param);
}

inline RouteData& add_route(ui::Patch& patch, int source, int target, float depth = 0.5f) {
    RouteData& r = patch.routes.items[std::size_t(patch.routes.count++)];
    r = {};
    r.source = source;
    r.target = target;
    r.depth = depth;
    return r;
}

inline std::vector<RouteData> routes_of(ui::Patch const& patch, int source) {
    std::vector<RouteData> out;
    for (int i = 0; i < patch.routes.count; ++i)
        if (patch.routes.items[std::size_t(i)].source == source)
            out.push_back(patch.routes.items[std::size_t(i)]);
    return out;
}

} // namespace velmorant::test
