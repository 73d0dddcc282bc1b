// The embedded artwork at work: filling SVG templates with numbers and colours, rasterising them at a
// scale, and the logo PNG decoded once per process and resampled. Failures print one line to standard
// error and give an empty image, which every drawing operation skips.
#pragma once

#include "render/color.h"
#include "render/embedded_assets.h"
#include "render/image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velmorant::ui {

// Template variables: placeholder name to replacement text. Transparent lookups, so expanding a
// template allocates nothing per placeholder.
class Vars : public std::map<std::string, std::string, std::less<>> {
public:
    // Rounded to thousandths, half away from zero, written with exactly three decimals ("-1.500",
    // "0.000"); a value that rounds to zero carries no sign.
    Vars& set(const char* name, double value);
    // "#RRGGBB"; alpha is dropped (opacities travel in their own variables).
    Vars& set(const char* name, const Color& color);
};

// Device pixels of a logical length at a scale factor: ceil(logical * scale - 1e-6), so 40 x 1.25 is
// exactly 50 and 33 x 1.25 is 42. A length without pixels (not positive) gives 0.
int device_pixels(double logical, double scale);

// `svg` with every "{{key}}" replaced by vars' text, copied as it stands (a replacement is never
// scanned again). False for an unclosed placeholder or a key vars lacks; `out` then holds what was
// expanded before it.
bool expand_template(std::string_view svg, const Vars& vars, std::string* out);
// expand_template of the embedded template `name`; false with `out` untouched when there is none.
bool expand_asset(const char* name, const Vars& vars, std::string* out);

// The template rasterised to ceil(w * scale - 1e-6) x ceil(h * scale - 1e-6) device pixels, stretched
// to fill them. Empty after "cannot expand" or "cannot parse" on standard error.
Image render_asset(const char* name, const Vars& vars, double w, double h, double scale);

// Fingerprint of every embedded byte: a change of artwork invalidates cached skins.
std::uint64_t assets_hash();

// The decoded PNG of that name, or null when there is none or it cannot be decoded. Decoded once per
// process under a lock; the image stays valid until exit. Any thread.
const Image* decoded_png(const char* name);
bool png_size(const char* name, int* w, int* h);
// The PNG area-averaged to ceil(w * scale - 1e-6) x ceil(h * scale - 1e-6) device pixels; empty for an
// unknown PNG or a size without pixels. Any thread.
Image render_png(const char* name, double w, double h, double scale);

} // namespace velmorant::ui
