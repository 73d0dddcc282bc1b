// The editor's artwork as built into the module: the SVG templates the skin bakers fill and rasterise,
// and the one PNG. Constant data, generated at build time from render/svg/.
#pragma once

#include <cstddef>

namespace velmorant::ui {

// One SVG template: its asset name and its text with "{{name}}" placeholders.
struct EmbeddedAsset {
    const char* name;
    const char* svg;
};

inline constexpr std::size_t kEmbeddedAssetCount = 13;

// "background", "bar", "button", "dot", "envelope-freezer", "ghost", "icon", "knob_arc", "knob_body",
// "knob_pointer", "panel", "pitch-baker", "well", in this order.
extern const EmbeddedAsset kEmbeddedAssets[kEmbeddedAssetCount];

// The PNG known by the asset name "logo": 480 x 240, RGBA, 8 bits per channel.
extern const unsigned char kPng0[];
extern const std::size_t kPng0Size;

} // namespace velmorant::ui
