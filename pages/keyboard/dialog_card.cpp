/*
 * Draws the card behind the keyboard's tool dialogs, adds the button pair that ends a tool and
 * sets single lines of text. Nothing here keeps state between calls. The buttons become children
 * of the dialog and act later through the editor pointer they captured, so the editor must outlive
 * the dialog.
 */
#include "pages/keyboard/dialog_card.h"

#include "editor/editor.h"
#include "render/theme.h"
#include "widgets/button.h"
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
        // The layers add up towards the card: where all 26 overlap, a dark theme's shadow reaches
        // 1 - (1 - 0.7 / 26)^26, about 0.51 opacity.
        for (int e = kShadowLayers; e >= 1; --e)
            r.fill({p.x - e, p.y - e + kCorner, p.w + 2.0 * e, p.h + 2.0 * e}, e + kCorner,
                   Color{0, 0, 0, layer_alpha});
    }
    r.fill(p, kCorner, mix(t.panel, t.text, 0.06));
    Color edge = t.text;
    edge.a = 0.25;
    r.stroke(p, kCorner, edge, 1.0);
}

void add_tool_dialog_buttons(Component& dialog, Editor& editor, Rect const& panel, double top,
                             std::string const& id_prefix) {
    Editor* const e = &editor;
    Button& cancel = dialog.add<Button>("CANCEL", [e] { e->close_velm_tools(false); });
    cancel.id = id_prefix + ".cancel";
    cancel.rect = {panel.x + panel.w - 202.0, top, 85.0, 30.0};
    cancel.on_layout();
    // OKAY can leave the dialog open: close_velm_tools returns without closing when the pending
    // choice is refused.
    Button& okay = dialog.add<Button>("OKAY", [e] { e->close_velm_tools(true); });
    okay.id = id_prefix + ".okay";
    okay.rect = {panel.x + panel.w - 105.0, top, 85.0, 30.0};
    okay.on_layout();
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
