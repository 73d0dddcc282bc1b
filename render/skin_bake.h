// Baking a whole skin on the skin loader's worker: the static backgrounds under the pages (the
// user's colours as a backdrop, the still cards as frosted glass, the wells, the logo, a fine noise
// against banding, then whatever the widgets decorate), and every sprite the editor asks for. A
// previous skin of the same colours and scale lends the sprites it already holds, as after a resize.
#pragma once

#include "render/skin.h"
#include "render/sprite_bakers.h"
#include "render/theme_spec.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <memory>

namespace velmorant::ui {

class Editor;

// Never null. Exceptions (memory running out) leave through unwinding; artwork failures do not
// throw, they leave parts of images empty. Sprites that would be empty are not stored.
std::shared_ptr<Skin> bake_skin(const ThemeSpec& spec, int scale, Size size, const Skin* previous);

// Stores "static/signal", "classic/osc", "classic/signal" (the editor's whole window) and
// "panel/drawer" into the baker's skin. Leaves the editor in the modern layout.
void bake_static_background(SpriteBaker& baker, Editor& editor);

// Blends the frosted picture (the page's size) into the card's rounded rectangle, corner 16, by
// its coverage; inside the straight interior the frosted rows are copied as they are.
void frost_card(Image& page, const Image& frosted, const Rect& card, double s);

// The noise step of a background: -2..2 added to the colour bytes by a hash of the pixel's row and
// column, clamped; alpha stays.
void dither(Image& image);

} // namespace velmorant::ui
