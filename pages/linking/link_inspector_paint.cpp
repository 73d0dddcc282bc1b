// The link inspector's drawing: the panel, its title bar, the macro header, each visible lane
// (heading, buttons, track with its two ends, history, value fields, shape slider), the COMBINED
// section and the scroll footer. Numbers are printed through the locale-free pair.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages/linking/link_inspector.h"
#include "pages/linking/modulation_targets.h"
#include "render/color_alpha.h"
#include "render/renderer.h"
#include "render/theme.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"
#include "widgets/text_fit.h"

namespace velmorant::ui {

namespace {

constexpr double kValueGap = 6.0;      // at least this between a value box's label and its value
constexpr double kSmallestValue = 7.0; // a value steps down no further

// Buttons and the pin icon are placed from this point; their captions go 3.4 px below it because
// text is positioned by its baseline.
Point centre(Rect const& r) {
    return {r.x + r.w / 2.0, r.y + r.h / 2.0};
}

// Callers here pass align 1 together with a centre x and align 2 together with a right-edge x, so
// the x handed to text() has to change along with the alignment.
TextStyle style(double size, Color const& colour, bool bold, std::uint8_t align = 0) {
    return TextStyle{size, colour, std::uint8_t(bold ? 1 : 0), align};
}

// Zones that belong to the panel rather than to a lane (title, pin, close, the macro header) are
// hit with lane -1, although zone_rect is asked for them with lane 0. Passing 0 here would miss
// their hover.
bool is(LinkInspector::Hit const& h, int lane, LinkInspector::Zone zone) {
    return h.lane == lane && h.zone == zone;
}

// A history of up to 96 points drawn as lines, each run of finite samples on its own.
struct Runs {
    // There is no bounds check on filling this: both graph loops add at most one point per history
    // slot, so count cannot pass kHistory.
    std::array<Point, LinkInspector::kHistory> points{};
    std::size_t count = 0;

    // Call this at each gap and once more after the last sample, otherwise the final run is never
    // drawn. A run of one point draws nothing, and a call with no points is harmless, so several
    // NaN samples in a row need no special case.
    void end(Renderer& out, Color const& colour) {
        if (count >= 2) out.polyline(points.data(), count, colour, 1.6);
        count = 0;
    }
};

// The part of a destination name after its last blank: "OSC A LEVEL" gives "LEVEL".
std::string last_word(std::string const& name) {
    // A name without a blank comes back whole; a name that ends in a blank gives an empty string.
    std::size_t const blank = name.find_last_of(' ');
    return blank == std::string::npos ? name : name.substr(blank + 1);
}

// The drawing steps of one part of the panel, kept to be replayed later and hashed as they come, so
// that the cached layer of the parts that stay put is redrawn exactly when one of its steps changed
// (a route value, the hover, the scroll, the theme, the size, an entry's text...) and never shows a
// stale picture. Coordinates are hashed from the panel's corner, so moving the panel by whole
// pixels keeps the layer. Only the steps the panel uses are kept; any other marks the record
// incomplete, and the caller then draws directly.
class Steps final : public Renderer {
public:
    // The real renderer is only asked for its scale and for text widths while recording; nothing
    // is drawn on it. It is held by reference and must outlive the record.
    Steps(Renderer& real, Point origin) : real_(real), origin_(origin) {}

    std::uint64_t hash() const { return hash_; }
    bool complete() const { return complete_; }

    // Issues the kept steps in the order they were recorded, so later steps cover earlier ones and
    // clips nest as they did. The record is not consumed and can be replayed again.
    void replay(Renderer& out) const {
        for (Step const& s : steps_) {
            switch (s.kind) {
            case Kind::fill:
                out.fill(s.rect, s.a, s.colour);
                break;
            case Kind::stroke:
                out.stroke(s.rect, s.a, s.colour, s.b);
                break;
            case Kind::circle:
                out.circle(s.rect.x, s.rect.y, s.a, s.colour);
                break;
            case Kind::polyline:
                // All polylines share one point store and a step keeps an index into it, because a
                // pointer would dangle as soon as the vector grew.
                out.polyline(points_.data() + s.first, s.count, s.colour, s.a);
                break;
            case Kind::text:
                out.text(s.rect.x, s.rect.y, s.text.c_str(), s.style);
                break;
            case Kind::push_clip:
                out.push_clip(&s.rect, 1);
                break;
            case Kind::pop_clip:
                out.pop_clip();
                break;
            }
        }
    }

