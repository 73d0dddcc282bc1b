// The small line at the bottom left that names the product, its version and the source revision
// the module was built from.
#pragma once

#include <string>

#include "widgets/component.h"

namespace velmorant::ui {

// "VELMORANT 0.4.1 build " and the 12-digit build identifier.
std::string build_stamp_text();

class BuildStamp : public Component {
public:
    BuildStamp();

    void paint(Painter const& painter) override;

    std::string text;
};

} // namespace velmorant::ui
