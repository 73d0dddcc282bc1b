/*
 * Puts a well over the component's rect and requests a sprite of that size, cut to whole units.
 */
#include "pages/stand_ins/module_graphs_stand_in.h"

namespace velmorant::ui {

void GraphPlaceStandIn::scene(StaticScene& scene) const {
    scene.wells.push_back(rect);
}

void GraphPlaceStandIn::sprite_needs(SpriteNeeds& needs) const {
    needs.wells.insert({static_cast<int>(rect.w), static_cast<int>(rect.h)});
}

} // namespace velmorant::ui
