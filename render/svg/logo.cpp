// Draws the "logo" PNG at build time: the product's mark (a V cut from two blades with a wave running
// through it) over its name in monoline capitals. Paths only, no fonts, so every machine draws the same
// picture.
//
//   make_logo OUTPUT.png
#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 240;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// The mark's colours read on the darkest and the lightest built-in background alike.
constexpr Rgb kPink{0.93, 0.25, 0.47};
constexpr Rgb kViolet{0.50, 0.36, 0.92};
constexpr Rgb kCyan{0.10, 0.66, 0.82};

cairo_pattern_t* sweep(double x0, double x1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    cairo_pattern_add_color_stop_rgb(p, 0.0, kPink.r, kPink.g, kPink.b);
    cairo_pattern_add_color_stop_rgb(p, 0.55, kViolet.r, kViolet.g, kViolet.b);
    cairo_pattern_add_color_stop_rgb(p, 1.0, kCyan.r, kCyan.g, kCyan.b);
    return p;
}

void mark(cairo_t* cr) {
    // Two blades meeting at the foot of the V, drawn as one outline with rounded joins.
    const double top = 18, foot = 140, cx = 240, half = 80, blade = 34, notch = 52;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 8);
    cairo_pattern_t* p = sweep(cx - half, cx + half);
    cairo_set_source(cr, p);
    cairo_move_to(cr, cx - half, top);
    cairo_line_to(cr, cx - half + blade, top);
    cairo_line_to(cr, cx, foot - notch);
    cairo_line_to(cr, cx + half - blade, top);
    cairo_line_to(cr, cx + half, top);
    cairo_line_to(cr, cx, foot);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);

    // The wave: one and a half periods of a sine crossing the V, cut out of the blades and drawn again
    // thinner, so it reads as a signal passing through.
    auto wave = [&](double amplitude) {
        const double x0 = cx - 116, x1 = cx + 116, mid = 70;
        for (int i = 0; i <= 96; ++i) {
            const double t = i / 96.0;
            const double x = x0 + (x1 - x0) * t;
            const double y = mid - amplitude * std::sin(t * 3.0 * kPi);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, 15);
    wave(20);
    cairo_stroke(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    p = sweep(cx - 116, cx + 116);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, 5);
    wave(20);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
}

// Capitals on a cap height h with their left edge at x; each returns its advance.
double letter(cairo_t* cr, char c, double x, double y, double h) {
    const double w = h * 0.72;
    switch (c) {
    case 'V':
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w * 0.5, y + h);
        cairo_line_to(cr, x + w, y);
        return w;
    case 'E':
        cairo_move_to(cr, x + w * 0.86, y);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x, y + h);
        cairo_line_to(cr, x + w * 0.86, y + h);
        cairo_move_to(cr, x, y + h * 0.5);
        cairo_line_to(cr, x + w * 0.7, y + h * 0.5);
        return w * 0.86;
    case 'L':
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + h);
        cairo_line_to(cr, x + w * 0.8, y + h);
        return w * 0.8;
    case 'M':
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + w * 0.6, y + h * 0.72);
        cairo_line_to(cr, x + w * 1.2, y);
        cairo_line_to(cr, x + w * 1.2, y + h);
        return w * 1.2;
    case 'O':
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + h * 0.5, y + h * 0.5, h * 0.5, 0, 2 * kPi);
        return h;
    case 'R':
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + w - h * 0.25, y);
        cairo_arc(cr, x + w - h * 0.25, y + h * 0.25, h * 0.25, -kPi / 2, kPi / 2);
        cairo_line_to(cr, x, y + h * 0.5);
        cairo_move_to(cr, x + w - h * 0.3, y + h * 0.5);
        cairo_line_to(cr, x + w, y + h);
        return w;
    case 'A':
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w * 0.55, y);
        cairo_line_to(cr, x + w * 1.1, y + h);
        cairo_move_to(cr, x + w * 0.24, y + h * 0.64);
        cairo_line_to(cr, x + w * 0.86, y + h * 0.64);
        return w * 1.1;
    case 'N':
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_line_to(cr, x + w, y);
        return w;
    case 'T':
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y);
        cairo_move_to(cr, x + w * 0.5, y);
        cairo_line_to(cr, x + w * 0.5, y + h);
        return w;
    default:
        return w;
    }
}

void name(cairo_t* cr) {
    const char* text = "VELMORANT";
    const double h = 46, gap = 12, y = 176;
    double width = 0;
    cairo_new_path(cr);
    for (const char* c = text; *c; ++c) width += letter(cr, *c, 0, 0, h) + (c[1] ? gap : 0);
    cairo_new_path(cr);
    double x = (kWidth - width) / 2;
    for (const char* c = text; *c; ++c) x += letter(cr, *c, x, y, h) + gap;
    cairo_set_line_width(cr, 7.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_pattern_t* p = sweep((kWidth - width) / 2, (kWidth + width) / 2);
    cairo_set_source(cr, p);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_logo OUTPUT.png\n");
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    mark(cr);
    name(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    // Leaves nothing behind for the sanitizer build's leak check, which runs this at build time.
    cairo_debug_reset_static_data();
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_logo: cannot write '%s': %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
