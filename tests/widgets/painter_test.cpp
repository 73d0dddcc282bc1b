/*
 * Checks how Painter picks between a stored sprite and vector drawing, which sprite name it asks
 * for, and where, how large and in what colour the result lands. Most tests paint through a
 * recording renderer that also notes sprite names, then compare the recorded calls one by one.
 * Those tests share a skin and a recorder from a fixture, so a test that paints several times
 * empties the recorder between steps. Other tests count allocations on a renderer that draws
 * nothing, read pixels back from a cairo surface, or count how often a cached layer is redrawn.
 * The last one walks a component tree.
 */
#include "widgets/painter.h"

#include "render/cairo_renderer.h"
#include "render/color_alpha.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/null_renderer.h"
#include "tests/support/recording_renderer.h"
#include "widgets/hash.h"
#include "widgets/tree_walk.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// Records like the recording renderer and also names the sprite each image call drew.
struct NamingRenderer : test::RecordingRenderer {
    // Not owned, and name_of follows it without a null check, so it must be set before the first
    // image call.
    const Skin* skin = nullptr;
    // Kept apart from calls, so a test that clears one and reads the other has to clear both.
    std::vector<std::string> drawn; // sprite names, in order
    // A double holds integers exactly only up to 53 bits, so a 64-bit key compared through the
    // recorder could hide a difference in its low bits.
    std::uint64_t last_key = 0;     // the recorder keeps layer keys as doubles

    void cached(int id, const Rect& area, std::uint64_t hash,
                const std::function<void(Renderer&)>& content) override {
        last_key = hash;
        RecordingRenderer::cached(id, area, hash, content);
    }

    // The base call has to come first: it appends the record that calls.back() then labels with
    // the sprite name.
    void image(const Image& img, double x, double y, double alpha) override {
        RecordingRenderer::image(img, x, y, alpha);
        calls.back().text = name_of(img);
        drawn.push_back(name_of(img));
    }
    void image_scaled(const Image& img, const Rect& area, double radius) override {
        RecordingRenderer::image_scaled(img, area, radius);
        calls.back().text = name_of(img);
        drawn.push_back(name_of(img));
    }
    // Finds the sprite by address, not by content, so equal-looking sprites stay distinct. It
    // works only while the painter hands over the very Image stored in the skin; a copy, or an
    // image from another skin, gives "?".
    std::string name_of(const Image& img) const {
        for (const auto& [name, stored] : skin->sprites)
            if (&stored == &img) return name;
        return "?";
    }
};

// A solid sprite of w × h device pixels.
Image solid(int w, int h, std::uint32_t pixel = 0xff808080u) {
    Image img;
    img.width = w;
    img.height = h;
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    img.pixels.assign(static_cast<std::size_t>(w) * h, pixel);
    return img;
}

// Expected alphas are products such as 0.5 * 0.22, so the channels are compared with a tiny
// tolerance instead of bit for bit.
bool same(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-12 && std::abs(a.g - b.g) < 1e-12 && std::abs(a.b - b.b) < 1e-12 &&
           std::abs(a.a - b.a) < 1e-12;
}

// googletest builds a new fixture for each TEST_F, so sprites added or theme flags changed in one
// test don't reach the next.
struct PainterTest : testing::Test {
    Skin skin;
    NamingRenderer r;

    void SetUp() override {
        skin.theme = derive_theme(ThemeSpec{});
        // The layer test feeds this same 7 into the key it expects; change both together.
        skin.serial = 7;
        r.skin = &skin;
    }
    Painter painter(bool direct = false) { return Painter(r, skin, direct); }
};

