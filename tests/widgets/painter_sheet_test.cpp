// Writes png/painter_sheet.png into the build folder: every painter operation (button states,
// surfaces, icons in three states, dots, curves) drawn with a flat skin (vector fallbacks, left) and
// a skin of hand-made sprites rendered from the embedded templates (right), in a dark (top) and a
// light (bottom) theme. It is compared with nothing; the probes below only check that the two
// columns differ where sprites replace fallbacks.
#include "widgets/painter.h"

#include "render/assets.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/render/asset_recipes.h"
#include "tests/widgets/skin_sheet.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

namespace r = recipes;

constexpr double kBlockW = 780;
constexpr double kBlockH = 340;
constexpr double kButtonW = 80;
constexpr double kButtonH = 28;

struct IconPath {
    const char* name;
    const char* d;
    double zoom;
};

const IconPath kIcons[] = {
    {"left", "M16.5 9 L11 14 L16.5 19", 1},
    {"right", "M11.5 9 L17 14 L11.5 19", 1},
    {"down", "M9 11.5 L14 17 L19 11.5", 1},
    {"more", "M8 14 h.1 M14 14 h.1 M20 14 h.1", 1},
    {"hamburger", "M7 9 H21 M7 14 H21 M7 19 H21", 1},
    {"close", "M9.5 9.5 L18.5 18.5 M18.5 9.5 L9.5 18.5", 1},
    {"gear", r::kGear, 0.65},
};

// Every icon name the painter knows, plus "pin" (vector only) and one it does not know.
const char* const kIconNames[] = {"left",  "right", "down", "more",   "hamburger",
                                  "close", "gear",  "pin",  "unknown"};

const Rect kCard{10, 10, kBlockW - 20, kBlockH - 20};
const Rect kInnerCard{420, 86, 180, 70};
const Rect kWell{220, 86, 160, 60};
const Rect kPill{30, 106, 70, 18};
const Rect kPillWide{120, 106, 72, 18};

void add_canvas(Skin& skin, const std::string& name, const char* asset, const Vars& vars, double w, double h,
                double cw, double ch, double x, double y) {
    Image canvas = sprite_canvas(1.0, cw, ch);
    composite_asset(canvas, asset, vars, 1.0, x, y, w, h);
    skin.sprites[name] = std::move(canvas);
}

// Sprites made by hand from the templates for exactly the sizes this sheet draws.
void add_sprites(Skin& skin) {
    const Theme& t = skin.theme;
    const char* states[] = {"n", "h", "p", "on", "off", "offon0", "offon1", "offon2"};
    for (int s = 0; s < 8; ++s)
        add_canvas(skin, std::string("btn/80x28/") + states[s], "button", r::button(t, kButtonW, kButtonH, s),
                   kButtonW + 20, kButtonH + 20, kButtonW + 20, kButtonH + 20, 0, 0);
    add_canvas(skin, "pill/70x18", "well", r::pill(t, 70, 18), 70, 18, 70, 18, 0, 0);
    add_canvas(skin, "well/160x60", "well", r::well(t, 160, 60), 160, 60, 160, 60, 0, 0);
    for (const Rect& c : {kCard, kInnerCard})
        add_canvas(skin, "card/" + std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)), "panel",
                   r::panel(t, c.w, c.h), c.w, c.h, c.w + 48, c.h + 48, 24, 24);
    for (const IconPath& icon : kIcons) {
        const struct {
            const char* state;
            const Color& colour;
        } looks[] = {{"n", t.text}, {"on", t.on_primary}, {"off", t.text_faint}};
        for (const auto& look : looks)
            add_canvas(skin, std::string("icon/") + icon.name + "/" + look.state, "icon",
                       r::icon(icon.d, look.colour, icon.zoom), 28, 28, 28, 28, 0, 0);
    }
    add_canvas(skin, "dot/band/0", "dot", r::dot(t.band(0), r::kWhite, 9, 0.55), 38, 38, 38, 38, 0, 0);
    add_canvas(skin, "dot/env/1", "dot", r::dot(t.env_slot(1), r::kWhite, 5, 0.65), 30, 30, 30, 30, 0, 0);
    add_canvas(skin, "dot/shaper", "dot", r::dot(t.primary, r::kWhite, 6, 0.75), 32, 32, 32, 32, 0, 0);
}

void label(Renderer& renderer, const Theme& t, double x, double y, const char* text) {
    TextStyle style;
    style.size = 10;
    style.color = t.text_dim;
    renderer.text(x, y, text, style);
}

