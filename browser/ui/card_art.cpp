/*
 * Draws a card's art, its pills and its counts. One hash of the seed text picks the colour pair,
 * the ridge and, without peaks, the bar heights, so a seed looks the same under the same theme.
 * paint_card_art_layer wraps paint_card_art in a cached layer, and its key has to cover what that
 * drawing reads. paint_stat runs once per count and moves a shared edge left for the next one.
 */
#include "browser/ui/card_art.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "render/color_alpha.h"
#include "widgets/hash.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmorant::ui {

namespace {

constexpr double kPillHeight = 18.0;
constexpr double kPillTextSize = 9.5;
constexpr double kStatTextSize = 10.0;

Color black(double alpha) {
    return Color{0.0, 0.0, 0.0, alpha};
}

} // namespace

std::uint64_t card_seed_hash(const std::string& seed) {
    Hash h;
    h.text(seed);
    return h.value;
}

std::pair<Color, Color> card_colors(const Painter& p, const std::string& seed) {
    const std::uint64_t hv = card_seed_hash(seed);
    // The hue runs from 0 up to just under 1 in 3600 steps: a remainder of 900 gives 0.25.
    const double hue1 = static_cast<double>(hv % 3600) / 3600.0;
    const Color c1 = from_hsv(Hsv{hue1, 0.66, 1.0});
    // Eight other bits of the hash put the second hue 0.1 to 0.32 of a turn ahead, so the two hues
    // never coincide. The fmod wraps the sum: 0.9 + 0.3 becomes 0.2.
    const double off = static_cast<double>((hv >> 20) & 0xff) / 255.0 * 0.22 + 0.1;
    const double hue2 = std::fmod(hue1 + off, 1.0);
    const Color c2 = from_hsv(Hsv{hue2, 0.8, 0.96});
    return {mix(c1, p.theme.primary, 0.14), mix(c2, p.theme.secondary, 0.1)};
}

void paint_card_art(const Painter& p, const Rect& r, const std::string& seed,
                    const std::vector<std::uint8_t>& peaks, double radius, double progress, double hover) {
    Renderer& renderer = p.renderer;
    const auto [c1, c2] = card_colors(p, seed);
    const Color deep = mix(p.theme.background, black(1.0), 0.35);
    renderer.gradient(r, radius, mix(deep, c1, 0.34 + 0.08 * hover), mix(deep, c2, 0.1 + 0.06 * hover));

    const std::uint64_t o = card_seed_hash(seed);

    const double s = 18.0 + static_cast<double>(o % 22);
    // Teeth are 18 to 39 px wide and only whole ones are drawn inside the 6 px margins. At a width
    // of 200 and a tooth of 30, six fit into the 188 px.
    if (r.x + r.w - 6.0 >= r.x + 6.0 + s) {
        std::vector<Point> ridge;
        const double b = r.y + r.h - 6.0;
        for (double u = r.x + 6.0; r.x + r.w - 6.0 >= u + s; u += s) {
            ridge.push_back({u, b});
            ridge.push_back({u + s, b - 0.16 * r.h});
            ridge.push_back({u + s, b});
        }
        renderer.polyline(ridge.data(), ridge.size(), with_alpha(mix(c1, c2, 0.5), 0.16), 1.0);
    }

    const double span = r.w - 20.0;
    // A width of 220 leaves a span of 200, which gives 50 bars at a pitch of 4. The lower bound
    // also keeps n and n - 1 above zero for the divisions below.
    const int n = std::clamp(static_cast<int>(std::trunc(span / 4.0)), kCardArtMinBars, kCardArtMaxBars);
    const double pitch = span / n;
    const std::size_t length = peaks.size();
    // The synthetic shape's parameters come from the seed alone.
    const double a = static_cast<double>(o % 5);
    // Separate bits of the hash choose the wave: fr is 1 to 4 half-waves across the art, ph a
    // phase of 0 to 7 radians.
    const double fr = static_cast<double>((o >> 8) & 3) + 1.0;
    const double ph = static_cast<double>((o >> 12) & 7);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n - 1);
        double k = 1.0;
        double alpha = 1.0;
        if (length > 0) {
            // Each bar covers its share of the peaks. With fewer peaks than bars, lo + 1 still
            // gives it one: for 10 peaks and 50 bars, bar 7 gets lo = 1 and hi = 2, so it shows
            // peak 1 as its neighbours do.
            const std::size_t lo = static_cast<std::size_t>(i) * length / static_cast<std::size_t>(n);
            const std::size_t hi = std::min(
                length,
                std::max(static_cast<std::size_t>(i + 1) * length / static_cast<std::size_t>(n), lo + 1));
            if (lo < hi) {
                // The largest peak of the range counts, so a short spike survives the reduction. k
                // is half the bar's height: a peak of 255 reaches 0.4 of the art's height each
                // way, and a zero still shows 1 px.
                const std::uint8_t m = *std::max_element(peaks.begin() + static_cast<std::ptrdiff_t>(lo),
                                                         peaks.begin() + static_cast<std::ptrdiff_t>(hi));
                k = std::max(1.0, 0.4 * r.h * m / 255.0);
            }
        } else {
            // q climbs from 0 to 1 a + 3 times across the art, so each stretch falls from 0.92 to
            // 0.22 before the sine scales it by 0.55 to 1.
            const double q = std::fmod((a + 3.0) * t, 1.0);
            const double sn = std::sin(std::numbers::pi * t * fr + ph);
            k = std::max(1.0, 0.4 * r.h * ((1.0 - q) * 0.7 + 0.22) * (0.45 * sn * sn + 0.55));
            alpha = 0.55;
        }
        // A negative progress means no playhead. This replaces the 0.55 of the made-up shape too,
        // so both kinds of bar dim alike.
        if (progress >= 0.0 && t > progress) alpha = 0.28;
        renderer.fill({r.x + 10.0 + i * pitch, r.y + r.h / 2.0 - k, std::max(pitch - 1.4, 1.0), 2.0 * k}, 1.0,
                      with_alpha(mix(c1, c2, t), alpha));
    }

    if (progress >= 0.0)
        renderer.fill({r.x + 10.0 + span * progress, r.y + 6.0, 1.5, r.h - 12.0}, 0.0,
                      with_alpha(p.theme.text, 0.85));
}

