// Stands in for the background skin baker until it exists: nothing is ever baked, so `current`
// stays empty and every frame draws with the flat skin.
#pragma once

#include <memory>

#include "render/skin.h"
#include "render/theme_spec.h"
#include "widgets/geometry.h"

namespace velmorant::ui {

class SkinLoader {
public:
    std::shared_ptr<Skin const> current() const { return {}; }
    void request(ThemeSpec const&, int, bool, Size) {}
};

} // namespace velmorant::ui
