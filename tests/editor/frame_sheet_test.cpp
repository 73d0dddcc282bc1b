// Whole frames drawn by the cairo renderer into 1200 x 800 images and written as PNGs under the
// build folder (png/frame-*.png) for a person to look at, with pixel probes: the static layer's
// background and wordmark, a backdrop the test bakes, and a menu and a notice over the page, in a
// dark and a light built-in theme.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// The image, the skin and the baked backdrop share this size, and the probe boxes below are fixed
// pixels in it, so a change here means placing the probes again.
constexpr Size kWindow{1200, 800};
constexpr double kTolerance = 3.0 / 255.0; // cairo stores 8 bits per channel, premultiplied

// The first built-in theme that is light (or dark).
ThemeSpec const& builtin(bool light) {
    // Lightness is only known once a theme is derived from its spec, so the specs are derived in
    // turn until one matches.
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light == light) return builtin_themes()[i].spec;
    // With no match the first built-in theme is returned instead of failing.
    return builtin_themes()[0].spec;
}

// One drawn frame, its pixels straight from the surface.
struct Frame {
    int width = 0;
    int height = 0;
    // Rows follow each other without stride padding, so a pixel's index is y * width + x. Each
    // value is 32-bit ARGB with the colour premultiplied by alpha.
    std::vector<std::uint32_t> pixels;

    // Undoes the premultiplication, so the result compares with plain theme colours: 0x80400000
    // has alpha 128/255 and red 64/255, which gives red 0.5. A fully transparent pixel gives zeros
    // instead of a division by zero. The coordinates are not checked and must lie inside the
    // image.
    Color at(int x, int y) const {
        std::uint32_t const p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        double const a = (p >> 24) / 255.0;
        auto channel = [&](int shift) { return a > 0.0 ? ((p >> shift) & 255u) / 255.0 / a : 0.0; };
        return {channel(16), channel(8), channel(0), a};
    }
    // Some pixel of the box is within the tolerance of the colour.
    bool shows(Rect const& box, Color const& colour, double tolerance) const {
        // The far edges are excluded: the box {18, 12, 70, 21} covers columns 18 to 87 and rows 12
        // to 32.
        for (int y = int(box.y); y < int(box.y + box.h); ++y)
            for (int x = int(box.x); x < int(box.x + box.w); ++x)
                if (near(at(x, y), colour, tolerance)) return true;
        return false;
    }
    // Compares red, green and blue one by one and ignores alpha, so a test that cares about
    // coverage has to check alpha itself.
    static bool near(Color const& a, Color const& b, double tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
};

// Draws a whole frame, writes it as a PNG and returns a copy of the pixels, which stays valid
// after the surface is gone.
Frame draw_frame(Editor& editor, Skin const& skin, std::string const& name) {
    // A new image surface starts fully transparent, so a pixel that nothing paints keeps alpha 0
    // and shows up in the coverage check.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindow.width, kWindow.height);
    {
        // The inner block ends the renderer's life before the pixels are read. The skin's scale is
        // in percent, so 100 becomes a factor of 1.0.
        CairoRenderer renderer(surface, skin.scale / 100.0);
        editor.draw(renderer, skin, false);
    }
    // Cairo requires a flush before the image data is read directly, since drawing may still be
    // pending.
    cairo_surface_flush(surface);
    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    // A failed write is recorded without stopping; an ASSERT would not compile here because the
    // function returns a value.
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / ("frame-" + name + ".png")).c_str()),
              CAIRO_STATUS_SUCCESS);

    Frame frame;
    frame.width = cairo_image_surface_get_width(surface);
    frame.height = cairo_image_surface_get_height(surface);
    // The stride is in bytes and may be larger than width * 4, so rows are located by byte offset
    // and copied one at a time.
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    frame.pixels.resize(std::size_t(frame.width) * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        auto const* row = reinterpret_cast<std::uint32_t const*>(data + std::size_t(y) * std::size_t(stride));
        std::copy(row, row + frame.width, frame.pixels.begin() + std::ptrdiff_t(y) * frame.width);
    }
    // The data pointer belongs to the surface, so this has to come after the copy.
    cairo_surface_destroy(surface);
    return frame;
}

// Brings openings and page changes to rest, so the probes don't catch a half-faded frame. The
// ticks run from 0.1 to 0.6; the bound of 0.65 lies between two steps, so rounding in the sum
// can't change their number.
void settle(Editor& editor) {
    for (double t = 0.1; t < 0.65; t += 0.1) editor.tick(t);
    editor.finish_page_motion();
}

// This name hides the editor's own Page inside the namespace, which is why the enum is written
// ui::Page here.
struct Page {
    char const* name;
    bool classic;
    ui::Page page;
};
constexpr Page kPages[] = {{"columns", false, ui::Page::signal},
                           {"classic-osc", true, ui::Page::oscillator},
                           {"classic-signal", true, ui::Page::signal}};

// Between the window's left edge and the content: the static layer shows there.
constexpr int kGutterX = 5;
constexpr int kGutterY = 400;