void draw_block(Renderer& renderer, const Skin& skin, const char* title) {
    const Theme& t = skin.theme;
    const Painter p(renderer, skin);
    renderer.fill({0, 0, kBlockW, kBlockH}, 0, t.background);
    p.card(kCard);
    TextStyle heading;
    heading.size = 12;
    heading.weight = 1;
    heading.color = t.text;
    renderer.text(26, 34, title, heading);

    // Button bodies: the five plain states and the accent look in all three accents, then a faded hover.
    const ButtonState states[] = {ButtonState::normal, ButtonState::hover, ButtonState::pressed,
                                  ButtonState::on,     ButtonState::off,   ButtonState::off_on,
                                  ButtonState::off_on, ButtonState::off_on};
    const char* names[] = {"n", "h", "p", "on", "off", "offon0", "offon1", "offon5"};
    const int accents[] = {0, 0, 0, 0, 0, 0, 1, 5};
    for (int i = 0; i < 8; ++i) {
        const Rect b{26 + i * 90.0, 44, kButtonW, kButtonH};
        p.button_body(b, states[i], accents[i], 1.0);
        label(renderer, t, b.x + 4, b.y + kButtonH + 12, names[i]);
    }

    // Surfaces: pills (one with a sprite size, one without), a well and a card inside the card.
    p.pill(kPill);
    p.pill(kPillWide);
    label(renderer, t, kPill.x, kPill.y + 32, "pill 70 / 72");
    p.well(kWell);
    label(renderer, t, kWell.x, kWell.y + kWell.h + 12, "well");
    p.card(kInnerCard);
    label(renderer, t, kInnerCard.x + 12, kInnerCard.y + 20, "card");
    p.card({630, 86, 120, 60}); // no sprite of this size in either skin
    label(renderer, t, 642, 106, "card (vector)");

    // Icons in their three states: normal on the card, on over an "on" body, off.
    const double icon_y = 196;
    for (int i = 0; i < 9; ++i) {
        const double x = 40 + i * 80.0;
        p.icon(kIconNames[i], x, icon_y, ButtonState::normal);
        p.button_body({x + 12, icon_y - 14, 28, 28}, ButtonState::on, 0, 1);
        p.icon(kIconNames[i], x + 26, icon_y, ButtonState::on);
        p.icon(kIconNames[i], x + 52, icon_y, ButtonState::off);
        label(renderer, t, x - 10, icon_y + 26, kIconNames[i]);
    }

    // Dots with and without glow, and a dot whose sprite no skin has.
    const double dot_y = 270;
    p.dot("dot/band/0", 40, dot_y, 9, t.band(0), 0);
    p.dot("dot/band/0", 90, dot_y, 9, t.band(0), 0.8);
    p.dot("dot/env/1", 140, dot_y, 5, t.env_slot(1), 0);
    p.dot("dot/shaper", 180, dot_y, 6, t.primary, 0.4);
    p.dot("dot/none", 220, dot_y, 6, t.secondary, 0);
    label(renderer, t, 26, dot_y + 34, "dots: band, glow, env, shaper, none");

    // Curves: a line with its glow, a filled curve, and the same drawn directly.
    std::vector<Point> wave;
    for (int k = 0; k <= 40; ++k) wave.push_back({290 + k * 3.2, dot_y + 14 * std::sin(k * 0.3)});
    const double baseline = dot_y + 30;
    p.curve(wave, t.primary, 2, nullptr);
    std::vector<Point> filled;
    for (const Point& q : wave) filled.push_back({q.x + 150, q.y});
    p.curve(filled, t.secondary, 2, &baseline);
    std::vector<Point> flat_fill;
    for (const Point& q : wave) flat_fill.push_back({q.x + 300, q.y});
    Painter(renderer, skin, true).curve(flat_fill, t.tertiary, 2, &baseline);
    label(renderer, t, 290, dot_y + 34, "curve");
    label(renderer, t, 440, dot_y + 34, "curve, fill");
    label(renderer, t, 590, dot_y + 34, "curve, fill, direct");
}

void titled_block(Renderer& renderer, const Skin& skin, int, int column) {
    const std::string title = std::string(column == 0 ? "flat skin" : "hand-made sprites") +
                              (skin.theme.light ? ", light theme" : ", dark theme");
    draw_block(renderer, skin, title.c_str());
}

TEST(PainterSheet, EveryOperationFlatAndWithSprites) {
    std::vector<std::shared_ptr<Skin>> keep;
    const ThemeSpec dark = ThemeSpec{};
    const ThemeSpec light = test::light_theme(keep, 100).spec;

    cairo_surface_t* surface = test::flat_and_sprite_sheet(
        dark, light, 100, static_cast<int>(kBlockW), static_cast<int>(kBlockH), add_sprites, titled_block);
    // The "n" button body of the dark row: a sprite gives another picture than the fallback.
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto at = [&](int x, int y) {
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    };
    EXPECT_NE(at(26 + 40, 44 + 6), at(static_cast<int>(kBlockW) + 26 + 40, 44 + 6));

    test::write_sheet_png(surface, "painter_sheet.png");
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
