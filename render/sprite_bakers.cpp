/*
 * Paints a skin's images and puts them, under path-like names, into the map of the skin being
 * filled. Most bakers run the same course: turn away sizes of zero or less, try to copy the sprite
 * or set from the previous skin, else start a transparent canvas, lay raster shadows or glows on
 * it, draw the template on top and hand the image to the map. The order of layers matters, since
 * each one is composited over what is already there. Sizes are logical units until the raster
 * steps, which work in device pixels after multiplying by the baker's scale.
 */
#include "render/sprite_bakers.h"
#include "render/color_alpha.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace velmorant::ui {
namespace {

const Color kWhite{1.0, 1.0, 1.0, 1.0};
const Color kBlack{0.0, 0.0, 0.0, 1.0};

// Light and dark themes differ in most baking constants: light / dark.
double pick(const Theme& t, double light, double dark) {
    return t.light ? light : dark;
}

// Any index other than 0 or 1 gives the tertiary colour; the loops here pass 0 to 2. The result
// refers into the theme, so it is valid only as long as the theme is.
const Color& accent(const Theme& t, int i) {
    return i == 0 ? t.primary : i == 1 ? t.secondary : t.tertiary;
}

// The skin cache cannot load an image without pixels, so none is ever stored.
void store(SpriteBaker& baker, const std::string& name, Image image) {
    if (image.empty()) return;
    // A second image of the same name replaces the first.
    baker.skin->sprites[name] = std::move(image);
}

// sized_name("btn", 80, 24) gives "btn/80x24". These names are both the key the sprite is stored
// under and the key looked up in the previous skin, so a change of format must reach both.
std::string sized_name(const char* family, int w, int h) {
    return std::string(family) + "/" + std::to_string(w) + "x" + std::to_string(h);
}

// A soft shadow of the sizes a sprite is made of (logical units), its alpha scaled by `strength`.
void body_shadow(SpriteBaker& b, Image& canvas, const Color& colour, double strength, double x, double y,
                 double w, double h, double rad, double dy, double blur) {
    soft_shadow(canvas, with_alpha(colour, colour.a * strength), x, y, w, h, rad, dy, blur, b.scale);
}

// Clears the button body out of the shadows already on the canvas. The offset of 10 is the margin
// that the w + 20 by h + 20 button canvases leave on each side.
void cut_out_body(SpriteBaker& b, Image& canvas, int w, int h, double rr) {
    const double s = b.scale;
    // multiply_coverage takes device pixels, so everything is scaled here: an 80 x 24 body at
    // scale 1.5 becomes 120 x 36 at (15, 15).
    multiply_coverage(canvas, 10.0 * s, 10.0 * s, w * s, h * s, rr * s, true);
}

// Half the height is the largest corner that still fits, so low buttons get round ends: height 24
// gives 8, height 12 gives 6.
double button_radius(int h) {
    return std::min(h / 2.0, 8.0);
}

// The outline sits half a unit inside the body: for w = 80 it runs from 10.5 to 89.5, so a stroke
// one unit wide would cover exactly 10 to 90, the area cut_out_body clears.
Vars button_vars(int w, int h, const ButtonLook& look) {
    const double rr = button_radius(h);
    Vars v;
    v.set("W", w + 20.0).set("H", h + 20.0).set("x", 10.5).set("y", 10.5);
    v.set("w", w - 1.0).set("h", h - 1.0).set("r", rr);
    // The gloss lies 1.5 units inside the body, for w = 80 from 11.5 to 88.5, over 0.48 of the
    // height. Its corner shrinks by the same 1.5 to stay concentric, and the clamp keeps it from
    // going negative on bodies under 3 high.
    v.set("gx", 11.5)
        .set("gy", 11.5)
        .set("gw", w - 3.0)
        .set("gh", 0.48 * h)
        .set("gr", std::max(rr - 1.5, 0.0));
    v.set("top", look.top).set("top_a", look.top_a).set("bottom", look.bottom).set("bottom_a", look.bottom_a);
    v.set("edge", look.edge).set("edge_a", look.edge_a).set("gloss", look.gloss);
    return v;
}

// Expects a canvas of w + 20 by h + 20 logical units, the size button_vars is laid out for.
void render_button(SpriteBaker& b, Image& canvas, int w, int h, const ButtonLook& look) {
    composite_asset(canvas, "button", button_vars(w, h, look), b.scale, 0.0, 0.0, w + 20.0, h + 20.0);
}

// The "on" state glows in the primary accent: a dark shadow and a primary one under the body.
void bake_on_button(SpriteBaker& b, const std::string& name, int w, int h) {
    const Theme& t = *b.theme;
    const double rr = button_radius(h);
    Image canvas = sprite_canvas(b.scale, w + 20.0, h + 20.0);
    if (canvas.empty()) return;
    // Both shadows go down before the cut-out, so that one cut clears the body area of the two
    // together; a shadow added after it would tint the body.
    body_shadow(b, canvas, t.shadow, 0.4, 10.0, 10.0, w, h, rr, 2.0, 6.0);
    soft_shadow(canvas, with_alpha(t.primary, pick(t, 0.4, 0.62)), 10.0, 10.0, w, h, rr, 1.0, 6.0, b.scale);
    cut_out_body(b, canvas, w, h, rr);
    // The values follow the field order of ButtonLook: top and its alpha, bottom and its alpha,
    // edge and its alpha, gloss.
    const ButtonLook look{lighten(t.primary, 0.07), 1.0, lighten(t.primary, -0.05), 1.0, kWhite, 0.38, 0.22};
    render_button(b, canvas, w, h, look);
    store(b, name, std::move(canvas));
}

} // namespace