// A 60.9 × 24.6 button must ask for "60x24", cut and not rounded. The sprites are 80 × 44, that is
// 10 more on each side, so the image starts at 100.5 - 10 = 90.5 and 50.25 - 10 = 40.25: the size
// loses its fraction, the position keeps it.
TEST_F(PainterTest, ButtonNamesTruncateTheSizeAndPlaceTheMargin) {
    const char* names[] = {"btn/60x24/n",  "btn/60x24/h",   "btn/60x24/p",
                           "btn/60x24/on", "btn/60x24/off", "btn/60x24/offon1"};
    for (const char* name : names) skin.sprites[name] = solid(80, 44);
    const Rect rect{100.5, 50.25, 60.9, 24.6};
    const ButtonState states[] = {ButtonState::normal, ButtonState::hover, ButtonState::pressed,
                                  ButtonState::on,     ButtonState::off,   ButtonState::off_on};
    for (int i = 0; i < 6; ++i) {
        r.calls.clear();
        r.drawn.clear();
        // Accent 4 matters only for the last state, where 4 mod 3 = 1 gives the name ending in
        // "offon1".
        painter().button_body(rect, states[i], 4, 0.5);
        ASSERT_EQ(r.drawn, std::vector<std::string>{names[i]}) << i;
        EXPECT_DOUBLE_EQ(r.calls[0].rect.x, 90.5);
        EXPECT_DOUBLE_EQ(r.calls[0].rect.y, 40.25);
        EXPECT_DOUBLE_EQ(r.calls[0].value, 0.5); // the opacity reaches the sprite
    }
    // The table holds only the stem for this state; the accent digit is not part of it.
    EXPECT_STREQ(kButtonStateNames[5], "offon");
}

// The % operator of C++ keeps the sign of the dividend, so -1 % 3 is -1 and has to be lifted to 2,
// while -3 must stay 0. INT32_MIN leaves -2, hence 1; it is in the list because negating it would
// overflow.
TEST(AccentIndex, IsTheNonNegativeRemainder) {
    const struct {
        int accent, index;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {-1, 2}, {-3, 0}, {-4, 2}, {INT32_MIN, 1}};
    for (const auto& c : cases) EXPECT_EQ(accent_index(c.accent), c.index) << c.accent;
    const Theme t = derive_theme(ThemeSpec{});
    // Compares addresses, so the function must return a reference to the theme's own colour and
    // not to a copy.
    EXPECT_EQ(&accent_color(t, 4), &t.secondary);
    EXPECT_EQ(&accent_color(t, -1), &t.tertiary);
    EXPECT_EQ(&accent_color(t, 6), &t.primary);
}

TEST_F(PainterTest, AccentsBeyondTheBakedThreeAskForTheirRemainder) {
    // Only digits 0 to 2 exist here. A painter that asked for "offon4" would find nothing, fall
    // back to vectors and leave drawn empty.
    for (int i = 0; i < 3; ++i) skin.sprites["btn/40x20/offon" + std::to_string(i)] = solid(60, 40);
    const struct {
        int accent;
        const char* name;
    } cases[] = {
        {0, "btn/40x20/offon0"}, {4, "btn/40x20/offon1"}, {-1, "btn/40x20/offon2"}, {5, "btn/40x20/offon2"}};
    for (const auto& c : cases) {
        r.drawn.clear();
        painter().button_body({0, 0, 40, 20}, ButtonState::off_on, c.accent, 1);
        EXPECT_EQ(r.drawn, std::vector<std::string>{c.name}) << c.accent;
    }
}

