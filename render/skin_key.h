// The 64-bit key of a baked look: the theme, scale and window size, the layout the editor shows at
// that size and the embedded artwork, folded together. It names the skin cache file and is stored
// in it, so a file made for another look, layout or program build is never used. Skin loader's
// worker thread: each key lays out an offscreen editor.
#pragma once

#include "render/theme_spec.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <string>

namespace velmorant::ui {

// The text the key hashes: "12/instrument/", the assets hash and the layout digest in decimal,
// then the settings text of the look (never with verbose logging).
std::string skin_key_text(const ThemeSpec& spec, int scale, Size size, std::uint64_t assets,
                          std::uint64_t digest);

std::uint64_t skin_key(const ThemeSpec& spec, int scale, Size size);

// A digest of every still card and well of the three views and every sprite size the editor asks
// for at `size`.
std::uint64_t skin_sprite_needs(Size size);

} // namespace velmorant::ui