// The bakers call this before any drawing and return on true. For a prefix one match is enough to
// skip the whole set, so it relies on the previous skin holding sets that were baked together.
bool reuse_sprites(SpriteBaker& baker, const std::string& name) {
    if (!baker.previous) return false;
    const auto& from = baker.previous->sprites;
    if (!name.empty() && name.back() == '/') {
        bool copied = false;
        // The map is ordered, so all names with the prefix stand together from lower_bound on and
        // the loop can stop at the first other name. The closing slash keeps "btn/80x24/" from
        // matching "btn/80x240/n".
        for (auto it = from.lower_bound(name); it != from.end() && it->first.starts_with(name); ++it) {
            baker.skin->sprites[it->first] = it->second;
            copied = true;
        }
        return copied;
    }
    const auto it = from.find(name);
    if (it == from.end()) return false;
    baker.skin->sprites[name] = it->second;
    return true;
}

// Works in device pixels from here on. On sizes it cannot handle it returns a mask with no bytes,
// which soft_shadow takes as nothing to draw.
ShadowMask shadow_mask(double x, double y, double w, double h, double rad, double dy, double blur, double s) {
    ShadowMask mask;
    const double X = x * s;
    const double Y = (y + dy) * s;
    const double W = w * s;
    const double H = h * s;
    const double R = rad * s;
    // Half the blur in device pixels, rounded, and at least 1. A blur of 18 at scale 1.5 gives
    // 13.5, which lround takes to 14, and the margin m on the next line becomes 3 * 14 + 2 = 44.
    mask.radius = std::max(1, static_cast<int>(std::lround(blur / 2.0 * s)));
    const int m = 3 * mask.radius + 2;
    // Written as !(W > 0.0) so that NaN is refused as well as zero and negative sizes. The upper
    // limits also keep the width and height computed below within int.
    if (!(W > 0.0) || !(H > 0.0) || !std::isfinite(X) || !std::isfinite(Y) || W > kMaxImageSide ||
        H > kMaxImageSide || m > kMaxImageSide)
        return mask;
    const double left = std::floor(X) - m;
    const double top = std::floor(Y) - m;
    // Converting a double beyond the range of int is undefined, so far-off positions are refused
    // before the casts.
    if (std::abs(left) > 1e9 || std::abs(top) > 1e9) return mask;
    mask.x = static_cast<int>(left);
    mask.y = static_cast<int>(top);
    // The extra column is for rectangles that start between pixels: from X = 10.5 with W = 4 the
    // shape touches pixels 10 to 14, five of them, while ceil(W) is 4. The height has the same
    // spare row.
    mask.width = static_cast<int>(std::ceil(W)) + 2 * m + 1;
    mask.height = static_cast<int>(std::ceil(H)) + 2 * m + 1;
    // The factors are widened before the product so that it cannot overflow int.
    mask.bytes.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);

    // The rectangle in the mask's own coordinates; the band E inside it is certainly covered.
    const double rx = X - left;
    const double ry = Y - top;
    // E is the corner radius, held to half of each side, plus one pixel for the soft edge. With W
    // = H = 40 and R = 8 it is 9: rows from 9 below the top to 9 above the bottom are clear of the
    // corners, and only the left and right edges matter there.
    const double E = std::min({W / 2.0, H / 2.0, R}) + 1.0;
    for (int my = 0; my < mask.height; ++my) {
        const double i = my + top; // device row
        const bool inside_row = Y + E <= i && i + 1.0 <= Y + H - E;
        std::uint8_t* row = mask.bytes.data() + static_cast<std::size_t>(my) * mask.width;
        for (int mx = 0; mx < mask.width; ++mx) {
            const double j = mx + left; // device column
            // In such a row a pixel at least one in from both sides is fully covered. This
            // shortcut spares the coverage call for most of a large shape.
            if (inside_row && X + 1.0 <= j && j + 1.0 <= X + W - 1.0) {
                row[mx] = 255;
                continue;
            }
            const double c = round_rect_coverage(mx, my, rx, ry, W, H, R);
            // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 128, and full coverage
            // 255.5 is cut to 255, so the byte never wraps.
            row[mx] = static_cast<std::uint8_t>(c * 255.0 + 0.5);
        }
    }
    return mask;
}

