// Template variables as the skin bakers fill them, for the tests and the contact sheet: every
// placeholder of every template, from a theme and a size. Light and dark themes differ as the bakers'
// a / b constants do.
#pragma once

#include "render/assets.h"
#include "render/theme.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace velmorant::ui::recipes {

inline const Color kWhite{1, 1, 1, 1};
inline const Color kBlack{0, 0, 0, 1};

// An outline on a 28 x 28 grid centred on (14, 14), with a circle of radius 3.6 in the middle. The
// circle is two half arcs because an SVG arc whose end equals its start draws nothing.
inline const char* const kGear = "M12.2 3.2h3.6l.6 2.6 1.7.7 2.3-1.4 2.5 2.5-1.4 2.3.7 1.7 "
                                 "2.6.6v3.6l-2.6.6-.7 1.7 1.4 2.3-2.5 2.5-2.3-1.4-1.7"
                                 ".7-.6 2.6h-3.6l-.6-2.6-1.7-.7-2.3 1.4-2.5-2.5 "
                                 "1.4-2.3-.7-1.7-2.6-.6v-3.6l2.6-.6.7-1.7-1.4-2.3 2.5-2.5 2.3 1.4 "
                                 "1.7-.7z M17.6 14 a3.6 3.6 0 1 1 -7.2 0 a3.6 3.6 0 1 1 7.2 0";

inline double pick(const Theme& t, double light, double dark) {
    return t.light ? light : dark;
}

// Cycles through the three accents, so index 3 is primary again. It returns a reference into the
// theme, which must outlive its use; callers that change the colour take a copy.
inline const Color& accent(const Theme& t, int i) {
    return i % 3 == 0 ? t.primary : i % 3 == 1 ? t.secondary : t.tertiary;
}

// The text Vars::set writes for a number, for path data built from numbers.
inline std::string number(double value) {
    Vars v;
    v.set("n", value);
    return v["n"];
}

inline Vars background(const Theme& t, double w, double h) {
    Vars v;
    v.set("W", w).set("H", h).set("background", t.background).set("primary", t.primary);
    v.set("secondary", t.secondary).set("tertiary", t.tertiary);
    v.set("glow", pick(t, 0.3, 0.36)).set("shape", pick(t, 0.13, 0.15));
    return v;
}

// wi and hi are one unit less than the canvas, the same reduction that button() makes for its
// body.
inline Vars well(const Theme& t, double w, double h) {
    Vars v;
    v.set("W", w).set("H", h).set("wi", w - 1).set("hi", h - 1).set("r", 10);
    v.set("well", t.well).set("shine", t.shine);
    v.set("op_top", pick(t, 0.8, 0.82)).set("op_bottom", pick(t, 0.92, 0.66));
    v.set("lip", pick(t, 0.1, 0.46)).set("edge", pick(t, 0.6, 0.09));
    return v;
}

// Uses the well's variables and replaces just the radius, so a change to well() reaches pills too.
// A pill 12 high gets radius 6, and from 16 upwards it stays at 8.
inline Vars pill(const Theme& t, double w, double h) {
    Vars v = well(t, w, h);
    v.set("r", std::fmin(h / 2, 8));
    return v;
}

inline Vars panel(const Theme& t, double w, double h) {
    Vars v;
    v.set("W", w).set("H", h).set("wi", w - 1).set("hi", h - 1).set("r", 16);
    v.set("background", t.background).set("shine", t.shine).set("primary", t.primary);
    v.set("veil", pick(t, 0.2, 0.36)).set("tint_top", pick(t, 0.66, 0.09));
    v.set("tint_bottom", pick(t, 0.44, 0.028)).set("edge_top", pick(t, 0.95, 0.34));
    v.set("edge_mid", pick(t, 0.55, 0.07)).set("edge_accent", pick(t, 0.3, 0.26));
    return v;
}

