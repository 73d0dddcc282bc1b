/*
 * Makes image-free skins numbered from an atomic counter, and gives sprite bakers a blank canvas
 * and a way to lay rendered templates onto it.
 */
#include "render/skin.h"

#include <atomic>
#include <cmath>

namespace velmorant::ui {

namespace {

// Process-wide, shared by the editor thread and every skin loader's worker.
std::atomic<std::uint64_t> next_serial{1};

} // namespace

std::shared_ptr<Skin> flat_skin(const ThemeSpec& spec, int scale, Size size) {
    auto skin = std::make_shared<Skin>();
    skin->theme = derive_theme(spec);
    skin->scale = scale;
    skin->size = size;
    // The atomic add returns the old value, so threads making skins at once still get different
    // serials.
    skin->serial = next_serial.fetch_add(1);
    return skin;
}

Image sprite_canvas(double scale, double w, double h) {
    Image image;
    image.width = device_pixels(w, scale);
    image.height = device_pixels(h, scale);
    // A zero word is a fully transparent pixel.
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0u);
    return image;
}

void composite_asset(Image& target, const char* name, const Vars& vars, double scale, double x, double y,
                     double w, double h) {
    const Image image = render_asset(name, vars, w, h, scale);
    if (image.pixels.empty()) return;
    // The position may be negative or past the edge, since composite clips to the target.
    composite(target, image, static_cast<int>(std::lround(x * scale)),
              static_cast<int>(std::lround(y * scale)), 1.0);
}

} // namespace velmorant::ui
