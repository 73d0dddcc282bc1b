#include "pages/keyboard/dialog_card.h"

#include "render/theme.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kCorner = 12.0;
constexpr int kShadowLayers = 26;

} // namespace

void paint_dialog_card(Painter const& painter, Rect const& panel, CardShadow shadow) {
    Theme const& t = painter.theme;
    Renderer& r = painter.renderer;
    Rect const& p = panel;
    if (shadow == CardShadow::drop) {
        // Stacked, ever wider translucent layers, dropped by the corner radius, read as one blur.
        double const layer_alpha = (t.light ? 0.45 : 0.7) / kShadowLayers;
        for (int e = kShadowLayers; e >= 1; --e)
            r.fill({p.x - e, p.y - e + kCorner, p.w + 2.0 * e, p.h + 2.0 * e}, e + kCorner,
                   Color{0, 0, 0, layer_alpha});
    }
    r.fill(p, kCorner, mix(t.panel, t.text, 0.06));
    Color edge = t.text;
    edge.a = 0.25;
    r.stroke(p, kCorner, edge, 1.0);
}

void tool_text(Painter const& painter, double x, double baseline, std::string const& line, double size,
               std::uint8_t weight, std::uint8_t align, Color const& colour) {
    TextStyle style;
    style.size = size;
    style.color = colour;
    style.weight = weight;
    style.align = align;
    painter.renderer.text(x, baseline, line.c_str(), style);
}

} // namespace velmorant::ui