// Button states: 0 "n", 1 "h", 2 "p", 3 "on", 4 "off", 5.. "offon" + (state - 5). The template only;
// shadows are raster steps of the baker.
inline Vars button(const Theme& t, double w, double h, int state) {
    const double rr = std::fmin(h / 2, 8);
    Vars v;
    v.set("W", w + 20).set("H", h + 20).set("x", 10.5).set("y", 10.5).set("w", w - 1).set("h", h - 1);
    v.set("r", rr).set("gx", 11.5).set("gy", 11.5).set("gw", w - 3).set("gh", 0.48 * h);
    // The gloss radius follows the body's, reduced for the inset; the floor at 0 keeps it from
    // going negative on very low buttons.
    v.set("gr", std::fmax(rr - 1.5, 0));
    // The tint of the "off" state: theme text on light themes, white on dark ones, at very low
    // alpha.
    const Color base = t.light ? t.text : kWhite;
    switch (state) {
    case 0:
        v.set("top", kWhite).set("top_a", pick(t, 0.86, 0.115)).set("bottom", kWhite);
        v.set("bottom_a", pick(t, 0.6, 0.04)).set("edge", t.light ? t.text : kWhite);
        v.set("edge_a", pick(t, 0.14, 0.15)).set("gloss", 0.04);
        break;
    case 1:
        v.set("top", kWhite).set("top_a", pick(t, 0.98, 0.19)).set("bottom", kWhite);
        v.set("bottom_a", pick(t, 0.8, 0.095)).set("edge", t.primary).set("edge_a", 0.75).set("gloss", 0.08);
        break;
    case 2:
        v.set("top", kBlack).set("top_a", pick(t, 0.1, 0.22)).set("bottom", kWhite);
        v.set("bottom_a", pick(t, 0.55, 0.05)).set("edge", t.primary).set("edge_a", 0.9).set("gloss", 0);
        break;
    case 3:
        v.set("top", lighten(t.primary, 0.07)).set("top_a", 1).set("bottom", lighten(t.primary, -0.05));
        v.set("bottom_a", 1).set("edge", kWhite).set("edge_a", 0.38).set("gloss", 0.22);
        break;
    case 4:
        v.set("top", base).set("top_a", pick(t, 0.035, 0.045)).set("bottom", base);
        v.set("bottom_a", pick(t, 0.02, 0.018)).set("edge", base).set("edge_a", pick(t, 0.08, 0.075));
        v.set("gloss", 0);
        break;
    default: {
        // State 5 takes the primary accent, 6 the secondary and 7 the tertiary; 8 would start
        // over.
        const Color& a = accent(t, state - 5);
        v.set("top", a)
            .set("top_a", pick(t, 0.26, 0.34))
            .set("bottom", a)
            .set("bottom_a", pick(t, 0.18, 0.2));
        v.set("edge", a).set("edge_a", 0.7).set("gloss", 0.03);
    }
    }
    return v;
}

// Bar parts: 0 "track", 1 + i "fill" + i, 4 + i "off" + i.
inline Vars bar(const Theme& t, double length, int part) {
    Vars v;
    v.set("W", length + 16).set("H", 22).set("x", 8).set("y", 8).set("w", length).set("h", 6).set("r", 3);
    if (part == 0) {
        v.set("from", t.well).set("to", t.well).set("edge", t.text).set("alpha", 0.92).set("edge_a", 0.12);
    } else if (part <= 3) {
        const Color& a = accent(t, part - 1);
        v.set("from", lighten(a, -0.08)).set("to", lighten(a, 0.07)).set("edge", kWhite);
        v.set("alpha", 1).set("edge_a", 0.12);
    } else {
        // A dimmed accent made by mixing towards the panel colour, with alpha kept at 1. Part 5,
        // for instance, is accent 1, the secondary.
        const Color off = mix(accent(t, part - 4), t.panel, 0.42);
        v.set("from", off).set("to", off).set("edge", kWhite).set("alpha", 1).set("edge_a", 0);
    }
    return v;
}

inline Vars dot(const Color& color, const Color& ring, double r, double ring_a) {
    // 10 units of margin around the radius: r = 9 gives a 38 x 38 canvas with its centre at 19.
    // Callers that place a dot must use the same formula.
    const double s = 2 * (r + 10);
    Vars v;
    v.set("S", s).set("c", s / 2).set("r", r).set("color", color).set("hi", lighten(color, 0.14));
    v.set("ring", ring).set("ring_a", ring_a).set("stroke", 1.2);
    return v;
}

inline Vars ghost(const Theme& t, const Color& color) {
    Vars v;
    v.set("S", 34).set("c", 17).set("r", 7).set("halo", 11).set("color", color);
    v.set("ring", t.light ? t.text : kWhite);
    return v;
}

inline Vars icon(const char* path, const Color& color, double zoom) {
    char transform[96];
    // Scales about (14, 14), the centre of the 28 x 28 grid, so zooming does not move the icon. At
    // 0.65 a point at x = 28 moves to 23.1.
    std::snprintf(transform, sizeof transform, "translate(14 14) scale(%.3f) translate(-14 -14)", zoom);
    Vars v;
    v["d"] = path;
    v["t"] = transform;
    v.set("color", color);
    return v;
}

inline Vars tool(const Theme& t) {
    Vars v;
    v.set("ink", t.text).set("well", t.well);
    return v;
}

// Geometry shared by the three knob layers, in unscaled units. stroke and pointer are thicknesses,
// cap is a radius, and track is the path of the arc.
struct Knob {
    double side, centre, stroke, pointer, cap;
    std::string track;
};