// Builds the silhouette, blurs it in place, colours it and composites it over the target, all with
// the mask's own size and position.
void soft_shadow(Image& target, const Color& colour, double x, double y, double w, double h, double rad,
                 double dy, double blur, double s) {
    ShadowMask mask = shadow_mask(x, y, w, h, rad, dy, blur, s);
    if (mask.bytes.empty()) return;
    blur_mask(mask.bytes, mask.width, mask.height, mask.radius);
    // A mask byte has only 256 values, so the colour is worked out once for each and the pixels
    // just look it up.
    std::array<std::uint32_t, 256> tint;
    for (int v = 0; v < 256; ++v) tint[static_cast<std::size_t>(v)] = premultiplied(colour, v / 255.0);
    Image shadow;
    shadow.width = mask.width;
    shadow.height = mask.height;
    shadow.pixels.resize(mask.bytes.size());
    std::transform(mask.bytes.begin(), mask.bytes.end(), shadow.pixels.begin(),
                   [&](std::uint8_t v) { return tint[v]; });
    // The position can be negative, because the blur margin may reach past the canvas: a card at
    // 24 with scale 1 has a margin of 29, so its shadow starts at x = -5.
    composite(target, shadow, mask.x, mask.y, 1.0);
}

void card_shadow(Image& target, const Rect& rect, const Color& colour, double s) {
    soft_shadow(target, colour, rect.x, rect.y, rect.w, rect.h, 16.0, 6.0, 18.0, s);
}

// Visits the whole image rather than just the rectangle, since a backing must also be cleared far
// outside it. All lengths are device pixels.
void multiply_coverage(Image& image, double x, double y, double w, double h, double radius, bool cut_out) {
    // Coverage is 0 more than a pixel outside the rectangle: those pixels are cleared by a backing
    // and kept by a cut-out without computing it.
    const double x0 = std::floor(x) - 2.0;
    const double x1 = std::ceil(x + w) + 2.0;
    const double y0 = std::floor(y) - 2.0;
    const double y1 = std::ceil(y + h) + 2.0;
    for (int py = 0; py < image.height; ++py) {
        std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(py) * image.width;
        const bool row_near = py >= y0 && py <= y1;
        for (int px = 0; px < image.width; ++px) {
            const double c =
                row_near && px >= x0 && px <= x1 ? round_rect_coverage(px, py, x, y, w, h, radius) : 0.0;
            const double f = cut_out ? 1.0 - c : c;
            // A factor of 1 would give back the same pixel, so a cut-out passes over everything
            // outside its rectangle quickly.
            if (f >= 1.0) continue;
            const std::uint32_t p = row[px];
            std::uint32_t out = 0;
            // All four bytes, alpha included, are scaled alike. That keeps a premultiplied pixel
            // consistent and makes the channel order irrelevant. A byte of 200 at factor 0.25
            // becomes 50.
            for (int shift = 0; shift < 32; shift += 8) {
                const double v = static_cast<double>((p >> shift) & 255u);
                out |= static_cast<std::uint32_t>(v * f + 0.5) << shift;
            }
            row[px] = out;
        }
    }
}

// wi and hi are the size less one unit, room for an outline set half a unit in. The corner of 10
// is only a default; bake_pill_sprite sets its own.
Vars well_vars(const Theme& t, double w, double h) {
    Vars v;
    v.set("W", w).set("H", h).set("wi", w - 1.0).set("hi", h - 1.0).set("r", 10.0);
    v.set("well", t.well).set("shine", t.shine);
    v.set("op_top", pick(t, 0.8, 0.82)).set("op_bottom", pick(t, 0.92, 0.66));
    v.set("lip", pick(t, 0.1, 0.46)).set("edge", pick(t, 0.6, 0.09));
    return v;
}

