// The body of an unfolded module card: the controls of its module's kind (parameter knobs, the
// waveshaper's DRY / WET slider, the choice buttons with their menus, FOLLOW, the point editors and
// the graphs), added in the card's child order. Every control holds only the editor and the
// module's stable id, reads the module through the card when asked, and changes it only by
// sending edits. The card lays them out. Editor thread only.
#pragma once

#include "model/modules.h"

namespace velmorant::ui {

class ModuleCard;

// Adds the controls of the card's module kind and fills the card's views of them.
void add_card_body(ModuleCard& card);

// Where the modulation currently takes parameter `param` of the card's module, normalised to the
// row's range; false when nothing live modulates it (module bypassed, no live state, no running
// source with a route to it).
bool live_param_value(ModuleCard const& card, ParamInfo const& row, int param, double& out);

} // namespace velmorant::ui
