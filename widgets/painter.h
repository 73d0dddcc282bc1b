// The drawing vocabulary handed to every paint, paint_overlay and decorate call: button bodies,
// pills, cards, wells, icons, control dots and curves, drawn from the skin's sprites when it has
// them and as vectors through the renderer when it does not, plus cached layers. The sprite names
// asked for here are the contract with the skin baker. Editor thread only.
#pragma once

#include "render/renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

// The look of a button body; the value indexes kButtonStateNames.
enum class ButtonState : std::uint8_t {
    normal = 0,
    hover = 1,
    pressed = 2,
    on = 3,
    off = 4,    // a button without an action
    off_on = 5, // a display-only "on" look in an accent colour; its sprite names carry the accent
};

// The sprite suffix of each state, in enumerator order.
inline constexpr const char* kButtonStateNames[6] = {"n", "h", "p", "on", "off", "offon"};

// The accent an accent number stands for: its non-negative remainder modulo 3 (0 primary,
// 1 secondary, 2 tertiary), for colours and sprite names alike, since only accents 0 to 2 are baked.
int accent_index(int accent);
const Color& accent_color(const Theme& theme, int accent);

// The renderer layer id of a component's further cached layer `index` (0 to 255), for components
// that keep more layers than their painter layer: negative, so apart from the component numbers.
int extra_layer_id(int component_layer, int index);

// The renderer layer id for one of many like components (the cards of a long list), which would
// hold too much memory with a layer each: the component's number folded into a pool of 128 ids,
// apart from every other id. Components on screen together have neighbouring numbers, so they do
// not share an id; a component scrolled in takes the id, and redraws the layer, of one long gone.
int pooled_layer_id(int component_layer);

// A short-lived value: one per frame, and one per cached layer drawing. Holds no state of its own.
struct Painter {
    Renderer& renderer;
    const Skin& skin;
    const Theme& theme;
    // The skin's baked pictures do not fit this frame: layers draw without caching, cards and wells
    // draw vectors without looking for sprites, curves drop their glow and flatten their fill.
    bool direct = false;

    Painter(Renderer& target, const Skin& look, const Theme& colours, bool direct_drawing)
        : renderer(target), skin(look), theme(colours), direct(direct_drawing) {}
    // With the skin's own theme.
    Painter(Renderer& target, const Skin& look, bool direct_drawing = false)
        : Painter(target, look, look.theme, direct_drawing) {}

    // Draws the skin's image of that name at (x - pad, y - pad) with the given opacity; false, and
    // nothing drawn, when the skin has none.
    bool sprite(const std::string& name, double x, double y, double pad, double alpha) const;

    // Draws through the renderer's layer `id` (callers pass their Component::layer), redrawn only
    // when `hash`, the rectangle's size or the skin changes.
    void layer(int id, const Rect& rect, std::uint64_t hash, const std::function<void(Painter&)>& draw) const;

    // A polyline with a glow, and with a shaded fill down to `baseline` when one is given. Fewer
    // than 2 points draw nothing.
    void curve(const std::vector<Point>& points, const Color& colour, double width,
               const double* baseline) const;

    // A circular control point: the named sprite, else a disc with a white ring; with glow above 0
    // a halo and a ring around it and the point drawn larger.
    void dot(const std::string& sprite_name, double x, double y, double radius, const Color& colour,
             double glow) const;

    // The body of a button: the "btn/WxH/state" sprite with its 10-unit margin, else a rounded
    // fill and outline at full strength (the fallback ignores `alpha`).
    void button_body(const Rect& rect, ButtonState state, int accent, double alpha) const;

    // The three surfaces. A pill's sprite is used even when drawing directly.
    void pill(const Rect& rect) const;
    void card(const Rect& rect) const;
    void well(const Rect& rect) const;

    // A named icon centred at (x, y): its 28 × 28 sprite, else the vector drawing ("gear", "down",
    // "more", "left", "hamburger", "close", "pin"; any other name a right chevron).
    void icon(const std::string& name, double x, double y, ButtonState state) const;
};

} // namespace velmorant::ui