// The corner of 16 must agree with card_shadow and with the backing in bake_card_sprite, or the
// layers of a card would show different outlines.
Vars panel_vars(const Theme& t, double w, double h) {
    Vars v;
    v.set("W", w).set("H", h).set("wi", w - 1.0).set("hi", h - 1.0).set("r", 16.0);
    v.set("background", t.background).set("shine", t.shine).set("primary", t.primary);
    v.set("veil", pick(t, 0.2, 0.36)).set("tint_top", pick(t, 0.66, 0.09));
    v.set("tint_bottom", pick(t, 0.44, 0.028)).set("edge_top", pick(t, 0.95, 0.34));
    v.set("edge_mid", pick(t, 0.55, 0.07)).set("edge_accent", pick(t, 0.3, 0.26));
    return v;
}

std::string number_text(double value) {
    Vars v;
    // Going through Vars gives path data the same number format as the template variables. The map
    // holds just this one entry, so begin() is its text, and it can be moved out because the map
    // is about to go.
    v.set("n", value);
    return std::move(v.begin()->second);
}

void bake_card_sprite(SpriteBaker& b, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const std::string name = sized_name("card", w, h);
    if (reuse_sprites(b, name)) return;
    const Theme& t = *b.theme;
    const double s = b.scale;
    // The 48 extra units are a margin of 24 on each side, which the shadow, the backing and the
    // panel below all use as their origin.
    Image canvas = sprite_canvas(s, w + 48.0, h + 48.0);
    if (canvas.empty()) return;
    card_shadow(canvas, {24.0, 24.0, double(w), double(h)}, t.shadow, s);
    // Moving cards cannot show the frosted backdrop; a plain translucent surface stands in for it.
    Image backing;
    backing.width = canvas.width;
    backing.height = canvas.height;
    backing.pixels.assign(canvas.pixels.size(),
                          premultiplied(mix(t.background, t.panel, 0.55), pick(t, 0.8, 0.74)));
    // The backing starts as one flat colour over the whole canvas and is trimmed here to the
    // card's rounded shape. It then covers the shadow, and the panel goes on last.
    multiply_coverage(backing, 24.0 * s, 24.0 * s, w * s, h * s, 16.0 * s, false);
    composite(canvas, backing, 0, 0, 1.0);
    composite_asset(canvas, "panel", panel_vars(t, w, h), s, 24.0, 24.0, w, h);
    store(b, name, std::move(canvas));
}

void bake_well_sprite(SpriteBaker& b, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const std::string name = sized_name("well", w, h);
    if (reuse_sprites(b, name)) return;
    Image canvas = sprite_canvas(b.scale, w, h);
    composite_asset(canvas, "well", well_vars(*b.theme, w, h), b.scale, 0.0, 0.0, w, h);
    store(b, name, std::move(canvas));
}

void bake_pill_sprite(SpriteBaker& b, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const std::string name = sized_name("pill", w, h);
    if (reuse_sprites(b, name)) return;
    Image canvas = sprite_canvas(b.scale, w, h);
    Vars vars = well_vars(*b.theme, w, h);
    // Replaces the 10.0 from well_vars with the button corner rule, so pills share the "well"
    // template but match buttons in shape.
    vars.set("r", std::min(h / 2.0, 8.0));
    composite_asset(canvas, "well", vars, b.scale, 0.0, 0.0, w, h);
    store(b, name, std::move(canvas));
}

// Does not look in the previous skin itself; bake_button_set has already tried the whole prefix.
void bake_button_sprite(SpriteBaker& b, const std::string& name, int w, int h, const ButtonLook& look,
                        double shadow) {
    const double rr = button_radius(h);
    Image canvas = sprite_canvas(b.scale, w + 20.0, h + 20.0);
    if (canvas.empty()) return;
    body_shadow(b, canvas, b.theme->shadow, shadow, 10.0, 10.0, w, h, rr, 2.0, 6.0);
    // The body is translucent: without the cut-out its own shadow would show through it.
    cut_out_body(b, canvas, w, h, rr);
    render_button(b, canvas, w, h, look);
    store(b, name, std::move(canvas));
}

