// The modulation route table: which targets and modulators a route may name, the value rules of
// one route, compaction of the table and the replacement of one modulator's link set. Pure, no
// allocation (scratch tables live on the stack); safe on the audio thread.
#pragma once

#include <cstdint>

#include "model/patch.h"

namespace velmorant::ui {

// A modulator list never materialised (count -1) implies modulators 0..10.
inline constexpr int32_t kImpliedModulators = 11;
// Stored patches carry routes past this many only together with an explicit modulator list.
inline constexpr int32_t kRoutesWithoutModList = 35;

// Whether a modulation target id names something modulatable in this patch: a sounding
// oscillator's parameter its kind has, an EQ band below the EQ's band count, or a module
// parameter with a non-zero modulation span.
bool route_target_valid(const Patch& patch, int32_t target);

// Whether a modulator is in the patch's list; a list never materialised implies modulators 0..10.
bool modulator_listed(const Patch& patch, int32_t modulator);

// Turns an implied modulator list into the explicit list 0..10.
void materialise_mod_order(Patch& patch);

// Clamps one route's values; false (route untouched) when its depth is not finite and it must be
// dropped.
bool sanitize_route_values(RouteData& route);

// Drops routes from unlisted modulators, to invalid targets or with a non-finite depth, keeping
// the order; the unused tail of the table becomes all zero.
void sanitize_routes(Patch& patch);

// The link set of one modulator: its routes to a target id above 0, in table order, at most 4.
EnvLinks read_links(const Patch& patch, int32_t modulator);

// Replaces every route of one modulator by the first (at most 4) valid links of the set, in the
// place of the modulator's first route. A modulator the patch does not list gets no routes: they
// could not survive a save and reload, so the table is left as it was.
void write_links(Patch& patch, int32_t modulator, const EnvLinks& links);

} // namespace velmorant::ui