TEST_F(PainterTest, ButtonFallbacksFillAndOutlineAtFullStrength) {
    const Theme& t = skin.theme;
    const struct {
        ButtonState state;
        int accent;
        Color fill, stroke;
    } cases[] = {
        {ButtonState::normal, 0, with_alpha(t.text, 0.1), with_alpha(t.text, 0.16)},
        {ButtonState::hover, 0, with_alpha(t.text, 0.17), with_alpha(t.primary, 0.8)},
        {ButtonState::pressed, 0, with_alpha(t.text, 0.06), with_alpha(t.primary, 0.8)},
        {ButtonState::on, 0, t.primary, t.primary},
        {ButtonState::off, 0, with_alpha(t.text, 0.035), with_alpha(t.text, 0.08)},
        {ButtonState::off_on, 4, with_alpha(t.secondary, 0.28), with_alpha(t.secondary, 0.7)},
        {ButtonState::off_on, -1, with_alpha(t.tertiary, 0.28), with_alpha(t.tertiary, 0.7)},
    };
    for (const auto& c : cases) {
        r.calls.clear();
        // The opacity of 0.3 is passed on purpose: the expected colours below don't contain it, so
        // it affects the sprite path but not the vector path.
        painter().button_body({10, 10, 60, 24}, c.state, c.accent, 0.3);
        ASSERT_EQ(r.ops(), (std::vector<std::string>{"fill", "stroke"})) << int(c.state);
        EXPECT_TRUE(same(r.calls[0].color, c.fill)) << int(c.state);
        EXPECT_TRUE(same(r.calls[1].color, c.stroke)) << int(c.state);
        EXPECT_EQ(r.calls[0].value, 8.0); // radius min(h / 2, 8)
        EXPECT_EQ(r.calls[1].value, 1.0); // outline width
    }
    r.calls.clear();
    // At height 10, half the height is 5 and wins over the cap of 8; at height 24 above, half
    // would be 12 and the cap wins.
    painter().button_body({0, 0, 40, 10}, ButtonState::normal, 0, 1);
    EXPECT_EQ(r.calls[0].value, 5.0);
}

// The card sprite is 48 larger than the card in both directions, so it starts 24 outside: 30 - 24
// = 6 and 40 - 24 = 16. Pill and well sprites have exactly the truncated size and no margin.
TEST_F(PainterTest, SurfacesAndDirectDrawing) {
    skin.sprites["pill/50x18"] = solid(50, 18);
    skin.sprites["card/200x100"] = solid(248, 148);
    skin.sprites["well/120x40"] = solid(120, 40);
    const Rect pill{5, 6, 50.7, 18.2}, card{30, 40, 200, 100}, well{7, 8, 120.1, 40.9};

    painter().pill(pill);
    painter().card(card);
    painter().well(well);
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"pill/50x18", "card/200x100", "well/120x40"}));
    EXPECT_EQ(r.calls[0].rect.x, 5); // pills at their origin
    EXPECT_EQ(r.calls[1].rect.x, 6); // cards 24 out
    EXPECT_EQ(r.calls[1].rect.y, 16);
    EXPECT_EQ(r.calls[2].rect.y, 8); // wells at their origin

    // Direct: the pill still uses its sprite, cards and wells draw vectors.
    r.calls.clear();
    r.drawn.clear();
    painter(true).pill(pill);
    painter(true).card(card);
    painter(true).well(well);
    EXPECT_EQ(r.drawn, std::vector<std::string>{"pill/50x18"});
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"image", "fill", "fill", "fill"}));
    const Theme& t = skin.theme;
    // The vector card is two fills, not a fill and a stroke: first the edge colour at radius 16,
    // then the panel colour inset by 1 at radius 15. With x 30 and width 200 the inner one has x
    // 31 and width 198, which leaves a rim one unit wide.
    EXPECT_TRUE(same(r.calls[1].color, mix(t.panel, t.text, 0.16)));
    EXPECT_EQ(r.calls[1].value, 16);
    EXPECT_TRUE(same(r.calls[2].color, t.panel));
    EXPECT_EQ(r.calls[2].value, 15);
    EXPECT_EQ(r.calls[2].rect.x, 31);
    EXPECT_EQ(r.calls[2].rect.w, 198);
    EXPECT_TRUE(same(r.calls[3].color, t.well));
    EXPECT_EQ(r.calls[3].value, 10);

    // Without sprites the pill is a translucent well.
    Skin flat;
    flat.theme = skin.theme;
    // Needs its own recorder, because r looks names up in the fixture's skin, which does hold
    // sprites.
    NamingRenderer plain;
    plain.skin = &flat;
    Painter(plain, flat).pill({0, 0, 40, 10});
    ASSERT_EQ(plain.ops(), std::vector<std::string>{"fill"});
    EXPECT_TRUE(same(plain.calls[0].color, with_alpha(t.well, 0.8)));
    EXPECT_EQ(plain.calls[0].value, 5);
}