// Keeps the same 10-unit margin as the raised form although it draws no shadow, so every state of
// a button has the same canvas and can be placed alike.
void bake_button_sprite(SpriteBaker& b, const std::string& name, int w, int h, const ButtonLook& look) {
    Image canvas = sprite_canvas(b.scale, w + 20.0, h + 20.0);
    if (canvas.empty()) return;
    render_button(b, canvas, w, h, look);
    store(b, name, std::move(canvas));
}

void bake_button_set(SpriteBaker& b, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const std::string prefix = sized_name("btn", w, h) + "/";
    // Asks for all states at once by the prefix, so either the set is copied or every state below
    // is baked.
    if (reuse_sprites(b, prefix)) return;
    const Theme& t = *b.theme;
    const Color& edge = t.light ? t.text : kWhite;
    // The last argument picks the raised overload and sets its lift: 0.55 here, 0.75 for "h" and
    // 0.25 for "p".
    bake_button_sprite(
        b, prefix + "n", w, h,
        {kWhite, pick(t, 0.86, 0.115), kWhite, pick(t, 0.6, 0.04), edge, pick(t, 0.14, 0.15), 0.04}, 0.55);
    bake_button_sprite(b, prefix + "h", w, h,
                       {kWhite, pick(t, 0.98, 0.19), kWhite, pick(t, 0.8, 0.095), t.primary, 0.75, 0.08},
                       0.75);
    bake_button_sprite(b, prefix + "p", w, h,
                       {kBlack, pick(t, 0.1, 0.22), kWhite, pick(t, 0.55, 0.05), t.primary, 0.9, 0.0}, 0.25);
    // This state has a function of its own because it needs a second, coloured shadow under the
    // body.
    bake_on_button(b, prefix + "on", w, h);
    const Color& base = t.light ? t.text : kWhite;
    // With no shadow strength the flat overload is chosen; the "offon" sprites below use it too.
    bake_button_sprite(
        b, prefix + "off", w, h,
        {base, pick(t, 0.035, 0.045), base, pick(t, 0.02, 0.018), base, pick(t, 0.08, 0.075), 0.0});
    for (int i = 0; i < 3; ++i) {
        const Color& a = accent(t, i);
        bake_button_sprite(b, prefix + "offon" + std::to_string(i), w, h,
                           {a, pick(t, 0.26, 0.34), a, pick(t, 0.18, 0.2), a, 0.7, 0.03});
    }
}

std::string knob_track_path(double c, double f) {
    // Angles run clockwise because y points down: 135 degrees is the lower left and 405 the lower
    // right. For c = 35 and f = 23.1 the arc goes from (18.666, 51.334) to (51.334, 51.334).
    const double a0 = 0.75 * std::numbers::pi;
    const double a1 = a0 + 1.5 * std::numbers::pi;
    // The flags after the rotation 0 are large-arc and sweep, both 1. Without them the same end
    // points would be joined by the short 90-degree arc or drawn the other way.
    return "M " + number_text(c + f * std::cos(a0)) + " " + number_text(c + f * std::sin(a0)) + " A " +
           number_text(f) + " " + number_text(f) + " 0 1 1 " + number_text(c + f * std::cos(a1)) + " " +
           number_text(c + f * std::sin(a1));
}

