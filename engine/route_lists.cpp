/*
 * Sorts the usable routes into the rack list and the per-slot oscillator lists in one pass; one
 * route can enter both.
 */
#include "engine/route_lists.h"

#include <algorithm>

#include "engine/route_rules.h"

namespace velmorant {

void build_route_lists(ui::RouteTable const& routes, RouteLists& lists) {
    lists.osc_count.fill(0);
    lists.rack_count = 0;
    // Bounds the scan to the table. A route adds at most one index to a list, so no list can
    // overrun its array.
    int const count = std::clamp(routes.count, 0, ui::kMaxRoutes);
    for (int i = 0; i < count; ++i) {
        RouteData const& route = routes.items[static_cast<std::size_t>(i)];
        if (route.source < 0 || route.source >= ui::kModulators) continue;
        auto const index = static_cast<std::uint16_t>(i);
        if (route.target > 0) lists.rack[static_cast<std::size_t>(lists.rack_count++)] = index;
        int const slot = osc_slot_of(route.target);
        if (slot < 0 || ui::target_param(route.target) >= ui::kOscTargets) continue;
        auto const s = static_cast<std::size_t>(slot);
        lists.osc[s][static_cast<std::size_t>(lists.osc_count[s]++)] = index;
    }
}

} // namespace velmorant