// The 28 × 28 sprite is centred on the given point, so it starts 14 up and left of it: 50 - 14 =
// 36 and 60 - 14 = 46. Only the "on" gear has a sprite, so the hovered gear in the table is drawn
// as vectors. Normal, hover and pressed share the text colour; off and off_on share the faint one.
TEST_F(PainterTest, IconsBySpriteElseByVector) {
    skin.sprites["icon/gear/on"] = solid(28, 28);
    painter().icon("gear", 50, 60, ButtonState::on);
    ASSERT_EQ(r.drawn, std::vector<std::string>{"icon/gear/on"});
    EXPECT_EQ(r.calls[0].rect.x, 36);
    EXPECT_EQ(r.calls[0].rect.y, 46);

    const Theme& t = skin.theme;
    const struct {
        const char* name;
        ButtonState state;
        std::vector<std::string> ops;
        Color colour;
    } cases[] = {
        {"gear",
         ButtonState::hover,
         {"arc", "circle", "polyline", "polyline", "polyline", "polyline", "polyline", "polyline", "polyline",
          "polyline"},
         t.text},
        {"down", ButtonState::off, {"polyline"}, t.text_faint},
        {"more", ButtonState::off_on, {"circle", "circle", "circle"}, t.text_faint},
        {"hamburger", ButtonState::normal, {"polyline", "polyline", "polyline"}, t.text},
        {"close", ButtonState::on, {"polyline", "polyline"}, t.on_primary},
        {"pin", ButtonState::pressed, {"circle", "polyline"}, t.text},
        {"no-such-icon", ButtonState::normal, {"polyline"}, t.text},
    };
    for (const auto& c : cases) {
        r.calls.clear();
        painter().icon(c.name, 50, 60, c.state);
        EXPECT_EQ(r.ops(), c.ops) << c.name;
        for (const auto& call : r.calls) EXPECT_TRUE(same(call.color, c.colour)) << c.name;
    }
    // The unknown name is the right chevron, starting up and left of the centre.
    r.calls.clear();
    painter().icon("no-such-icon", 50, 60, ButtonState::normal);
    EXPECT_EQ(r.calls[0].rect.x, 47.5);
    EXPECT_EQ(r.calls[0].rect.y, 55);
    EXPECT_EQ(r.calls[0].value, 1.9);
}

// A curve is up to three passes in a fixed order: the area down to the baseline if one is given, a
// wide faint glow, then the line itself. Each pass scales the colour's own alpha: with 0.5 the
// dark glow gets 0.5 × 0.22 = 0.11. Direct drawing leaves out the glow and halves the fill factor
// from 0.24 to 0.12.
TEST_F(PainterTest, CurvePasses) {
    const Color c{0.2, 0.4, 0.6, 0.5};
    const double baseline = 90;
    // A single point makes no line, and even with a baseline nothing may be drawn.
    painter().curve({{0, 0}}, c, 2, &baseline);
    EXPECT_TRUE(r.calls.empty());

    painter().curve({{0, 0}, {10, 5}}, c, 2, nullptr);
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"polyline", "polyline"}));
    EXPECT_TRUE(same(r.calls[0].color, with_alpha(c, 0.5 * 0.22))); // dark theme glow
    EXPECT_EQ(r.calls[0].value, 6);
    EXPECT_TRUE(same(r.calls[1].color, c));
    EXPECT_EQ(r.calls[1].value, 2);

    r.calls.clear();
    painter(true).curve({{0, 0}, {10, 5}}, c, 2, nullptr);
    EXPECT_EQ(r.ops(), std::vector<std::string>{"polyline"});

    r.calls.clear();
    painter().curve({{0, 0}, {10, 5}, {20, 1}}, c, 2, &baseline);
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"area", "polyline", "polyline"}));
    EXPECT_TRUE(same(r.calls[0].color, with_alpha(c, 0.5 * 0.24)));
    // For an area call the recorded y is the baseline.
    EXPECT_EQ(r.calls[0].rect.y, 90);

    r.calls.clear();
    painter(true).curve({{0, 0}, {10, 5}}, c, 2, &baseline);
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"area", "polyline"}));
    EXPECT_TRUE(same(r.calls[0].color, with_alpha(c, 0.5 * 0.12)));

    r.calls.clear();
    // Only the flag changes and the theme is not derived again, so the weaker glow factor of 0.14
    // must come from the flag at paint time.
    skin.theme.light = true;
    painter().curve({{0, 0}, {10, 5}}, c, 2, nullptr);
    EXPECT_TRUE(same(r.calls[0].color, with_alpha(c, 0.5 * 0.14)));
}

