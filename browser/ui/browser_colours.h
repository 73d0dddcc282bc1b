// How the browser's widgets take theme colours: "text at 0.14" is the theme's text colour with its
// alpha replaced by 0.14.
#pragma once

#include "render/color.h"

namespace velmorant::ui {

inline Color with_alpha(Color c, double alpha) {
    c.a = alpha;
    return c;
}

} // namespace velmorant::ui
