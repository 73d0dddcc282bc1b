// A skin: the complete baked look of the editor for one theme, UI scale and window size, the derived
// palette plus pre-rendered sprites and static backgrounds by name. Filled by its maker, then never
// changed, so any thread may read a published skin without a lock. Also the two raster helpers every
// sprite baker starts from.
#pragma once

#include "render/assets.h"
#include "render/image.h"
#include "render/theme.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmorant::ui {

struct Skin {
    Theme theme;
    int scale = 100; // per cent: device pixels per logical pixel x 100
    // The logical window size the static backgrounds were baked for.
    Size size;
    // No other skin of the process carries it; cached layers fold it into their hash.
    std::uint64_t serial = 0;
    // Sprites and static backgrounds alike, in device pixels. Transparent lookups, so painting by a
    // name built in a buffer allocates nothing.
    std::map<std::string, Image, std::less<>> sprites;
};

// The palette without images: drawn at once, every sprite lookup falling back to vector drawing.
// Draws a fresh serial (the first skin of a process has 1). Any thread.
std::shared_ptr<Skin> flat_skin(const ThemeSpec& spec, int scale, Size size);

// A transparent image for a sprite of w x h logical pixels at a scale factor (per cent / 100):
// ceil(w * scale - 1e-6) x ceil(h * scale - 1e-6) device pixels.
Image sprite_canvas(double scale, double w, double h);

// The template rendered at w x h logical pixels and composited over `target` at device position
// (x * scale, y * scale), rounded half away from zero. A template that cannot be rendered draws
// nothing (render_asset reports it).
void composite_asset(Image& target, const char* name, const Vars& vars, double scale, double x, double y,
                     double w, double h);

} // namespace velmorant::ui