void paint_card_art_layer(const Painter& p, int layer_id, const Rect& r, const std::string& seed,
                          const std::vector<std::uint8_t>& peaks, double radius, double progress,
                          double hover) {
    Hash h;
    h.text(seed);
    h.u64(peaks.size());
    h.bytes(peaks.data(), peaks.size());
    h.exact(radius);
    h.exact(progress);
    h.exact(hover);
    // These are the theme colours paint_card_art reads, partly through card_colors. One newly used
    // there has to be added here, or a theme change would leave the old picture in the layer.
    for (const Color* c : {&p.theme.primary, &p.theme.secondary, &p.theme.background, &p.theme.text}) {
        h.exact(c->r);
        h.exact(c->g);
        h.exact(c->b);
        h.exact(c->a);
    }
    // The drawing is placed from the rectangle's corner, so only the size joins the key; the
    // painter adds it. One captured pointer, so the function does not allocate.
    const struct {
        const Rect& r;
        const std::string& seed;
        const std::vector<std::uint8_t>& peaks;
        double radius, progress, hover;
    } art{r, seed, peaks, radius, progress, hover};
    // The lambda holds a reference to a local, so it must not be kept beyond this call.
    p.layer(layer_id, r, h.value, [&art](Painter& inner) {
        paint_card_art(inner, art.r, art.seed, art.peaks, art.radius, art.progress, art.hover);
    });
}

double paint_tag_pill(const Painter& p, const std::string& text, const Color& colour, bool note_icon,
                      double right, double top) {
    Renderer& renderer = p.renderer;
    TextStyle style;
    style.size = kPillTextSize;
    style.weight = 1;
    style.color = Color{1.0, 1.0, 1.0, 1.0};
    const double tw = renderer.text_width(text.c_str(), style);
    // The text has 7 px on either side, or starts 19 px in when the icon stands before it: a text
    // 20 px wide makes a pill of 34 or 46.
    const double pw = tw + (note_icon ? 26.0 : 14.0);
    const Rect pill{right - pw, top, pw, kPillHeight};
    renderer.fill(pill, 9.0, black(0.55));
    renderer.stroke(pill, 9.0, with_alpha(colour, 0.9), 1.0);
    double x = pill.x + 7.0;
    if (note_icon) {
        paint_icon(p, "note", colour, false, pill.x + 11.0, pill.y + 9.0, 9.0);
        x = pill.x + 19.0;
    }
    renderer.text(x, pill.y + 12.5, text.c_str(), style);
    return pw;
}

void paint_stat(StatCursor cursor, int value, const char* icon, const Color& icon_colour, bool icon_on) {
    // The edge stays put, so a hidden count leaves no gap.
    if (value < 0) return;
    Renderer& renderer = cursor.painter.renderer;
    const std::string s = compact_count(value);
    TextStyle style;
    style.size = kStatTextSize;
    style.color = cursor.painter.theme.text_dim;
    cursor.edge -= renderer.text_width(s.c_str(), style);
    renderer.text(cursor.edge, cursor.baseline, s.c_str(), style);
    paint_icon(cursor.painter, icon, icon_colour, icon_on, cursor.edge - 9.0, cursor.baseline - 3.5, 10.0);
    // The icon's box reaches 14 px left of the number, which leaves 10 px before the next count.
    cursor.edge -= 24.0;
}

} // namespace velmorant::ui