// The sprite reaches 10 beyond the dot's radius on each side: 2 × (9 + 10) = 38, so it starts at
// 100 - 19 = 81. At glow 0.5 a halo and a ring go underneath, and the sprite is drawn scaled by
// 1.125, to 42.75 wide starting at 78.625.
TEST_F(PainterTest, DotsWithAndWithoutGlowAndSprite) {
    skin.sprites["dot/band/0"] = solid(38, 38);
    const Color c{1, 0, 0, 1};
    painter().dot("dot/band/0", 100, 100, 9, c, 0);
    ASSERT_EQ(r.ops(), std::vector<std::string>{"image"});
    EXPECT_EQ(r.calls[0].rect.x, 81);
    EXPECT_EQ(r.calls[0].rect.y, 81);

    r.calls.clear();
    painter().dot("dot/band/0", 100, 100, 9, c, 0.5);
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"circle", "arc", "image_scaled"}));
    EXPECT_DOUBLE_EQ(r.calls[0].value, 9 + 4 + 4);            // halo radius
    EXPECT_TRUE(same(r.calls[0].color, with_alpha(c, 0.09))); // alpha 0.18 × glow
    EXPECT_DOUBLE_EQ(r.calls[1].rect.w, 2 * (9 + 2.5 + 1.5)); // ring
    EXPECT_TRUE(same(r.calls[1].color, with_alpha(c, 0.5)));
    const double side = 2 * (9 + 10) * 1.125;
    EXPECT_DOUBLE_EQ(r.calls[2].rect.w, side);
    EXPECT_DOUBLE_EQ(r.calls[2].rect.x, 100 - side / 2);

    r.calls.clear();
    // No sprite has this name, so the dot is a filled circle with a translucent white outline over
    // it.
    painter().dot("dot/none", 100, 100, 8, c, 0);
    ASSERT_EQ(r.ops(), (std::vector<std::string>{"circle", "arc"}));
    EXPECT_EQ(r.calls[0].value, 8);
    EXPECT_TRUE(same(r.calls[1].color, Color{1, 1, 1, 0.6}));
    EXPECT_EQ(r.calls[1].value, 1.2);
}

TEST_F(PainterTest, LayersKeyOnTheHashTheSkinAndTheSize) {
    int drawn = 0;
    // Starts as true so that the false checked below can only have come from the painter handed to
    // the callback.
    bool inner_direct = true;
    const auto draw = [&](Painter& p) {
        ++drawn;
        inner_direct = p.direct;
        p.well({0, 0, 10, 10});
    };
    painter().layer(42, {5, 5, 30.5, 20}, 1234, draw);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].op, "cached");
    EXPECT_EQ(r.calls[0].id, 42);
    // Rebuilds the expected key in the painter's order: content hash, skin serial, width, height.
    // The position 5, 5 is left out, so moving a layer keeps its key. The width goes in with its
    // fraction, unlike the truncated sizes in sprite names.
    Hash key{1234};
    key.u64(7);
    key.exact(30.5);
    key.exact(20);
    EXPECT_EQ(r.last_key, key.value);
    EXPECT_FALSE(inner_direct);
    EXPECT_EQ(drawn, 1);

    r.calls.clear();
    painter(true).layer(42, {5, 5, 30.5, 20}, 1234, draw);
    EXPECT_EQ(r.ops(), std::vector<std::string>{"fill"}); // drawn at once, not cached
    EXPECT_TRUE(inner_direct);
}