void bake_knob_sprites(SpriteBaker& b, int r) {
    if (r <= 0) return;
    const std::string prefix = "knob/" + std::to_string(r) + "/";
    if (reuse_sprites(b, prefix)) return;
    const Theme& t = *b.theme;
    const double s = b.scale;
    // The canvas leaves 10 units around the knob, so the centre c is r + 10: radius 25 gives a
    // side of 70 and a centre of 35.
    const double S = 2.0 * (r + 10.0);
    const double c = S / 2.0;
    // Larger knobs get a heavier track and pointer.
    const double stroke = r > 25 ? 4.5 : 3.8;
    const double ph = r > 25 ? 3.2 : 2.6;
    const double cap = 0.68 * r;
    // The path runs along the middle of the stroke, so half the stroke is taken off to make its
    // outer edge end at r: 25 - 1.9 = 23.1. The accent arcs reuse this path and thus lie exactly
    // over the track.
    const std::string track = knob_track_path(c, r - stroke / 2.0);

    for (const bool off : {false, true}) {
        const char* suffix = off ? "_off" : "";
        Image body = sprite_canvas(s, S, S);
        if (body.empty()) return;
        // A square of side 2 * cap with corner cap is a circle, so this is the round shadow of the
        // cap, at half strength when off.
        soft_shadow(body, with_alpha(t.shadow, t.shadow.a * (off ? 0.5 : 1.0)), c - cap, c - cap, 2.0 * cap,
                    2.0 * cap, cap, 4.0, 9.0, s);
        Color cap_hi = t.light ? kWhite : mix(t.background, kWhite, 0.34);
        Color cap_lo = t.light ? mix(t.background, kBlack, 0.1) : mix(t.background, kWhite, 0.07);
        if (off) {
            cap_hi = mix(cap_hi, t.panel, 0.45);
            cap_lo = mix(cap_lo, t.panel, 0.3);
        }
        Vars vars;
        vars.set("S", S)
            .set("c", c)
            .set("stroke", stroke)
            .set("track", t.text)
            .set("track_a", off ? 0.09 : 0.14);
        // The path is text already and goes in by index, not through set.
        vars["arc"] = track;
        vars.set("cap_r", cap).set("dish_r", 0.74 * cap).set("dish_a", off ? 0.35 : 0.75);
        vars.set("cap_hi", cap_hi).set("cap_lo", cap_lo).set("rim", pick(t, 0.9, 0.42));
        composite_asset(body, "knob_body", vars, s, 0.0, 0.0, S, S);
        store(b, prefix + "body" + suffix, std::move(body));

        Image pointer = sprite_canvas(s, S, S);
        Vars pv;
        // The pointer lies on the horizontal through the centre, to the right, from 0.34 to 0.9 of
        // the cap radius: for r = 25 the cap is 17 and it spans 40.78 to 50.3. It has a sprite
        // apart from the body, on a canvas of the same size and centre.
        pv.set("S", S).set("x", c + 0.34 * cap).set("y", c - ph / 2.0).set("w", 0.56 * cap).set("h", ph);
        pv.set("r", ph / 2.0).set("color", t.text).set("alpha", off ? 0.55 : 1.0);
        composite_asset(pointer, "knob_pointer", pv, s, 0.0, 0.0, S, S);
        store(b, prefix + "ptr" + suffix, std::move(pointer));
    }

    // Given in device pixels because the blur works on the rendered arc: 3 at scale 1, 4 at scale
    // 1.5.
    const int glow_radius = std::max(1, static_cast<int>(std::lround(2.6 * s)));
    for (int i = 0; i < 3; ++i) {
        for (const bool off : {false, true}) {
            const Color& a = accent(t, i);
            const Color from = off ? mix(a, t.panel, 0.42) : a;
            // When off, both ends of the gradient are the same muted colour, which makes the arc
            // flat.
            const Color to = off ? from : lighten(a, 0.09);
            Vars vars;
            vars.set("S", S).set("stroke", stroke).set("from", from).set("to", to);
            vars["arc"] = track;
            const Image arc = render_asset("knob_arc", vars, S, S, s);
            Image canvas = sprite_canvas(s, S, S);
            // The glow is a blurred copy of the arc and must go down first, so that the sharp arc
            // stays crisp on top.
            if (!off && !arc.empty()) {
                Image glow = arc;
                blur(glow, glow_radius);
                composite(canvas, glow, 0, 0, pick(t, 0.55, 1.0));
            }
            if (!arc.empty()) composite(canvas, arc, 0, 0, 1.0);
            store(b, prefix + (off ? "arcoff" : "arc") + std::to_string(i), std::move(canvas));
        }
    }
}

void bake_bar_sprite(SpriteBaker& b, int length, const std::string& prefix, const char* part,
                     std::optional<Color> glow, double alpha, double edge_a, const Color& from,
                     const Color& to, const Color& edge) {
    // The bar is 6 high with 8 units around it, hence length + 16 by 22.
    const double W = length + 16.0;
    Image canvas = sprite_canvas(b.scale, W, 22.0);
    if (canvas.empty()) return;
    // The colour is read only when there is one; the track and the off fills pass nullopt. The
    // vertical shift is 0, so the glow spreads evenly on all sides.
    if (glow)
        soft_shadow(canvas, with_alpha(*glow, pick(*b.theme, 0.35, 0.6)), 8.0, 8.0, length, 6.0, 3.0, 0.0,
                    5.0, b.scale);
    Vars vars;
    vars.set("W", W).set("H", 22.0).set("x", 8.0).set("y", 8.0).set("w", double(length)).set("h", 6.0);
    vars.set("r", 3.0)
        .set("from", from)
        .set("to", to)
        .set("alpha", alpha)
        .set("edge", edge)
        .set("edge_a", edge_a);
    composite_asset(canvas, "bar", vars, b.scale, 0.0, 0.0, W, 22.0);
    store(b, prefix + part, std::move(canvas));
}

