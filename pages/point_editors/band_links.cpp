/*
 * Resolves an EQ band to its three modulation targets and matches them against the patch's route
 * table. The routed test and the unlink builder both check first that the band accepts links, so a
 * bad module id or band index ends in false or an empty list before a route is read. Unlinking
 * leaves the patch as it is: the result is a list of edits worked out from one unchanged state of
 * the patch.
 */
#include "pages/point_editors/band_links.h"

#include <algorithm>

#include "model/band_types.h"
#include "model/edit_kinds.h"
#include "model/rack_edit.h"
#include "model/targets.h"

namespace velmorant::ui {

namespace {

int route_count(Patch const& patch) {
    // A stored count outside the table would send the loops past routes.items.
    return std::clamp(patch.routes.count, 0, kMaxRoutes);
}

bool feeds(std::array<int, 3> const& targets, RouteData const& route) {
    return std::find(targets.begin(), targets.end(), route.target) != targets.end();
}

} // namespace

std::array<int, 3> band_targets(int module_id, int band) {
    return {module_target(module_id, band_param(band, BandParam::Gain)),
            module_target(module_id, band_param(band, BandParam::Freq)),
            module_target(module_id, band_param(band, BandParam::Q))};
}

bool band_linkable(Patch const& patch, int module_id, int band) {
    int const found = find_module(patch.rack, module_id);
    // The last line tests only the upper limit, so a negative band has to be refused here.
    if (found < 0 || band < 0) return false;
    ModuleData const& module = patch.rack.modules[std::size_t(found)];
    if (module.type != ModuleType::Eq) return false;
    return band < std::min(std::max(module.band_count, 0), kEqBands) && band_targets(module_id, band)[0] >= 0;
}

bool band_routed(Patch const& patch, int module_id, int band) {
    if (!band_linkable(patch, module_id, band)) return false;
    std::array<int, 3> const targets = band_targets(module_id, band);
    int const count = route_count(patch);
    for (int r = 0; r < count; ++r)
        if (feeds(targets, patch.routes.items[std::size_t(r)])) return true;
    return false;
}

std::vector<Edit> band_unlink_edits(Patch const& patch, int module_id, int band) {
    std::vector<Edit> edits;
    if (!band_linkable(patch, module_id, band)) return edits;
    std::array<int, 3> const targets = band_targets(module_id, band);
    int const count = route_count(patch);

    for (int source = 0; source < kModulators; ++source) {
        int links = 0; // routes of this modulator with a target, all of them
        int lost = 0;
        EnvLinks kept;
        for (int r = 0; r < count; ++r) {
            RouteData const& route = patch.routes.items[std::size_t(r)];
            // A target of 0 or less marks no link, so such a route neither counts nor takes a
            // place in kept.
            if (route.source != source || route.target <= 0) continue;
            ++links;
            // Surplus routes are dropped from kept, which does no harm because kept is used only
            // when links fits one set.
            if (feeds(targets, route))
                ++lost;
            else if (kept.count < kLinksPerSet)
                kept.routes[std::size_t(kept.count++)] = route;
        }
        if (lost == 0) continue;

        // The total decides, not the remainder: with five routes of which two feed the band, two
        // deletions go out although three survivors would fit a set.
        if (links <= kLinksPerSet) {
            Edit edit;
            edit.kind = kind_of(EditKind::EnvelopeLinks);
            edit.index = source;
            edit.links = kept;
            edits.push_back(edit);
            continue;
        }
        for (int r = 0; r < count; ++r) {
            RouteData const& route = patch.routes.items[std::size_t(r)];
            if (route.source != source || route.target <= 0 || !feeds(targets, route)) continue;
            Edit edit;
            edit.kind = kind_of(EditKind::Route);
            edit.index = source;
            // The route is named by modulator and target, not by its place in the table.
            edit.sub = route.target;
            edit.value = 1.0f; // delete
            edits.push_back(edit);
        }
    }
    return edits;
}

} // namespace velmorant::ui