inline Knob knob(double r) {
    Knob k;
    k.side = 2 * (r + 10);
    k.centre = k.side / 2;
    // Radii above 25 get the heavier strokes; 25 itself still counts as small.
    k.stroke = r > 25 ? 4.5 : 3.8;
    k.pointer = r > 25 ? 3.2 : 2.6;
    k.cap = 0.68 * r;
    // The path runs down the middle of the stroke, so half the stroke is taken off and the outer
    // edge lands on r. For r = 24 that is 24 - 1.9 = 22.1.
    const double f = r - k.stroke / 2;
    const double pi = 3.14159265358979323846;
    // SVG's y axis points down, so 135 degrees is the lower left. The arc runs 270 degrees
    // clockwise over the top to the lower right: for r = 24, from about (18.37, 49.63) to (49.63,
    // 49.63). The flags "1 1" pick the long way round and that direction.
    const double a0 = 0.75 * pi;
    const double a1 = a0 + 1.5 * pi;
    k.track = "M " + number(k.centre + f * std::cos(a0)) + " " + number(k.centre + f * std::sin(a0)) + " A " +
              number(f) + " " + number(f) + " 0 1 1 " + number(k.centre + f * std::cos(a1)) + " " +
              number(k.centre + f * std::sin(a1));
    return k;
}

inline Vars knob_body(const Theme& t, double r, bool off) {
    const Knob k = knob(r);
    Color hi = t.light ? kWhite : mix(t.background, kWhite, 0.34);
    Color lo = t.light ? mix(t.background, kBlack, 0.1) : mix(t.background, kWhite, 0.07);
    if (off) {
        hi = mix(hi, t.panel, 0.45);
        lo = mix(lo, t.panel, 0.3);
    }
    Vars v;
    v.set("S", k.side).set("c", k.centre).set("stroke", k.stroke).set("track", t.text);
    v["arc"] = k.track;
    v.set("track_a", off ? 0.09 : 0.14).set("cap_r", k.cap).set("dish_r", 0.74 * k.cap);
    v.set("dish_a", off ? 0.35 : 0.75).set("cap_hi", hi).set("cap_lo", lo).set("rim", pick(t, 0.9, 0.42));
    return v;
}

inline Vars knob_arc(const Theme& t, double r, int i, bool off) {
    const Knob k = knob(r);
    Color from = accent(t, i);
    Color to = lighten(from, 0.09);
    // Equal ends make the arc flat. The mix is the one bar() uses for its off parts, so a disabled
    // knob and bar match.
    if (off) from = to = mix(accent(t, i), t.panel, 0.42);
    Vars v;
    v.set("S", k.side).set("stroke", k.stroke).set("from", from).set("to", to);
    // The same full path as in knob_body, so the coloured arc lies exactly on the track.
    v["arc"] = k.track;
    return v;
}

inline Vars knob_pointer(const Theme& t, double r, bool off) {
    const Knob k = knob(r);
    Vars v;
    // The pointer lies along the positive x axis, at angle 0 of the track, and is centred on the
    // knob's height. It runs from 0.34 to 0.9 of the cap radius: for r = 24, from x = 39.55 to
    // about 48.69.
    v.set("S", k.side).set("x", k.centre + 0.34 * k.cap).set("y", k.centre - k.pointer / 2);
    v.set("w", 0.56 * k.cap).set("h", k.pointer).set("r", k.pointer / 2).set("color", t.text);
    v.set("alpha", off ? 0.55 : 1);
    return v;
}

// One use of every template, in table order, at a size the bakers use.
struct Use {
    const char* name;
    Vars vars;
    double w, h;
};

inline std::vector<Use> every_template(const Theme& t) {
    const Knob k = knob(24);
    return {
        {"background", background(t, 1200, 800), 1200, 800},
        {"bar", bar(t, 120, 1), 136, 22},
        {"button", button(t, 120, 30, 0), 140, 50},
        {"dot", dot(t.primary, kWhite, 9, 0.55), 38, 38},
        {"envelope-freezer", tool(t), 96, 96},
        {"ghost", ghost(t, t.secondary), 34, 34},
        {"icon", icon(kGear, t.text, 0.65), 28, 28},
        {"knob_arc", knob_arc(t, 24, 0, false), k.side, k.side},
        {"knob_body", knob_body(t, 24, false), k.side, k.side},
        {"knob_pointer", knob_pointer(t, 24, false), k.side, k.side},
        {"panel", panel(t, 240, 120), 240, 120},
        {"pitch-baker", tool(t), 96, 96},
        {"well", well(t, 160, 60), 160, 60},
    };
}

} // namespace velmorant::ui::recipes