void bake_bar_set(SpriteBaker& b, int length) {
    if (length <= 0) return;
    const std::string prefix = "bar/" + std::to_string(length) + "/";
    if (reuse_sprites(b, prefix)) return;
    const Theme& t = *b.theme;
    // Equal end colours make the track flat, while the fills below run from a darker to a lighter
    // accent.
    bake_bar_sprite(b, length, prefix, "track", std::nullopt, 0.92, 0.12, t.well, t.well, t.text);
    for (int i = 0; i < 3; ++i) {
        const Color& a = accent(t, i);
        const std::string n = std::to_string(i);
        // The temporary string behind c_str() lives until the call ends, which is long enough
        // because bake_bar_sprite joins the part into its name before returning.
        bake_bar_sprite(b, length, prefix, ("fill" + n).c_str(), a, 1.0, 0.12, lighten(a, -0.08),
                        lighten(a, 0.07), kWhite);
        const Color off = mix(a, t.panel, 0.42);
        bake_bar_sprite(b, length, prefix, ("off" + n).c_str(), std::nullopt, 1.0, 0.0, off, off, kWhite);
    }
}

void bake_dot_sprite(SpriteBaker& b, const std::string& name, const Color& colour, const Color& ring,
                     bool glow, double r, double ring_a) {
    if (reuse_sprites(b, name)) return;
    const double S = 2.0 * (r + 10.0);
    const double c = S / 2.0;
    Image canvas = sprite_canvas(b.scale, S, S);
    if (canvas.empty()) return;
    // As with the knob's cap, a square with a corner of half its side gives a round glow, here
    // without a shift.
    if (glow)
        soft_shadow(canvas, with_alpha(colour, pick(*b.theme, 0.45, 0.75)), c - r, c - r, 2.0 * r, 2.0 * r, r,
                    0.0, 6.0, b.scale);
    Vars vars;
    vars.set("S", S).set("c", c).set("r", r).set("color", colour).set("hi", lighten(colour, 0.14));
    vars.set("ring", ring).set("ring_a", ring_a).set("stroke", 1.2);
    composite_asset(canvas, "dot", vars, b.scale, 0.0, 0.0, S, S);
    store(b, name, std::move(canvas));
}

void bake_band_dots(SpriteBaker& b) {
    for (int i = 0; i < 16; ++i)
        bake_dot_sprite(b, "dot/band/" + std::to_string(i), b.theme->band(i), kWhite, true, 9.0, 0.55);
}

void bake_ghost_dots(SpriteBaker& b) {
    const Theme& t = *b.theme;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "dot/ghost/" + std::to_string(i);
        if (reuse_sprites(b, name)) continue;
        // The 34 follows the rule of the other dots, 2 * (7 + 10), so c is 17 and the halo of 11
        // still fits.
        Image canvas = sprite_canvas(b.scale, 34.0, 34.0);
        Vars vars;
        vars.set("S", 34.0).set("c", 17.0).set("r", 7.0).set("halo", 11.0).set("color", t.band(i));
        vars.set("ring", t.light ? t.text : kWhite);
        composite_asset(canvas, "ghost", vars, b.scale, 0.0, 0.0, 34.0, 34.0);
        store(b, name, std::move(canvas));
    }
}

void bake_env_dots(SpriteBaker& b) {
    for (int i = 0; i < 4; ++i)
        bake_dot_sprite(b, "dot/env/" + std::to_string(i), b.theme->env_slot(i), kWhite, true, 5.0, 0.65);
}

void bake_shaper_dot(SpriteBaker& b) {
    bake_dot_sprite(b, "dot/shaper", b.theme->primary, kWhite, true, 6.0, 0.75);
}

void bake_thumbs(SpriteBaker& b) {
    const Theme& t = *b.theme;
    // Only this thumb glows and has the larger radius of 7; the three off thumbs take their
    // accents a quarter of the way to the panel colour.
    bake_dot_sprite(b, "thumb/n", t.light ? kWhite : mix(t.text, t.primary, 0.08), t.primary, true, 7.0, 0.9);
    for (int i = 0; i < 3; ++i)
        bake_dot_sprite(b, "thumb/off" + std::to_string(i), mix(accent(t, i), t.panel, 0.25), t.text, false,
                        5.0, 0.35);
}

