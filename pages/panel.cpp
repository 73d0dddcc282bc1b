#include "pages/panel.h"

#include "widgets/painter.h"

namespace velmorant::ui {

Panel::~Panel() = default;

// The baker draws the "panel" asset over every rect of the first list.
void Panel::scene(StaticScene& scene) const {
    scene.cards.push_back(rect);
}

void Panel::decorate(Painter const& painter) const {
    if (title.empty()) return;
    TextStyle style;
    style.size = 12.0;
    style.weight = 1;
    style.color = painter.theme.text;
    painter.renderer.text(rect.x + 16.0, rect.y + 23.0, title.c_str(), style);
}

} // namespace velmorant::ui
