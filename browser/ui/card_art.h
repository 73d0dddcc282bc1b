// The card vocabulary of the browser: a preset's art (its waveform overview, or a shape made up from
// its seed text, over a two-colour gradient), the colour pair a seed picks, the small pills of the
// ideal note and a preset's state, and the counts with their icons.
#pragma once

#include "render/color.h"
#include "widgets/geometry.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

struct Painter;

// The art's bars: one per 4 px of the width less a 10 px margin on either side, 12 to 160 of them.
inline constexpr int kCardArtMinBars = 12;
inline constexpr int kCardArtMaxBars = 160;

// The ui::Hash of the seed text (its bytes, then its length): the same on every run and machine,
// so a preset keeps its look.
std::uint64_t card_seed_hash(const std::string& seed);

// Gradient, faint saw-tooth ridge, bars centred on the middle line and, for progress >= 0, the bars
// after the playhead dimmed and the playhead itself. Without peaks the bars follow a shape that
// depends only on the seed.
void paint_card_art(const Painter& p, const Rect& r, const std::string& seed,
                    const std::vector<std::uint8_t>& peaks, double radius, double progress, double hover);

// paint_card_art through the renderer layer `layer_id` (a pooled_layer_id), drawn again only when
// one of its inputs, its size, the skin or a theme colour it uses changes. A card that moves by whole
// pixels, as a scrolled one does, shows the same layer.
void paint_card_art_layer(const Painter& p, int layer_id, const Rect& r, const std::string& seed,
                          const std::vector<std::uint8_t>& peaks, double radius, double progress,
                          double hover);

// Two vivid colours from the seed's hash, tinted slightly toward the theme's accents.
std::pair<Color, Color> card_colors(const Painter& p, const std::string& seed);

// A dark pill of height 18 whose right edge is `right`, outlined in `colour`, with white text and
// optionally the note icon; returns its width.
double paint_tag_pill(const Painter& p, const std::string& text, const Color& colour, bool note_icon,
                      double right, double top);

// Where the next count goes: the right edge moves left past every count drawn.
struct StatCursor {
    double& edge;
    const Painter& painter;
    double& baseline;
};

// The compact count right-aligned at the cursor's edge, its icon left of it; nothing for a
// negative value (a count the card does not show).
void paint_stat(StatCursor cursor, int value, const char* icon, const Color& icon_colour, bool icon_on);

} // namespace velmorant::ui