// A renderer that draws nothing, so the painter's own allocations can be counted.
struct ImageCounter : test::NullRenderer {
    void image(const Image&, double, double, double) override { ++images; }
    int images = 0;
};

TEST(Painter, LooksUpSpritesWithoutAllocating) {
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    skin.sprites["btn/120x28/offon2"] = solid(140, 48);
    skin.sprites["card/300x200"] = solid(348, 248);
    skin.sprites["icon/hamburger/off"] = solid(28, 28);
    ImageCounter target;
    const Painter p(target, skin);
    // The strings, points and callback are made before the guard starts, so that building them is
    // not counted against the painter.
    const std::string icon = "hamburger";
    const std::string dot = "dot/shaper";
    const std::vector<Point> line{{0, 0}, {5, 5}, {9, 2}};
    const double baseline = 10;
    const auto layer = [](Painter& inner) { inner.pill({0, 0, 30, 10}); };

    // Counting starts here. The calls below mix sprite hits with misses, since the fallback paths
    // must not allocate either.
    const test::AllocGuard guard;
    p.button_body({0, 0, 120.5, 28.9}, ButtonState::off_on, 5, 1);
    p.button_body({0, 0, 64, 20}, ButtonState::hover, 0, 1);
    p.card({0, 0, 300, 200});
    p.pill({0, 0, 40, 17});
    p.well({0, 0, 40, 17});
    p.icon(icon, 10, 10, ButtonState::off);
    p.icon(icon, 10, 10, ButtonState::normal);
    p.dot(dot, 5, 5, 6, skin.theme.primary, 0.4);
    p.curve(line, skin.theme.primary, 2, &baseline);
    p.layer(3, {0, 0, 30, 10}, 99, layer);
    // Read before the first check, because googletest may itself allocate when it reports.
    const long allocations = guard.count();
    EXPECT_EQ(allocations, 0);
    // The hits are the off_on button (accent 5 gives "offon2"), the card and the "off" icon; the
    // other calls find no sprite.
    EXPECT_EQ(target.images, 3);
}

