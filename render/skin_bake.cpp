/*
 * Builds a skin's pixels offscreen. bake_skin starts from a flat skin, lays out a temporary editor
 * at the wanted size, and passes both to the background step and then to the sprite step, with the
 * SpriteBaker carrying theme, scale, target skin and lender. The background step paints one
 * backdrop and one blurred copy of it, then stacks shadows, frosted cards, panels, wells, logo,
 * noise and widget drawing on a fresh copy for each layout and page. The editor has to be
 * switched, shown and settled before its cards are collected, because the pictures are fixed at
 * those positions.
 */
#include "render/skin_bake.h"

#include "community/service.h"
#include "editor/editor.h"
#include "render/assets.h"
#include "render/cairo_renderer.h"
#include "render/collect_needs.h"
#include "widgets/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

namespace velmorant::ui {
namespace {

// Colours are compared component by component with no tolerance, so the smallest change of one of
// them stops a previous skin from lending its sprites.
bool same_spec(const ThemeSpec& a, const ThemeSpec& b) {
    auto same = [](const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    return same(a.background, b.background) && same(a.primary, b.primary) && same(a.secondary, b.secondary) &&
           same(a.tertiary, b.tertiary) && a.auto_tertiary == b.auto_tertiary;
}

// Halves round away from zero: 5.5 becomes 6.
int nearest(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

// Card coordinates are logical and become pixels through s. Floor and ceil take in pixels the card
// only partly touches: with s = 1.5, x = 13 and w = 100, the card spans 19.5 to 169.5, so columns
// 19 to 169 are visited, and columns 22 to 166 form the straight interior.
void frost_card(Image& page, const Image& frosted, const Rect& card, double s) {
    const double x = card.x * s;
    const double y = card.y * s;
    const double w = card.w * s;
    const double h = card.h * s;
    const double radius = 16.0 * s;
    const int row0 = std::max(0, static_cast<int>(std::floor(y)));
    const int row1 = std::min(page.height, static_cast<int>(std::ceil(y + h)));
    const int col0 = std::max(0, static_cast<int>(std::floor(x)));
    const int col1 = std::min(page.width, static_cast<int>(std::ceil(x + w)));
    // Rows and columns whose every pixel lies wholly inside, well clear of the corners and edges.
    const int in_row0 = static_cast<int>(std::ceil(y + radius)) + 1;
    const int in_row1 = static_cast<int>(std::floor(y + h - radius)) - 1;
    const int in_col0 = static_cast<int>(std::ceil(x + 1.0)) + 1;
    const int in_col1 = static_cast<int>(std::floor(x + w - 1.0)) - 1;
    for (int row = row0; row < row1; ++row) {
        std::uint32_t* dst = page.pixels.data() + static_cast<std::size_t>(row) * page.width;
        // The same row and column index both pictures, which is why the frosted one must have been
        // brought back to the page's size.
        const std::uint32_t* src = frosted.pixels.data() + static_cast<std::size_t>(row) * frosted.width;
        const bool straight = row >= in_row0 && row < in_row1;
        for (int col = col0; col < col1; ++col) {
            if (straight && col >= in_col0 && col < in_col1) {
                // Copies the rest of the interior run in one go. Setting col to in_col1 - 1 lets
                // the loop's increment land on the first column after the run, where coverage is
                // computed again.
                std::copy(src + col, src + in_col1, dst + col);
                col = in_col1 - 1;
                continue;
            }
            const double c = round_rect_coverage(col, row, x, y, w, h, radius);
            if (c <= 0.0) continue;
            // Coverage becomes a weight out of 256, not 255, so full coverage gives (256 * f +
            // 128) >> 8, exactly f. At half coverage a page byte of 100 and a frosted byte of 200
            // give 38528 >> 8 = 150.
            const std::uint32_t n = static_cast<std::uint32_t>(c * 256.0);
            const std::uint32_t d = dst[col];
            const std::uint32_t f = src[col];
            std::uint32_t out = 0;
            // Alpha is blended with the same weights as the colours, which keeps premultiplied
            // colours from rising above their alpha.
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t dc = (d >> shift) & 0xFFu;
                const std::uint32_t fc = (f >> shift) & 0xFFu;
                out |= (((n * fc + (256 - n) * dc + 128) >> 8) & 0xFFu) << shift;
            }
            dst[col] = out;
        }
    }
}

namespace {

// The surface wraps the page's own pixels without copying them, so the widgets draw straight into
// the picture. The pixels must stay in place until the surface is destroyed.
void decorate_over(Image& page, SpriteBaker& baker, const Editor& editor) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(page.pixels.data()),
                                            CAIRO_FORMAT_ARGB32, page.width, page.height, page.width * 4);
    {
        // The inner block ends the painter and renderer while the surface they draw on still
        // exists. The flush after it completes pending drawing before the pixels are read directly
        // again.
        CairoRenderer renderer(surface, baker.scale);
        const Painter painter(renderer, *baker.skin, baker.skin->theme, false);
        editor.decorate(painter);
    }
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// An empty image leaves the name absent, or leaves an earlier entry as it was. Otherwise the new
// image replaces an entry of the same name.
void store(Skin& skin, const char* name, Image image) {
    if (image.empty()) return;
    skin.sprites.insert_or_assign(name, std::move(image));
}

} // namespace

// The noise depends only on the pixel's position, so baking the same look again gives the same
// bytes. One offset serves all three colour bytes of a pixel, which shifts brightness more than
// hue.
void dither(Image& image) {
    for (int row = 0; row < image.height; ++row) {
        std::uint32_t* line = image.pixels.data() + static_cast<std::size_t>(row) * image.width;
        for (int col = 0; col < image.width; ++col) {
            // Unsigned multiplication wraps by definition, and the shifts mix high bits into the
            // low ones. Pixel 0,0 hashes to 0, so its offset is -2 and a colour byte of 1 is
            // clamped to 0.
            std::uint32_t h = (static_cast<std::uint32_t>(row) * 0x85EBCA77u) ^
                              (static_cast<std::uint32_t>(col) * 0x9E3779B1u);
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 13;
            const int n = static_cast<int>(h % 5u) - 2;
            std::uint32_t word = line[col];
            std::uint32_t out = word & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const int v = std::clamp(static_cast<int>((word >> shift) & 0xFFu) + n, 0, 255);
                out |= static_cast<std::uint32_t>(v) << shift;
            }
            line[col] = out;
        }
    }
}

void bake_static_background(SpriteBaker& baker, Editor& editor) {
    const Theme& theme = *baker.theme;
    const double s = baker.scale;
    const Size window = editor.window();
    Image base;
    base.width = nearest(window.width * s);
    base.height = nearest(window.height * s);
    // A window that rounds to no pixels stores nothing.
    if (base.width <= 0 || base.height <= 0) return;
    base.pixels.assign(static_cast<std::size_t>(base.width) * base.height,
                       premultiplied(theme.background, 1.0));
    Vars backdrop;
    backdrop.set("background", theme.background)
        .set("primary", theme.primary)
        .set("secondary", theme.secondary)
        .set("tertiary", theme.tertiary)
        .set("glow", theme.light ? 0.3 : 0.36)
        .set("shape", theme.light ? 0.13 : 0.15)
        .set("W", window.width)
        .set("H", window.height);
    composite_asset(base, "background", backdrop, s, 0.0, 0.0, window.width, window.height);

    // The blur runs on a reduced copy, which costs far less for the same softness. It is taken
    // before any shadow is drawn, so the glass shows only the backdrop. The radius is kept at 1 or
    // more when a tiny scale would round it to 0.
    Image frosted = downsample(base, 4);
    blur(frosted, std::max(1, nearest(5.5 * s)));
    frosted = upsample(frosted, base.width, base.height);

    Image logo;
    int logo_w = 0;
    int logo_h = 0;
    // Fits the logo into 155 by 52 with its proportions kept. A 620 by 310 logo would be 77.5 high
    // at full width, so it becomes 104 by 52; a 620 by 155 one stays 155 wide and 38.75 high.
    if (png_size("logo", &logo_w, &logo_h) && logo_w > 0 && logo_h > 0) {
        double w = 155.0;
        double h = 155.0 * logo_h / logo_w;
        if (h > 52.0) {
            w = 52.0 * logo_w / logo_h;
            h = 52.0;
        }
        logo = render_png("logo", w, h, s);
    }

    static constexpr Page kModernPages[] = {Page::signal};
    static constexpr Page kClassicPages[] = {Page::oscillator, Page::signal};
    for (const bool classic : {false, true}) {
        editor.set_classic(classic);
        const auto pages =
            classic ? std::span<const Page>(kClassicPages) : std::span<const Page>(kModernPages);
        for (const Page page : pages) {
            editor.show_page(page);
            // The page change is brought to its end before collecting, so that cards and wells are
            // recorded at rest.
            editor.tick(0.0);
            editor.finish_page_motion();
            Image image = base;
            StaticScene scene;
            // Sprite needs are dropped here; bake_skin gathers them separately once the
            // backgrounds are done.
            SpriteNeeds scratch;
            editor.collect(scene, scratch);
            // All shadows go down before the first card, otherwise a later card's shadow would
            // darken a neighbour already drawn.
            for (const Rect& card : scene.cards) card_shadow(image, card, theme.shadow, s);
            for (const Rect& card : scene.cards) {
                frost_card(image, frosted, card, s);
                const Image panel =
                    render_asset("panel", panel_vars(theme, card.w, card.h), card.w, card.h, s);
                composite(image, panel, nearest(card.x * s), nearest(card.y * s), 1.0);
            }
            for (const Rect& well : scene.wells) {
                const Image art = render_asset("well", well_vars(theme, well.w, well.h), well.w, well.h, s);
                composite(image, art, nearest(well.x * s), nearest(well.y * s), 1.0);
            }
            if (!classic && !logo.empty()) composite(image, logo, nearest(14.0 * s), nearest(4.0 * s), 1.0);
            // Noise comes before the decoration, so what the widgets draw on top keeps its exact
            // colours.
            dither(image);
            decorate_over(image, baker, editor);
            const char* name = classic ? (page == Page::signal ? "classic/signal" : "classic/osc")
                                       : (page == Page::signal ? "static/signal" : "static/osc");
            store(*baker.skin, name, std::move(image));
        }
    }
    editor.set_classic(false);

    const Rect drawer = editor.drawer_bounds();
    if (drawer.w > 0.0 && drawer.h > 0.0) {
        // The drawer gets a canvas of its own size and its own veil value, and is stored apart
        // from the page pictures.
        Image panel = sprite_canvas(s, drawer.w, drawer.h);
        Vars vars = panel_vars(theme, drawer.w, drawer.h);
        vars.set("veil", theme.light ? 0.55 : 0.66);
        composite_asset(panel, "panel", vars, s, 0.0, 0.0, drawer.w, drawer.h);
        store(*baker.skin, "panel/drawer", std::move(panel));
    }
}

std::shared_ptr<Skin> bake_skin(const ThemeSpec& spec, int scale, Size size, const Skin* previous) {
    std::shared_ptr<Skin> skin = flat_skin(spec, scale, size);
    // Window size is not compared, because sprites depend on colours, scale and their own size. A
    // lender that does not match is treated as none.
    if (previous && !(same_spec(previous->theme.spec, spec) && previous->scale == scale)) previous = nullptr;
    // Scale arrives in percent, so 150 becomes 1.5. The baker holds plain pointers into the skin,
    // which must outlive it.
    SpriteBaker baker{&skin->theme, scale / 100.0, skin.get(), previous};
    {
        EditorContext context;
        context.community_url = community::community_base_url();
        Editor editor{std::move(context), nullptr};
        editor.set_size(size);
        bake_static_background(baker, editor);
        SpriteNeeds needs;
        collect_needs(editor, needs);
        bake_sprites(baker, needs);
    }
    // A sprite whose template failed or whose size has no pixels is left out, so the cache file
    // stays loadable and lookups fall back to vector drawing.
    std::erase_if(skin->sprites, [](const auto& entry) { return entry.second.empty(); });
    return skin;
}

} // namespace velmorant::ui
