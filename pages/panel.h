// The framed, titled box that groups controls on the editor pages. Its frame is baked into the
// page background (the rect goes into the static scene's panel list) and its title is drawn in
// the static decoration pass; it takes no input and paints nothing live.
#pragma once

#include <string>

#include "widgets/component.h"

namespace velmorant::ui {

class Panel : public Component {
public:
    ~Panel() override;

    void scene(StaticScene& scene) const override;
    void decorate(Painter const& painter) const override;

    std::string title; // empty: no title
};

} // namespace velmorant::ui