    double scale() const override { return real_.scale(); }
    // Measuring has to give real widths during recording, since the panel places the target name
    // and shrinks the field values from them.
    double text_width(char const* utf8, TextStyle const& style) override {
        return real_.text_width(utf8, style);
    }
    void fill(Rect const& rect, double radius, Color const& color) override {
        add(Kind::fill, rect, radius, 0.0, color);
    }
    void stroke(Rect const& rect, double radius, Color const& color, double width) override {
        add(Kind::stroke, rect, radius, width, color);
    }
    void circle(double cx, double cy, double radius, Color const& color) override {
        add(Kind::circle, {cx, cy, 0.0, 0.0}, radius, 0.0, color);
    }
    void polyline(Point const* points, std::size_t count, Color const& color, double width) override {
        Step& s = add(Kind::polyline, {}, width, 0.0, color);
        // The start index must be read before the points are appended. The reference from add()
        // stays good here because only points_ grows inside the loop, not steps_.
        s.first = points_.size();
        s.count = count;
        // Hashing the count as well as the coordinates makes the length of each line part of the
        // picture's identity.
        mix(count);
        for (std::size_t i = 0; i < count; ++i) {
            points_.push_back(points[i]);
            mix(points[i].x - origin_.x);
            mix(points[i].y - origin_.y);
        }
    }
    void text(double x, double baseline_y, char const* utf8, TextStyle const& style) override {
        Step& s = add(Kind::text, {x, baseline_y, 0.0, 0.0}, 0.0, 0.0, style.color);
        // The text is copied into the step, because callers pass c_str() of strings that are gone
        // by the time of the replay.
        s.text = utf8;
        s.style = style;
        mix(style.size);
        // Weight and alignment share one word: bold (1) with right alignment (2) gives 0x102.
        mix(std::uint64_t(style.weight) << 8 | style.align);
        // The length goes in first because the last word is padded with zero bytes, which alone
        // would not tell a short text from one that ends in zeros.
        mix(s.text.size());
        for (std::size_t at = 0; at < s.text.size(); at += 8) {
            std::uint64_t word = 0;
            // Eight bytes at a time, with the last copy cut to what is left: an 11-character text
            // gives one full word and one holding 3 bytes, and nothing past the end is read.
            std::memcpy(&word, s.text.data() + at, std::min<std::size_t>(8, s.text.size() - at));
            mix(word);
        }
    }
    void push_clip(Rect const* rects, std::size_t count) override {
        // A step holds one rectangle, so a clip made of several cannot be kept in full and the
        // record is marked incomplete.
        if (count != 1) complete_ = false;
        if (count > 0) add(Kind::push_clip, rects[0], 0.0, 0.0, {});
    }
    void pop_clip() override { add(Kind::pop_clip, {}, 0.0, 0.0, {}); }

    void clear(Color const&) override { complete_ = false; }
    void begin_fade(Rect const&, double) override { complete_ = false; }
    void end_fade() override { complete_ = false; }
    void begin_opacity() override { complete_ = false; }
    void end_opacity(double) override { complete_ = false; }
    void backdrop(Image const&) override { complete_ = false; }
    void cached(int, Rect const&, std::uint64_t, std::function<void(Renderer&)> const&) override {
        complete_ = false;
    }
    void image(Image const&, double, double, double) override { complete_ = false; }
    void image_clipped(Image const&, double, double, Rect const&) override { complete_ = false; }
    void image_wedge(Image const&, double, double, double, double, double, double, double) override {
        complete_ = false;
    }
    void image_rotated(Image const&, double, double, double) override { complete_ = false; }
    void image_scaled(Image const&, Rect const&, double) override { complete_ = false; }
    void area(Point const*, std::size_t, double, Color const&, Color const&) override { complete_ = false; }
    void arc(double, double, double, double, double, Color const&, double) override { complete_ = false; }
    void gradient(Rect const&, double, Color const&, Color const&) override { complete_ = false; }
    void blur_region(Rect const&, double, double, std::uint64_t) override { complete_ = false; }

private:
    enum class Kind : std::uint8_t { fill, stroke, circle, polyline, text, push_clip, pop_clip };
    struct Step {
        Kind kind = Kind::fill;
        Rect rect;
        // The meaning of a and b depends on the kind: a is the corner radius of a fill or stroke,
        // the radius of a circle or the width of a polyline; b is the width of a stroke. Circles
        // and texts keep their position in rect.x and rect.y.
        double a = 0.0;
        double b = 0.0;
        Color colour;
        std::size_t first = 0;
        std::size_t count = 0;
        std::string text;
        TextStyle style;
    };

    // Hashes the common fields and stores the step. The returned reference lets polyline() and
    // text() add their own data, and is valid only until the next add(), which may move the
    // vector. Anything a caller stores afterwards must be mixed in by that caller, or a change to
    // it would not redraw the layer.
    Step& add(Kind kind, Rect const& rect, double a, double b, Color const& colour) {
        mix(std::uint64_t(kind));
        mix(rect.x - origin_.x);
        mix(rect.y - origin_.y);
        mix(rect.w);
        mix(rect.h);
        mix(a);
        mix(b);
        mix(colour.r);
        mix(colour.g);
        mix(colour.b);
        mix(colour.a);
        Step& s = steps_.emplace_back();
        s.kind = kind;
        s.rect = rect;
        s.a = a;
        s.b = b;
        s.colour = colour;
        return s;
    }

