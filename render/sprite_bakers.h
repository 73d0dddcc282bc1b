// The sprite bakers: the sizes the editor asks for (SpriteNeeds) and a few fixed lists turned into
// the named images of a skin, each an SVG template filled with numbers and theme colours and
// rasterised at the skin's scale over raster steps of its own (soft shadows, glows, a translucent
// backing, a cut-out). Canvases and margins are the contract with the painter, which places each
// sprite so that its content lands on the widget's rectangle. A sprite the previous skin already
// holds for the same colours and scale is copied instead of rendered. Skin loader's worker thread.
#pragma once

#include "render/assets.h"
#include "render/image.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/sprite_needs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorant::ui {

// What every baker works with.
struct SpriteBaker {
    const Theme* theme = nullptr;
    double scale = 1.0;             // device pixels per logical pixel (the skin's per cent / 100)
    Skin* skin = nullptr;           // the skin being filled
    const Skin* previous = nullptr; // a published skin of the same colours and scale, or null
};

// Copies finished sprites from the previous skin. A name ending in "/" is a prefix: every sprite
// under it is copied, true when at least one was. Any other name copies that one sprite, true when
// it exists. Always false without a previous skin.
bool reuse_sprites(SpriteBaker& baker, const std::string& name);

// The one-byte silhouette a soft shadow starts from, before its blur: the coverage of the shifted
// rounded rectangle in device pixels, with room for the blur around it.
struct ShadowMask {
    int x = 0; // device position of the mask's top-left
    int y = 0;
    int width = 0;
    int height = 0;
    int radius = 1; // the box radius its blur uses
    std::vector<std::uint8_t> bytes;
};

// The mask of soft_shadow's arguments (logical units, scale s). Pixels certainly inside the
// rectangle are set to 255 without computing their coverage; the result is the same.
ShadowMask shadow_mask(double x, double y, double w, double h, double rad, double dy, double blur, double s);

// The blurred silhouette of the rounded rectangle (x, y + dy, w, h), corner `rad`, in `colour`,
// composited over `target`. Logical units; `s` is the scale factor.
void soft_shadow(Image& target, const Color& colour, double x, double y, double w, double h, double rad,
                 double dy, double blur, double s);
// A card's drop shadow: corner 16, 6 down, blur 18.
void card_shadow(Image& target, const Rect& rect, const Color& colour, double s);

// Scales every pixel by the coverage c of the rounded rectangle (device units): by c for a backing
// (outside the rectangle becomes transparent), by 1 - c for a cut-out (the inside becomes
// transparent). Pixels whose factor is 1 or more stay as they are.
void multiply_coverage(Image& image, double x, double y, double w, double h, double radius, bool cut_out);

// Variables of the "well" and "panel" templates at w x h logical pixels.
Vars well_vars(const Theme& theme, double w, double h);
Vars panel_vars(const Theme& theme, double w, double h);
// The text Vars::set writes for the number (three decimals), for path data built from numbers.
std::string number_text(double value);

// One size of a family; a size with a side of zero or less makes no sprite.
void bake_card_sprite(SpriteBaker& baker, int w, int h);
void bake_well_sprite(SpriteBaker& baker, int w, int h);
void bake_pill_sprite(SpriteBaker& baker, int w, int h);
void bake_button_set(SpriteBaker& baker, int w, int h);
void bake_knob_sprites(SpriteBaker& baker, int r);
void bake_bar_set(SpriteBaker& baker, int length);

// The "button" template's colours for one state.
struct ButtonLook {
    Color top;
    double top_a = 0.0;
    Color bottom;
    double bottom_a = 0.0;
    Color edge;
    double edge_a = 0.0;
    double gloss = 0.0;
};

// One button state, stored under `name`. Raised: a soft shadow of strength `shadow` under the body,
// cut out where the translucent body lies. Flat: the template alone.
void bake_button_sprite(SpriteBaker& baker, const std::string& name, int w, int h, const ButtonLook& look,
                        double shadow);
void bake_button_sprite(SpriteBaker& baker, const std::string& name, int w, int h, const ButtonLook& look);

// The knob's track path: a 270-degree arc of radius f about (c, c) from lower left over the top.
std::string knob_track_path(double c, double f);

// One bar part, stored as prefix + part, with an optional glow under it.
void bake_bar_sprite(SpriteBaker& baker, int length, const std::string& prefix, const char* part,
                     std::optional<Color> glow, double alpha, double edge_a, const Color& from,
                     const Color& to, const Color& edge);

// One control dot of radius r on a canvas of side 2(r + 10), with an optional glow.
void bake_dot_sprite(SpriteBaker& baker, const std::string& name, const Color& colour, const Color& ring,
                     bool glow, double r, double ring_a);
// The fixed dots: band dots 0..15, ghost dots 0..15, envelope dots 0..3, the shaper dot and the
// slider thumbs, each unless reused.
void bake_band_dots(SpriteBaker& baker);
void bake_ghost_dots(SpriteBaker& baker);
void bake_env_dots(SpriteBaker& baker);
void bake_shaper_dot(SpriteBaker& baker);
void bake_thumbs(SpriteBaker& baker);

// The "n", "on" and "off" states of one 28 x 28 icon, the path drawn at `zoom` about its centre.
void bake_icon_sprites(SpriteBaker& baker, const std::string& name, const char* path, double zoom);
// The seven named icons, "left" to "gear".
void bake_named_icons(SpriteBaker& baker);
// "icon/envelope-freezer" and "icon/pitch-baker", always rendered anew.
void bake_tool_icons(SpriteBaker& baker);

// Every sprite of a skin, in the baking order: the sized families of `needs` (cards, wells, buttons,
// pills, knobs, bars, each in sorted order), the tool icons, the fixed dots and thumbs, the icons.
void bake_sprites(SpriteBaker& baker, const SpriteNeeds& needs);

} // namespace velmorant::ui
