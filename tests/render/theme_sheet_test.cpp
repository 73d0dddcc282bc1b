// Writes png/theme_sheet.png into the build folder: every built-in theme's palette, bands 0..17 and
// envelope slots, for a reader to look at. It is compared with nothing.
#include "render/theme.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <string>

namespace velmorant::ui {
namespace {

void source(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void box(cairo_t* cr, double x, double y, double w, double h, const Color& c) {
    source(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// x and y give the left end of the text baseline, not a top corner, so callers pass a y near the
// bottom of the row. The colour and font size stay set on the context afterwards.
void label(cairo_t* cr, double x, double y, const std::string& text, const Color& c, double size = 12) {
    source(cr, c);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// One theme fills a column of this size. The lowest block starts at 608 and is 150 tall, so it
// ends at 758 and leaves 12 units of background under it. A new row needs a larger kHeight or it
// is clipped.
constexpr double kColumn = 330;
constexpr double kHeight = 770;

// Paints one theme as a column whose left edge is x0, from top to bottom. Cairo paints later
// shapes over earlier ones, so each backing box has to come before what sits on it.
void draw_theme(cairo_t* cr, double x0, const BuiltinTheme& builtin) {
    const Theme t = derive_theme(builtin.spec);
    box(cr, x0, 0, kColumn, kHeight, t.background);
    label(cr, x0 + 16, 30, builtin.name, t.text, 18);
    label(cr, x0 + 16, 48, t.light ? "light" : "dark", t.text_dim);

    // A panel with the three grades of text and hairlines on it.
    box(cr, x0 + 16, 64, kColumn - 32, 150, t.panel);
    label(cr, x0 + 28, 92, "text " + to_hex(t.text), t.text, 15);
    label(cr, x0 + 28, 116, "text_dim " + to_hex(t.text_dim), t.text_dim, 15);
    label(cr, x0 + 28, 140, "text_faint " + to_hex(t.text_faint), t.text_faint, 15);
    box(cr, x0 + 28, 152, kColumn - 56, 1, t.line);
    box(cr, x0 + 28, 166, 120, 34, t.primary);
    label(cr, x0 + 38, 188, "on_primary", t.on_primary, 14);
    // The shadow lies 4 right of and 6 below the well box and is painted first, so just its right
    // and bottom edges stay visible.
    box(cr, x0 + 160, 172, 120, 34, t.shadow);
    box(cr, x0 + 156, 166, 120, 34, t.well);
    label(cr, x0 + 166, 188, "well / shadow", t.text, 12);

    // The pointers refer to the local t, so the table is only good inside this call. Its order is
    // the order of the rows.
    const struct {
        const char* name;
        const Color* color;
    } members[] = {
        {"background", &t.background},
        {"panel", &t.panel},
        {"well", &t.well},
        {"text", &t.text},
        {"text_dim", &t.text_dim},
        {"text_faint", &t.text_faint},
        {"line", &t.line},
        {"shine", &t.shine},
        {"shadow", &t.shadow},
        {"primary", &t.primary},
        {"secondary", &t.secondary},
        {"tertiary", &t.tertiary},
        {"on_primary", &t.on_primary},
    };
    double y = 230;
    // 13 is the number of entries in members and 28 the row pitch, which gives a panel 372 tall.
    // Adding a member means changing the 13 as well.
    box(cr, x0 + 16, y - 6, kColumn - 32, 13 * 28 + 8, t.panel);
    for (const auto& m : members) {
        // Colours with an alpha below 1, such as line and shadow, blend with the well put down
        // first instead of with the panel.
        box(cr, x0 + 24, y, 40, 22, t.well);
        box(cr, x0 + 24, y, 40, 22, *m.color);
        label(cr, x0 + 74, y + 16, std::string(m.name) + "  " + to_hex(*m.color), t.text);
        y += 28;
    }

    // After 13 rows y is 230 + 364 = 594, so this block starts at 608.
    y += 14;
    box(cr, x0 + 16, y, kColumn - 32, 150, t.well);
    label(cr, x0 + 24, y + 20, "bands 0..17", t.text_dim);
    for (int i = 0; i < 18; ++i) {
        // Two rows of nine: band 10 has column 1 and row 1, so it lands at x0 + 56, y + 64.
        const double bx = x0 + 24 + (i % 9) * 32, by = y + 30 + (i / 9) * 34;
        box(cr, bx, by, 26, 26, t.band(i));
        label(cr, bx + 4, by + 17, std::to_string(i), t.on_primary, 10);
    }
    label(cr, x0 + 24, y + 116, "envelope slots 0..3", t.text_dim);
    for (int i = 0; i < 4; ++i) box(cr, x0 + 24 + i * 32, y + 122, 26, 20, t.env_slot(i));
}

TEST(ThemeSheet, WritesEveryBuiltinPalette) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(kColumn) * kBuiltinThemeCount, static_cast<int>(kHeight));
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int i = 0; i < kBuiltinThemeCount; ++i) draw_theme(cr, i * kColumn, builtin_themes()[i]);
    // The surface has its own reference and outlives the context, which is finished with before
    // the image is written.
    cairo_destroy(cr);

    const std::filesystem::path dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "theme_sheet.png").string();
    // Cairo returns an error surface instead of null when creation fails, so that failure surfaces
    // here as a status too.
    EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