    // Word by word: a frame hashes some thousand steps.
    void mix(std::uint64_t word) {
        // Each word is folded into the running value, so the order of the steps counts as well as
        // their content. The multiplication wraps around, which is well defined for unsigned
        // integers.
        hash_ = (hash_ ^ word) * 0x9e3779b97f4a7c15ull;
        // A multiplication carries only upwards; the shift brings the high bits back down so that
        // they affect the low ones too.
        hash_ ^= hash_ >> 29;
    }
    void mix(double value) {
        std::uint64_t bits = 0;
        // The exact bit pattern is hashed, so the smallest change of a coordinate counts. 0.0 and
        // -0.0 differ as well, which costs no more than a redraw.
        std::memcpy(&bits, &value, sizeof bits);
        mix(bits);
    }

    Renderer& real_;
    Point origin_;
    std::vector<Step> steps_;
    std::vector<Point> points_;
    std::uint64_t hash_ = 0x84222325cbf29ce4ull;
    bool complete_ = true;
};

} // namespace

// Draws one macro header row: label on the left, track in the middle, value right-aligned.
// `strong` gives the fill and knob the full accent, `outlined` shows hover or drag. `fraction` is
// the knob's place from 0 to 1 and is not clamped here, so a value outside that range would leave
// the track. A negative `marker` means no tick.
void LinkInspector::slider_row(Painter const& p, Color const& accent, Rect const& r, char const* label,
                               std::string const& value_text, bool strong, bool outlined, double fraction,
                               double marker) const {
    Renderer& out = p.renderer;
    Theme const& theme = p.theme;
    double const cy = r.y + r.h / 2.0;
    double const x0 = r.x + 74.0;
    // Wide rows leave more room for the value. A 300 px row has its track from 74 to 244 (170 px),
    // a 200 px row from 74 to 160 (86 px); a row of exactly 250 px counts as narrow.
    double const right = r.w > 250.0 ? r.x + r.w - 56.0 : r.x + r.w - 40.0;
    double const tw = right - x0;
    out.fill(r, 8.0, theme.well);
    if (outlined) out.stroke(r, 8.0, with_alpha(accent, 0.5), 1.0);
    out.text(r.x + 10.0, cy + 3.4, label, style(8.5, theme.text_dim, true));
    out.fill({x0, cy - 1.5, tw, 3.0}, 1.5, with_alpha(theme.text, 0.15));
    if (marker >= 0.0)
        out.fill({x0 + marker * tw - 0.5, cy - 5.0, 1.0, 10.0}, 0.0, with_alpha(theme.text, 0.35));
    out.fill({x0, cy - 1.5, fraction * tw, 3.0}, 1.5, with_alpha(accent, strong ? 0.9 : 0.4));
    out.circle(x0 + fraction * tw, cy, outlined ? 6.0 : 5.0,
               strong ? accent : mix(theme.text_dim, theme.well, 0.3));
    out.text(r.x + r.w - 8.0, cy + 3.4, value_text.c_str(), style(9.5, theme.text, true, 2));
}

// Nearly everything is first recorded and reaches the renderer only when show() runs, so each way
// out of this method has to call it. A new element belongs in `st` if it depends on settings or
// hover, and in `lv` if it changes with the sources; live values put into `st` would change its
// hash and redraw the whole layer.
void LinkInspector::paint(Painter const& p) {
    Renderer& out = p.renderer;
    Theme const& theme = p.theme;
    // What stays put between frames goes to `st`, shown through this panel's cached layer; what
    // moves with the sources (the live dots, the histories, the combined values) goes to `lv`,
    // drawn over it. Nothing live lies under a part that stays put, so the order is kept.
    Steps st(out, {rect.x, rect.y});
    Steps lv(out, {rect.x, rect.y});
    // Each history graph has a layer of its own, redrawn at the sampling rate rather than per
    // frame. It starts from the panel's colour beyond its edges, so it is opaque and shows the
    // same pixels as drawing there directly.
    std::array<std::optional<Steps>, kShown + 1> graphs;
    // One slot per visible lane plus a last one, index kShown, for the COMBINED graph. Slots left
    // empty this frame are skipped by show().
    std::array<Rect, kShown + 1> graph_rects{};
    Color const body = with_alpha(mix(theme.panel, theme.text, 0.03), 1.0);
    // Starts the record for slot k and remembers the area its layer covers. The reference stays
    // valid because the array never moves, but a second call for the same slot in one frame would
    // discard the first graph.
    auto graph = [&](std::size_t k, Rect const& g) -> Steps& {
        graph_rects[k] = g;
        Steps& steps = graphs[k].emplace(out, Point{rect.x, rect.y});
        steps.fill({g.x - 2.0, g.y - 2.0, g.w + 4.0, g.h + 4.0}, 0.0, body);
        return steps;
    };
    // A second painter that points at the record, so slider_row() adds to the cached layer instead
    // of drawing straight to the screen.
    Painter const sp(st, p.skin, theme, p.direct);
    // The layer reaches over the shadow, which hangs 10 px out and 3 px low.
    Rect const area{rect.x - 10.0, rect.y - 7.0, rect.w + 20.0, rect.h + 20.0};
    // Puts the records on screen from back to front: the panel, then the graphs, then the live
    // parts. An incomplete record is replayed without the cache.
    auto show = [&] {
        if (st.complete())
            out.cached(cache_layer, area, st.hash(), [&st](Renderer& target) { st.replay(target); });
        else
            st.replay(out);
        for (std::size_t k = 0; k < graphs.size(); ++k) {
            if (!graphs[k]) continue;
            Steps const& steps = *graphs[k];
            // Slot k uses layer id cache_layer - 1 - k, so the panel takes the ids from
            // cache_layer - 1 - kShown up to cache_layer. Another user of the cache has to stay
            // clear of that range.
            if (steps.complete())
                out.cached(cache_layer - 1 - int(k), graph_rects[k], steps.hash(),
                           [&steps](Renderer& target) { steps.replay(target); });
            else
                steps.replay(out);
        }
        lv.replay(out);
    };
    Patch const& patch = model.preset();
    double const x = rect.x;
    double const y = rect.y;
    double const w = rect.w;
    double const h = rect.h;
    // Eases out: the value rises quickly at first and settles slowly. An `appear` of 0.5 already
    // gives 0.875.
    double const e = 1.0 - std::pow(1.0 - appear, 3.0);
    Color const accent = macro() ? theme.env(source) : theme.primary;
    Color const black{0.0, 0.0, 0.0, 1.0};
    Hit const hot = hovered_hit();

    // This is the opacity of a single rect. Where all ten overlap they add up: at 0.035 each,
    // about 30 percent black, and at 0.018 about 17 percent. Further out fewer rects overlap,
    // which makes the soft falloff.
    double const shadow = (theme.light ? 0.018 : 0.035) * e;
    // The opaque body covers the shadow's middle, and blending ten panel-sized rects there would
    // be most of the cost of a frame. So each rounded rect is drawn only into a band at the top and
    // one at the bottom, as a shorter rect with the same corners (the same pixels inside the band),
    // and along the straight sides as a strip that reaches just under the body's edge. Seams fall
    // on whole pixels, so the picture stays the same.
    double const top_seam = std::floor(y) + 22.0;
    double const bottom_seam = std::ceil(y + h) - 22.0;
    Color const shade = with_alpha(black, shadow);
    // The two bands need about 44 px of height between them. A shorter panel would make them
    // overlap and darken twice, so it gets the plain rects below.
    if (bottom_seam > top_seam) {
        Rect const top_band{x - 10.0, y - 7.0, w + 20.0, top_seam - (y - 7.0)};
        st.push_clip(&top_band, 1);
        for (int n = 10; n >= 1; --n) {
            double const top = y - n + 3.0;
            double const radius = n + 14.0;
            // The rect runs radius + 1 past the seam so that its lower round corners fall outside
            // the clip. The upper corners end at y + 17 for any n, always above the seam, so the
            // side strips can start there with straight edges.
            st.fill({x - n, top, w + 2.0 * n, top_seam - top + radius + 1.0}, radius, shade);
        }
        st.pop_clip();
        Rect const bottom_band{x - 10.0, bottom_seam, w + 20.0, y + h + 13.0 - bottom_seam};
        st.push_clip(&bottom_band, 1);
        for (int n = 10; n >= 1; --n) {
            double const bottom = y + h + n + 3.0;
            double const radius = n + 14.0;
            // The mirror of the top band: the upper corners are pushed above the clip, and the
            // lower ones start at y + h - 11, which is below the seam.
            double const height = bottom - bottom_seam + radius + 1.0;
            st.fill({x - n, bottom - height, w + 2.0 * n, height}, radius, shade);
        }
        st.pop_clip();
        // At a fractional x the strip must still reach under the body, or a thin gap would show.
        // With x = 100.4 it ends at 101, 0.6 px inside the edge.
        double const inner_left = std::floor(x) + 1.0;
        double const inner_right = std::ceil(x + w) - 1.0;
        for (int n = 10; n >= 1; --n) {
            st.fill({x - n, top_seam, inner_left - (x - n), bottom_seam - top_seam}, 0.0, shade);
            st.fill({inner_right, top_seam, x + w + n - inner_right, bottom_seam - top_seam}, 0.0, shade);
        }
    } else {
        for (int n = 10; n >= 1; --n)
            st.fill({x - n, y - n + 3.0, w + 2.0 * n, h + 2.0 * n}, n + 14.0, shade);
    }
    // The body has to be drawn after the shadow and be opaque, since the side strips and bands
    // reach underneath it.
    st.fill(rect, 14.0, body);
    st.stroke(rect, 14.0, with_alpha(accent, 0.75 * e), 1.2);
    // While the panel is opening only the shadow, body and outline are shown. With the easing
    // above, the contents appear once `appear` passes about 0.21.
    if (e < 0.5) {
        show();
        return;
    }

    Color const grip = moving || is(hot, -1, Zone::TITLE) ? theme.text : theme.text_faint;
    for (double gx : {15.0, 20.0})
        for (double gy : {15.0, 20.0, 25.0}) st.circle(x + gx, y + gy, 1.4, grip);

    // Counts all links, including those scrolled out of view.
    std::string const heading =
        title + "  \u00b7  " + std::to_string(lanes.size()) + (lanes.size() == 1 ? " link" : " links");
    st.text(x + 32.0, y + 23.0, heading.c_str(), style(11.0, theme.text, true));

    // Only the pin's background is recorded here; its icon is drawn at the very end, using the
    // same rect.
    Rect const pin = zone_rect(0, Zone::PIN);
    if (pinned)
        st.fill(pin, 7.0, with_alpha(accent, 0.9));
    else if (is(hot, -1, Zone::PIN))
        st.fill(pin, 7.0, theme.well);

    Rect const close = zone_rect(0, Zone::CLOSE);
    Point const cc = centre(close);
    bool const close_hot = is(hot, -1, Zone::CLOSE);
    if (close_hot) st.fill(close, 7.0, theme.well);
    Color const cross = close_hot ? theme.text : theme.text_dim;
    Point const stroke_a[2] = {{cc.x - 4.0, cc.y - 4.0}, {cc.x + 4.0, cc.y + 4.0}};
    Point const stroke_b[2] = {{cc.x - 4.0, cc.y + 4.0}, {cc.x + 4.0, cc.y - 4.0}};
    st.polyline(stroke_a, 2, cross, 1.6);
    st.polyline(stroke_b, 2, cross, 1.6);

    // The bound on `source` protects the index into patch.macros.
    if (macro() && source < kModulators) {
        MacroData const& m = patch.macros[source];
        // Depth runs from -1 to 2 along the track, hence (1 + depth) / 3: -1 is the left end, 0 a
        // third of the way, 2 the right end. The marker at two thirds is a depth of 1, shown as
        // +100%.
        slider_row(sp, accent, zone_rect(0, Zone::MACRO_DEPTH), "DEPTH",
                   signed_decimal_text(100.0 * double(m.depth), 0) + "%", true,
                   is(hot, -1, Zone::MACRO_DEPTH) || drag_zone == Zone::MACRO_DEPTH,
                   double((1.0f + m.depth) / 3.0f), 0.6666666666666666);
        // The position row has the full accent only in manual mode and is dimmed otherwise. The
        // -1.0 leaves out the tick.
        slider_row(sp, accent, zone_rect(0, Zone::MACRO_POSITION), "POSITION",
                   decimal_text(100.0 * double(m.value), 0) + "%", m.manual != 0,
                   is(hot, -1, Zone::MACRO_POSITION) || drag_zone == Zone::MACRO_POSITION, double(m.value),
                   -1.0);
        Rect const mode = zone_rect(0, Zone::MACRO_MODE);
        Color caption = theme.text_dim;
        // Manual mode is tested first, so its accent fill stays even while the button is hovered.
        if (m.manual != 0) {
            st.fill(mode, 6.0, with_alpha(accent, 0.9));
            caption = theme.on_primary;
        } else if (is(hot, -1, Zone::MACRO_MODE)) {
            st.fill(mode, 6.0, mix(theme.well, theme.text, 0.16));
            caption = theme.text;
        } else {
            st.fill(mode, 6.0, theme.well);
        }
        st.text(centre(mode).x, centre(mode).y + 3.4, m.manual != 0 ? "MANUAL" : "AUTO",
                style(9.0, caption, true, 1));
        if (visible.empty())
            st.text(x + w / 2.0, y + 162.0, "Nothing linked yet. Press RECORD on the macro.",
                    style(9.5, theme.text_dim, false, 1));
    }

    // -1 stands for "no value" in each slot.
    float values[kModulators];
    std::fill(std::begin(values), std::end(values), -1.0f);
    bool const live = modulation_now(patch, model.live(), values);
    // Whatever the call may have written is dropped when it reports no live modulation, so the
    // lanes and the combined result below both start from -1.
    if (!live) std::fill(std::begin(values), std::end(values), -1.0f);

    double const left = x + 14.0;
    double const inner = w - 28.0;
    for (int i = 0; i < int(visible.size()) && i < kShown; ++i) {
        Lane const& lane = visible[std::size_t(i)];
        RouteData const* route = route_of(lane);
        // A lane whose route cannot be found leaves its place blank; the others do not move up,
        // because their position comes from i.
        if (route == nullptr) continue;
        Color const c = theme.env(lane.source);
        View const v = view_of(lane, values, live);
        DisplayUnit const u = display_unit(destination_of(patch, lane.target));
        // Gives the range of values that the history graph spans. lo and hi must differ, since
        // gy() below divides by their distance.
        Axis const axis = axes[std::size_t(i)];
        // Lanes are 124 px apart. The COMBINED section uses the same step to find its top, so both
        // must change together.
        double const top = y + lanes_top() + 124.0 * i;

        if (i > 0) st.fill({left, top - 4.0, inner, 1.0}, 0.0, with_alpha(theme.text, 0.08));
        st.circle(left + 5.0, top + 11.0, 4.0, c);
        std::string const name = source_name(patch, lane.source);
        TextStyle const name_style = style(10.5, c, true);
        st.text(left + 16.0, top + 14.0, name.c_str(), name_style);
        std::string const target = ">  " + last_word(destination_name(patch, lane.target));
        // The name starts at 16 px and its measured width is added to 24, which leaves an 8 px gap
        // whatever the name's length.
        st.text(left + 24.0 + st.text_width(name.c_str(), name_style), top + 14.0, target.c_str(),
                style(9.5, theme.text_dim, false));

        auto button = [&](Zone zone, char const* caption) {
            Rect const r = zone_rect(i, zone);
            bool const over = is(hot, i, zone);
            st.fill(r, 6.0, over ? mix(theme.well, theme.text, 0.16) : theme.well);
            st.text(centre(r).x, centre(r).y + 3.4, caption,
                    style(9.0, over ? theme.text : theme.text_dim, true, 1));
        };
        // The caption follows the same two conditions that decide about the slider at the end of
        // the lane: a level lane with range 0 offers MODE and has a DEPTH slider, a level lane
        // with another range offers SWAP and has none.
        button(Zone::SWAP, v.level && route->range == 0 ? "MODE" : "SWAP");
        button(Zone::DEL, "DEL");

        Rect const track = zone_rect(i, Zone::TRACK);
        double const cy = track.y + track.h / 2.0;
        // An inverted route has its minimum to the right of its maximum, so the code below never
        // assumes that xmin is the smaller one.
        double const xmin = track_x(i, v.min);
        double const xmax = track_x(i, v.max);
        st.fill(track, 8.0, theme.well);
        st.fill({track_x(i, v.neutral) - 2.5, track.y + 3.0, 5.0, 2.5}, 1.25, with_alpha(theme.text, 0.5));
        st.fill({track.x + 10.0, cy - 1.0, track.w - 20.0, 2.0}, 1.0, with_alpha(theme.text, 0.12));
        // The bar keeps a width of at least 1 px, so it does not vanish when both ends meet.
        st.fill({std::min(xmin, xmax), cy - 3.0, std::max(std::fabs(xmax - xmin), 1.0), 6.0}, 3.0,
                with_alpha(c, 0.38));
        if (std::fabs(xmax - xmin) > 14.0) {
            double const mid = (xmin + xmax) / 2.0;
            // The sign turns the chevron so that it points from the minimum to the maximum, to the
            // left on an inverted route.
            double const s = xmax > xmin ? 1.0 : -1.0;
            Point const chevron[3] = {
                {mid - 3.0 * s, cy - 3.5}, {mid + 2.0 * s, cy}, {mid - 3.0 * s, cy + 3.5}};
            st.polyline(chevron, 3, with_alpha(c, 0.85), 1.4);
        }
        // Ends less than 12 px apart would hide each other. They are then made smaller and moved 4
        // px up (minimum) and 4 px down (maximum), so both remain visible even at the same x.
        bool const close_ends = std::fabs(xmin - xmax) < 12.0;
        bool const gesture = drag_zone == Zone::TRACK && drag_lane == i;
        bool const active = is(hot, i, Zone::TRACK) || gesture;
        // Hovering the track emphasises both ends; during a drag only the end being dragged (0 is
        // the minimum, 1 the maximum) stays emphasised.
        bool const big_min = active && !(gesture && drag_end == 1);
        bool const big_max = active && !(gesture && drag_end == 0);
        double const ymin = close_ends ? cy - 4.0 : cy;
        double const ymax = close_ends ? cy + 4.0 : cy;
        double const min_outer = close_ends ? 5.0 : 6.5;
        // The two ends show emphasis differently: the minimum is a ring whose hole grows from 3.5
        // to 4.5 inside a fixed 6.5, while the maximum is a dot that grows from 5.5 to 6.5.
        double const min_hole = (close_ends ? 2.0 : 3.5) + (big_min ? 1.0 : 0.0);
        double const max_outer = (close_ends ? 4.0 : 5.5) + (big_max ? 1.0 : 0.0);
        st.circle(xmin, ymin, min_outer, c);
        st.circle(xmin, ymin, min_hole, theme.well);
        st.circle(xmax, ymax, max_outer, c);
        st.circle(xmax, ymax, max_outer - 2.0, theme.on_primary);
        if (v.live) lv.circle(track_x(i, v.now), track.y + track.h - 3.5, 2.0, theme.text);

        Rect const g{left, top + 62.0, inner, 26.0};
        // Turns a value into a height in the 26 px graph: axis.lo lies 22 px below its top and
        // axis.hi 4 px. Values beyond the axis are held 2 px inside the edges, so the line cannot
        // leave the well.
        auto gy = [&](double value) {
            return std::clamp(g.y + g.h - 4.0 - (g.h - 8.0) * (value - axis.lo) / (axis.hi - axis.lo),
                              g.y + 2.0, g.y + g.h - 2.0);
        };
        Steps& gs = graph(std::size_t(i), g);
        gs.fill(g, 8.0, theme.well);
        for (double value : {v.min, v.max})
            gs.fill({g.x + 6.0, gy(value) - 0.5, g.w - 12.0, 1.0}, 0.0, with_alpha(c, 0.3));
        gs.fill({g.x + 6.0, gy(v.neutral) - 0.5, g.w - 12.0, 1.0}, 0.0, with_alpha(theme.text, 0.25));
        // The slot's history may have been collected for a different lane, for instance before a
        // scroll. Its samples are drawn only when the key matches.
        if (history_keys[std::size_t(i)] == lane.key()) {
            Runs runs;
            for (int k = 0; k < kHistory; ++k) {
                // The history is a ring read from history_pos onwards. With 96 slots and
                // history_pos 10, k = 0 reads slot 10 and k = 90 wraps to slot 4.
                float const sample = histories[std::size_t(i)][std::size_t((history_pos + k) % kHistory)];
                // NaN marks a gap. It ends the current run so that no line is drawn across the
                // missing stretch.
                if (std::isnan(sample)) {
                    runs.end(gs, c);
                    continue;
                }
                // The 95 is the number of steps between 96 samples, which puts the first at g.x +
                // 6 and the last at 6 px from the right edge. It has to follow kHistory if that
                // changes.
                runs.points[runs.count++] = {g.x + 6.0 + (g.w - 12.0) * k / 95.0, gy(sample)};
            }
            runs.end(gs, c);
        }
        if (!v.live)
            gs.text(g.x + g.w / 2.0, g.y + g.h / 2.0 + 3.4, "IDLE", style(8.5, theme.text_faint, true, 1));

        // `end` is 0 for the minimum and 1 for the maximum, the same numbering that edit_field
        // uses.
        auto value_field = [&](Zone zone, int end, char const* label) {
            Rect const r = zone_rect(i, zone);
            bool const editing = edit_lane == i && edit_field == end;
            bool const field_hot = is(hot, i, zone) || (drag_zone == zone && drag_lane == i);
            st.fill(r, 8.0, theme.well);
            Color const outline =
                editing ? c : (field_hot ? with_alpha(c, 0.5) : with_alpha(theme.text, 0.12));
            st.stroke(r, 8.0, outline, 1.0);
            TextStyle const label_style = style(8.0, theme.text_dim, true);
            st.text(r.x + 9.0, r.y + r.h / 2.0 + 3.0, label, label_style);
            double const value = end == 1 ? v.max : v.min;
            std::string text;
            if (editing) {
                // While editing, the typed text is shown as it stands, without unit or rounding,
                // and the bar serves as the caret.
                text = edit_text + "|";
            } else if (v.level) {
                text = number_text(100.0 * value, 1, "%");
            } else {
                text = signed_decimal_text(value * u.scale, u.decimals);
                // A percent sign follows the number directly, other units come after a blank, and
                // an empty unit adds nothing.
                if (u.unit == "%")
                    text += "%";
                else if (!u.unit.empty())
                    text += " " + u.unit;
            }
            // A long value ("+90.0 deg") steps down in half points so it keeps clear of its label.
            TextStyle value_style = style(10.0, theme.text, true, 2);
            // What is left after the 9 px inset, the label, the gap and the 8 px right margin: a
            // 120 px field with an 18 px label leaves 79 px.
            double const room = r.w - 9.0 - st.text_width(label, label_style) - kValueGap - 8.0;
            // This has to come before the text is drawn, because it adjusts the size in
            // value_style.
            fit_text(st, text.c_str(), value_style, room, kSmallestValue);
            st.text(r.x + r.w - 8.0, r.y + r.h / 2.0 + 3.6, text.c_str(), value_style);
        };
        value_field(Zone::MIN, 0, "MIN");
        value_field(Zone::MAX, 1, "MAX");

        if (!(v.level && route->range != 0)) {
            Rect const r = zone_rect(i, Zone::SHAPE);
            bool const shape_hot = is(hot, i, Zone::SHAPE) || (drag_zone == Zone::SHAPE && drag_lane == i);
            double const x0 = r.x + 6.0;
            double const tw = r.w - 12.0;
            double const sy = r.y + 16.0;
            double t = 0.0;
            std::string value;
            if (v.level) {
                // The slider shows only the size of the depth, so -0.4 reads 40%, and anything
                // beyond 1 stays at the right end.
                t = std::min(std::fabs(double(route->depth)), 1.0);
                value = decimal_text(100.0 * t, 0) + "%";
            } else {
                // A curve from -1 to 1 becomes 0 to 1 along the track. A curve of 0 lands in the
                // middle, exactly under the tick drawn below, and is labelled LINEAR.
                t = (1.0 + double(route->curve)) / 2.0;
                value = route->curve == 0.0f ? std::string("LINEAR") : signed_decimal_text(route->curve, 2);
            }
            st.text(r.x, r.y + 7.0, v.level ? "DEPTH" : "CURVE", style(8.0, theme.text_dim, true));
            st.text(r.x + r.w, r.y + 7.0, value.c_str(), style(8.0, theme.text, true, 2));
            st.fill({x0, sy - 1.5, tw, 3.0}, 1.5, with_alpha(theme.text, 0.15));
            if (!v.level)
                st.fill({r.x + r.w / 2.0 - 0.5, sy - 4.0, 1.0, 8.0}, 0.0, with_alpha(theme.text, 0.35));
            st.circle(x0 + tw * t, sy, shape_hot ? 6.0 : 5.0, c);
        }
    }

    Result const r = result_at(values, live);
    if (r.available) {
        // Starts below the last visible lane, so the section moves up when fewer lanes are shown.
        double const s = y + lanes_top() + 124.0 * double(visible.size());
        st.fill({left, s, inner, 1.0}, 0.0, with_alpha(theme.text, 0.08));
        st.text(left, s + 11.0, "COMBINED", style(8.5, theme.text_dim, true));
        Rect const g{left, s + 18.0, inner, 30.0};
        Steps& gs = graph(kShown, g);
        gs.fill(g, 8.0, theme.well);
        // Only the drawn line is clamped to the graph; the INPUT cell below prints the unclamped
        // value.
        double const input_y = g.y + g.h - 4.0 - (g.h - 8.0) * std::clamp(r.input, 0.0, 1.0);
        gs.fill({g.x + 6.0, input_y - 0.5, g.w - 12.0, 1.0}, 0.0, with_alpha(theme.text, 0.25));
        Runs runs;
        for (int k = 0; k < kHistory; ++k) {
            float const sample = result_history[std::size_t((history_pos + k) % kHistory)];
            if (std::isnan(sample)) {
                runs.end(gs, theme.primary);
                continue;
            }
            double const at = std::clamp(double(sample), 0.0, 1.0);
            runs.points[runs.count++] = {g.x + 6.0 + (g.w - 12.0) * k / 95.0,
                                         g.y + g.h - 4.0 - (g.h - 8.0) * at};
        }
        runs.end(gs, theme.primary);
        struct Cell {
            char const* caption;
            std::string value;
            // The notes are references into `r`, which therefore has to outlive the cells.
            std::string const& note;
        };
        Cell const cells[3] = {
            {"INPUT", decimal_text(100.0 * r.input, 0) + "%", r.input_text},
            {"DELTA", signed_decimal_text(100.0 * r.delta, 0) + "%", r.delta_text},
            {"RESULT", decimal_text(100.0 * r.result, 0) + "%", r.result_text},
        };
        // Three cells with two 6 px gaps fill the width: an inner width of 312 gives cells of 100
        // px at 0, 106 and 212.
        double const cw = (inner - 12.0) / 3.0;
        for (int k = 0; k < 3; ++k) {
            Rect const cell{left + k * (cw + 6.0), s + 56.0, cw, 46.0};
            st.fill(cell, 8.0, theme.well);
            st.text(cell.x + 8.0, cell.y + 12.0, cells[k].caption, style(8.0, theme.text_dim, true));
            // The input is the target's own value; the delta and the result move.
            Renderer& values_out = k == 0 ? static_cast<Renderer&>(st) : lv;
            values_out.text(cell.x + 8.0, cell.y + 29.0, cells[k].value.c_str(),
                            style(13.0, theme.text, true));
            // The note is left out when it is empty or would only repeat the number above it.
            if (!cells[k].note.empty() && cells[k].note != cells[k].value)
                values_out.text(cell.x + 8.0, cell.y + 41.0, cells[k].note.c_str(),
                                style(8.0, theme.text_dim, false));
        }
    }

    if (lanes.size() > std::size_t(kShown)) {
        // `scroll` counts from zero and the text from one: a scroll of 2 with 3 visible lanes out
        // of 7 reads "3-5 of 7".
        std::string const footer = std::to_string(scroll + 1) + "-" +
                                   std::to_string(scroll + int(visible.size())) + " of " +
                                   std::to_string(lanes.size()) + "  \u00b7  wheel to scroll";
        st.text(x + w / 2.0, y + h - 10.0, footer.c_str(), style(8.5, theme.text_faint, false, 1));
    }
    show();
    // The icon is drawn directly and not recorded, so it has to come after show(); before it, the
    // opaque body would cover it.
    p.icon("pin", centre(pin).x, centre(pin).y, pinned ? ButtonState::on : ButtonState::off);
}

} // namespace velmorant::ui
