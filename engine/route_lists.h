// The live patch's routes sorted by what they drive, so that the per-sample and control-rate passes
// read only the routes that concern them instead of the whole table. Rebuilt whenever the route
// table may have changed (a whole patch applied, a route-changing edit); audio thread, fixed-size
// arrays, no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice.h"
#include "model/patch.h"

namespace velmorant {

// Route indices into `ui::Patch::routes`, always in table order: the passes add the routes' shares
// in the order a scan of the table would, so their sums come out bitwise the same.
struct RouteLists {
    // Per oscillator slot: routes from a modulator (source 0..18) into one of the slot's eight
    // parameters. Whether the oscillator's kind takes the parameter, and whether the source is a
    // macro or switched on, is left to the readers: those change without the table changing.
    std::array<std::array<std::uint16_t, ui::kMaxRoutes>, kOscSlots> osc{};
    std::array<std::int32_t, kOscSlots> osc_count{};
    // Routes from a modulator into a target id above 0: the ones a rack module may take.
    std::array<std::uint16_t, ui::kMaxRoutes> rack{};
    std::int32_t rack_count = 0;
};

// Fills `lists` from the first `routes.count` routes (clamped to 0..547). Audio thread.
void build_route_lists(ui::RouteTable const& routes, RouteLists& lists);

} // namespace velmorant