// The parameter picks the theme: true for light, false for dark. It also ends the PNG names, so
// the two runs don't overwrite each other's images.
class EditorFrameSheet : public testing::TestWithParam<bool> {
protected:
    std::string theme_name() const { return GetParam() ? "light" : "dark"; }
    // Builds a new skin on each call, so a test can add sprites to its own without touching
    // another's. It has no backdrop until a test adds one.
    std::shared_ptr<Skin> skin() const { return flat_skin(builtin(GetParam()), 100, kWindow); }
};

TEST_P(EditorFrameSheet, PagesShowTheFallbackBackgroundAndTheWordmarkOnlyInColumns) {
    for (Page const& p : kPages) {
        SCOPED_TRACE(p.name);
        Editor editor(EditorContext{}, nullptr);
        editor.set_classic(p.classic);
        editor.show_page(p.page);
        settle(editor);
        auto const look = skin();
        // This refers into the skin, so look has to stay alive while the theme is used.
        Theme const& theme = look->theme;
        Frame const frame = draw_frame(editor, *look, std::string(p.name) + "-" + theme_name());

        EXPECT_TRUE(Frame::near(frame.at(kGutterX, kGutterY), theme.background, kTolerance));
        EXPECT_EQ(frame.at(kGutterX, kGutterY).a, 1.0); // the static layer covers the window
        if (!p.classic) {
            EXPECT_TRUE(frame.shows({18, 12, 70, 21}, theme.text, kTolerance));    // "VELM"
            EXPECT_TRUE(frame.shows({18, 40, 90, 21}, theme.primary, kTolerance)); // "ORANT."
            EXPECT_FALSE(frame.shows({18, 40, 90, 21}, theme.text, kTolerance));   // in the accent only
        }
    }
}

TEST_P(EditorFrameSheet, BakedBackdropReplacesTheFallback) {
    Editor editor(EditorContext{}, nullptr);
    settle(editor);
    auto look = skin();
    Image backdrop;
    backdrop.width = kWindow.width;
    backdrop.height = kWindow.height;
    // The alpha byte is 0xff, so premultiplied and plain values are the same and the probe can
    // compare 0x40, 0x80 and 0xc0 directly.
    backdrop.pixels.assign(std::size_t(kWindow.width) * std::size_t(kWindow.height), 0xff4080c0u);
    // The columns layout looks its backdrop up under this key; under another one the fallback
    // would be drawn.
    look->sprites["static/signal"] = backdrop;
    Frame const frame = draw_frame(editor, *look, "backdrop-" + theme_name());
    EXPECT_TRUE(Frame::near(frame.at(kGutterX, kGutterY),
                            Color{0x40 / 255.0, 0x80 / 255.0, 0xc0 / 255.0, 1.0}, kTolerance));
    EXPECT_FALSE(frame.shows({18, 40, 90, 21}, look->theme.primary, kTolerance)); // the backdrop's own
}

TEST_P(EditorFrameSheet, MenuAndNoticeAreDrawnOverThePage) {
    Editor plain(EditorContext{}, nullptr);
    settle(plain);
    auto const look = skin();
    // The reference without overlays: the cases below compare their centre and gutter pixels with
    // this frame of the same skin.
    Frame const base = draw_frame(plain, *look, "plain-" + theme_name());

    struct Case {
        char const* name;
        std::function<void(Editor&)> open;
        bool dims; // a box darkens the whole window behind it
    };
    std::vector<Case> const cases = {
        {"menu",
         [](Editor& e) {
             std::vector<MenuItem> items(3);
             items[0].label = "Side EQ";
             items[1].label = "Macro envelope";
             items[2].label = "The rack is full";
             e.open_menu(std::move(items), "ADD A MODULE", 300, 200);
         },
         false},
        {"notice", [](Editor& e) { e.open_notice("SAVED", "The preset was saved."); }, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        // Opened before settling, so that the ticks carry the opening to its end.
        c.open(editor);
        settle(editor);
        // Stops the test here, since the popup is dereferenced below.
        ASSERT_NE(editor.popup(), nullptr);
        Frame const frame = draw_frame(editor, *look, std::string(c.name) + "-" + theme_name());
        Rect const box = editor.popup()->rect;
        ASSERT_GT(box.w, 0.0);
        int const cx = int(box.x + box.w / 2);
        int const cy = int(box.y + box.h / 2);
        // The middle of the popup has to differ from the same pixel of the bare page, which proves
        // that it was painted over it.
        EXPECT_FALSE(Frame::near(frame.at(cx, cy), base.at(cx, cy), kTolerance));
        Color const outside = frame.at(kGutterX, kGutterY);
        Color const before = base.at(kGutterX, kGutterY);
        if (c.dims) {
            // The gutter lies outside the box, so its channel sum shows the dimming alone: a sum
            // of 0.40 before has to fall below 0.30.
            EXPECT_LT(outside.r + outside.g + outside.b, 0.75 * (before.r + before.g + before.b));
        } else {
            EXPECT_TRUE(Frame::near(outside, before, kTolerance));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorFrameSheet, testing::Values(false, true),
                         [](testing::TestParamInfo<bool> const& theme) {
                             // These names end the test names in the runner's output, in place of
                             // the indices 0 and 1.
                             return theme.param ? "Light" : "Dark";
                         });

} // namespace