void bake_icon_sprites(SpriteBaker& b, const std::string& name, const char* path, double zoom) {
    const Theme& t = *b.theme;
    const std::pair<const char*, const Color*> states[3] = {
        {"n", &t.text}, {"on", &t.on_primary}, {"off", &t.text_faint}};
    char transform[96];
    // Transforms apply from right to left: move the centre to the origin, scale, move back. A
    // coordinate x ends at 14 + zoom * (x - 14), so 3.2 at zoom 0.65 lands at 6.98.
    std::snprintf(transform, sizeof transform, "translate(14 14) scale(%.3f) translate(-14 -14)", zoom);
    for (const auto& [state, colour] : states) {
        const std::string sprite = "icon/" + name + "/" + state;
        // Each state is looked up by its full name, so one that is missing is baked while the
        // others are copied.
        if (reuse_sprites(b, sprite)) continue;
        Image canvas = sprite_canvas(b.scale, 28.0, 28.0);
        Vars vars;
        vars["d"] = path;
        vars.set("color", *colour);
        vars["t"] = transform;
        composite_asset(canvas, "icon", vars, b.scale, 0.0, 0.0, 28.0, 28.0);
        store(b, sprite, std::move(canvas));
    }
}

void bake_named_icons(SpriteBaker& b) {
    // Paths are drawn in the 28 x 28 box of bake_icon_sprites, whose centre (14, 14) is the fixed
    // point of the zoom.
    struct Icon {
        const char* name;
        const char* path;
        double zoom;
    };
    // The gear's outline fills its whole box; it is drawn smaller to sit with the strokes.
    static const Icon icons[] = {
        {"left", "M16.5 9 L11 14 L16.5 19", 1.0},
        {"right", "M11.5 9 L17 14 L11.5 19", 1.0},
        {"down", "M9 11.5 L14 17 L19 11.5", 1.0},
        {"more", "M8 14 h.1 M14 14 h.1 M20 14 h.1", 1.0},
        {"hamburger", "M7 9 H21 M7 14 H21 M7 19 H21", 1.0},
        {"close", "M9.5 9.5 L18.5 18.5 M18.5 9.5 L9.5 18.5", 1.0},
        {"gear",
         "M12.2 3.2h3.6l.6 2.6 1.7.7 2.3-1.4 2.5 2.5-1.4 2.3.7 1.7 2.6.6v3.6l-2.6.6-.7 1.7 1.4 2.3-2.5 "
         "2.5-2.3-1.4-1.7"
         ".7-.6 2.6h-3.6l-.6-2.6-1.7-.7-2.3 1.4-2.5-2.5 1.4-2.3-.7-1.7-2.6-.6v-3.6l2.6-.6.7-1.7-1.4-2.3 "
         "2.5-2.5 2.3 "
         "1.4 1.7-.7z M17.6 14 a3.6 3.6 0 1 1 -7.2 0 a3.6 3.6 0 1 1 7.2 0",
         0.65},
    };
    for (const Icon& icon : icons) bake_icon_sprites(b, icon.name, icon.path, icon.zoom);
}

void bake_tool_icons(SpriteBaker& b) {
    Vars vars;
    vars.set("ink", b.theme->text).set("well", b.theme->well);
    // The name serves as both template and sprite name. These images are rendered straight at 96 x
    // 96 logical units, with no canvas or margin, and an empty result is dropped by store.
    for (const char* name : {"envelope-freezer", "pitch-baker"})
        store(b, std::string("icon/") + name, render_asset(name, vars, 96.0, 96.0, b.scale));
}

// The bakers report nothing back: one that ends up with an empty canvas stores no sprite and the
// next still runs, so a finished skin may lack a name.
void bake_sprites(SpriteBaker& b, const SpriteNeeds& needs) {
    for (const auto& [w, h] : needs.cards) bake_card_sprite(b, w, h);
    for (const auto& [w, h] : needs.wells) bake_well_sprite(b, w, h);
    for (const auto& [w, h] : needs.buttons) bake_button_set(b, w, h);
    for (const auto& [w, h] : needs.pills) bake_pill_sprite(b, w, h);
    for (const int r : needs.knobs) bake_knob_sprites(b, r);
    for (const int length : needs.bars) bake_bar_set(b, length);
    bake_tool_icons(b);
    bake_band_dots(b);
    bake_ghost_dots(b);
    bake_env_dots(b);
    bake_shaper_dot(b);
    bake_thumbs(b);
    bake_named_icons(b);
}

} // namespace velmorant::ui
