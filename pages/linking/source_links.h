// The links of one modulation source as the link bar, the link popover, link mode and the EQ editor
// show them: the first four routes of the table from that source to a target id above 0, in table
// order. Routes of the source beyond the fourth exist (a recorded macro holds up to 64) but are not
// shown. Pure; editor thread.
#pragma once

#include "model/patch.h"
#include "model/routes.h"

namespace velmorant::ui {

// A source outside 0..18 has no links.
inline EnvLinks source_links(Patch const& patch, int source) {
    return read_links(patch, source);
}

} // namespace velmorant::ui
