// The modulation links of one EQ band: its three target ids, whether any route feeds them, and the
// edits that take those routes out while every other route stays. Pure functions of the patch;
// editor thread.
#pragma once

#include <array>
#include <vector>

#include "model/edit.h"
#include "model/patch.h"

namespace velmorant::ui {

// The band's target ids in the order gain, frequency, Q.
std::array<int, 3> band_targets(int module_id, int band);

// Whether the band accepts links at all: an EQ module's band below min(band count, 16) whose
// first target id is not negative. False when no module has the id.
bool band_linkable(Patch const& patch, int module_id, int band);

// Whether some route of the patch targets one of the band's three ids; false for a band that
// accepts no links.
bool band_routed(Patch const& patch, int module_id, int band);

// The edits that remove every route to the band, in modulator order. A modulator with at most
// four links gets one link set (kind 6) holding its other links in their order. One with more
// cannot: a link set replaces every route of its modulator but carries only four, so it gets one
// route deletion (kind 14) per route to the band instead, in table order. Modulators that lose
// nothing get nothing.
std::vector<Edit> band_unlink_edits(Patch const& patch, int module_id, int band);

} // namespace velmorant::ui
