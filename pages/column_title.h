// The heading above a column of the signal page ("MODULATORS", "SIGNAL PATH"), right-aligned.
#pragma once

#include <string>

#include "widgets/component.h"

namespace velmorant::ui {

class ColumnTitle : public Component {
public:
    explicit ColumnTitle(std::string caption);
    ~ColumnTitle() override;

    void paint(Painter const& painter) override;

    std::string caption;
};

} // namespace velmorant::ui
