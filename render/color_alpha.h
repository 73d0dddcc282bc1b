// Colours at an opacity, as the editor lays them over its surfaces: a colour "at 0.14" has its
// alpha replaced by 0.14; a faded one keeps its own alpha, scaled.
#pragma once

#include "render/color.h"

namespace velmorant::ui {

inline Color with_alpha(Color c, double alpha) {
    c.a = alpha;
    return c;
}

inline Color faded(Color c, double alpha) {
    c.a *= alpha;
    return c;
}

} // namespace velmorant::ui