// Pixel probes on the cairo renderer: each sprite lands with its margin outside the rectangle.
TEST(Painter, SpritesLandAtTheirOffsets) {
    Skin skin;
    skin.theme = derive_theme(ThemeSpec{});
    const std::uint32_t red = 0xffff0000u, green = 0xff00ff00u, blue = 0xff0000ffu;
    skin.sprites["btn/60x24/n"] = solid(80, 44, red);
    skin.sprites["card/100x60"] = solid(148, 108, green);
    skin.sprites["icon/close/n"] = solid(28, 28, blue);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    {
        // The inner scope ends the renderer before the pixels are read.
        CairoRenderer renderer(surface, 1.0);
        renderer.clear({0, 0, 0, 1});
        const Painter p(renderer, skin);
        p.button_body({40, 40, 60, 24}, ButtonState::normal, 0, 1);
        p.card({200, 60, 100, 60});
        p.icon("close", 100, 220, ButtonState::normal);
    }
    // Cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto at = [&](int x, int y) {
        // Rows are stride bytes apart and a pixel takes four bytes. The mask drops alpha, so the
        // opaque black background reads as 0.
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0x00ffffffu;
    };
    // Probes sit just inside and just outside the sprite edges. The button at 40, 40 has a margin
    // of 10 and an 80 × 44 sprite, so it covers x 30 to 109 and y 30 to 73: 109, 73 is red and
    // 110, 73 is background. The card likewise starts at 200 - 24 = 176, and the icon at 100 - 14
    // = 86.
    const struct {
        int x, y;
        std::uint32_t colour;
    } probes[] = {
        {30, 30, red & 0xffffff},
        {29, 30, 0},
        {30, 29, 0},
        {109, 73, red & 0xffffff},
        {110, 73, 0},
        {176, 36, green & 0xffffff},
        {175, 36, 0},
        {176, 35, 0},
        {323, 143, green & 0xffffff},
        {86, 206, blue & 0xffffff},
        {85, 206, 0},
        {113, 233, blue & 0xffffff},
        {114, 233, 0},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(at(probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
    cairo_surface_destroy(surface);
}

// A layer is drawn again only when its key changes, and a new skin changes every key.
TEST(Painter, ANewSkinRedrawsTheLayer) {
    Skin first, second;
    // Both skins get the same theme, so only the serial can cause the redraw checked below.
    first.theme = second.theme = derive_theme(ThemeSpec{});
    first.serial = 1;
    second.serial = 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    int drawn = 0;
    const auto draw = [&drawn](Painter& p) {
        ++drawn;
        p.well({2, 2, 20, 20});
    };
    {
        // One renderer serves all the calls, since the cached layer has to survive from one call
        // to the next.
        CairoRenderer renderer(surface, 1.0);
        Painter(renderer, first).layer(5, {10, 10, 30, 30}, 77, draw);
        Painter(renderer, first).layer(5, {10, 10, 30, 30}, 77, draw);
        EXPECT_EQ(drawn, 1);
        Painter(renderer, second).layer(5, {10, 10, 30, 30}, 77, draw);
        EXPECT_EQ(drawn, 2);
        // One unit of height is enough to change the key although the id and content hash stay the
        // same.
        Painter(renderer, second).layer(5, {10, 10, 30, 31}, 77, draw);
        EXPECT_EQ(drawn, 3);
        Painter(renderer, second).layer(5, {10, 10, 30, 31}, 78, draw);
        EXPECT_EQ(drawn, 4);
    }
    cairo_surface_destroy(surface);
}

// Paints its number as a fill radius (an outline width for the overlay), so the order of painting
// shows in the recording.
struct Swatch : Component {
    // rect belongs to the base class, so it can't go in the initializer list and is assigned in
    // the body.
    Swatch(int n, Rect r) : number(n) { rect = r; }
    void paint(const Painter& p) override { p.renderer.fill(rect, number, p.theme.text); }
    // The number goes in as the line width, which the recorder stores in the same value field as a
    // fill's radius, so both walks can be read the same way.
    void paint_overlay(const Painter& p) override { p.renderer.stroke(rect, 0, p.theme.text, number); }
    int number;
};

// Each swatch is followed by its children before its next sibling, which gives 1, 2, 3, 6. Hiding
// 4 also drops its child 5, although 5 was never hidden itself. Swatch 6 is painted by the first
// walk, which takes no clip, and is left out of the overlay walk because it starts at 400, beyond
// the clip's 100.
TEST_F(PainterTest, PaintWalksDrawParentsFirstAndOverlaysCull) {
    Swatch root(1, {0, 0, 500, 500});
    Swatch& a = root.add<Swatch>(2, Rect{0, 0, 50, 50});
    a.add<Swatch>(3, Rect{10, 10, 10, 10});
    Swatch& hidden = root.add<Swatch>(4, Rect{0, 0, 50, 50});
    hidden.visible = false;
    hidden.add<Swatch>(5, Rect{0, 0, 5, 5});
    root.add<Swatch>(6, Rect{400, 400, 50, 50});

    paint_subtree(root, painter());
    std::vector<double> order;
    for (const auto& call : r.calls) order.push_back(call.value);
    EXPECT_EQ(order, (std::vector<double>{1, 2, 3, 6}));

    r.calls.clear();
    const Rect clip{0, 0, 100, 100};
    scene_paint_overlay(root, painter(), &clip);
    order.clear();
    for (const auto& call : r.calls) order.push_back(call.value);
    EXPECT_EQ(order, (std::vector<double>{1, 2, 3})); // the far swatch lies outside the clip
}

} // namespace
} // namespace velmorant::ui
