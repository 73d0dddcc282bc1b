// The user's theme choice: four colours and whether the third accent is derived automatically.
// Stored in "settings.json"; the derived palette is made from it elsewhere.
#pragma once

#include "render/color.h"

namespace velmorant::ui {

struct ThemeSpec {
    Color background{14 / 255.0, 15 / 255.0, 22 / 255.0, 1.0};
    Color primary{255 / 255.0, 92 / 255.0, 138 / 255.0, 1.0};
    Color secondary{76 / 255.0, 217 / 255.0, 242 / 255.0, 1.0};
    Color tertiary{154 / 255.0, 128 / 255.0, 242 / 255.0, 1.0};
    bool auto_tertiary = false;
};

} // namespace velmorant::ui
