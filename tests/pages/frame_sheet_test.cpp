// Writes png/frame_sheet.png into the build folder: the tools button, the build stamp, the two
// column titles and two panels (one titled, one without a title) with the flat skin at 125 %, the
// panels' frames drawn from the static scene as the editor draws them without a baked background.
// Probes check the text colours where text must be and the bare panel where none may be.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "editor/editor.h"
#include "pages/build_stamp.h"
#include "pages/column_title.h"
#include "pages/panel.h"
#include "pages/tools_button.h"
#include "render/assets.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Device pixels to one unit of the layout. It has to agree with the 125 given to flat_skin below.
// The sheet of 640 by 300 becomes 800 by 375 pixels.
constexpr double kScale = 1.25;
constexpr double kW = 640;
constexpr double kH = 300;

// Decorates a component before its children, so that theirs lie on top. A hidden component ends
// the walk there, and its children are skipped even if they are visible themselves.
void decorate_subtree(Component const& c, Painter const& painter) {
    if (!c.visible) return;
    c.decorate(painter);
    for (auto const& child : c.children) decorate_subtree(*child, painter);
}

// The same walk for the static scene, which only collects rectangles; the caller draws them
// afterwards.
void scene_subtree(Component const& c, StaticScene& scene) {
    if (!c.visible) return;
    c.scene(scene);
    for (auto const& child : c.children) scene_subtree(*child, scene);
}

TEST(PanelDrawing, TheTitleIsTwelveBoldAtItsCornerAndAnEmptyOneDrawsNothing) {
    Panel panel;
    panel.rect = {40, 50, 200, 100};
    panel.title = "STEREO";
    auto skin = flat_skin(ThemeSpec{}, 100, Size{});
    test::RecordingRenderer recorder;
    Painter painter(recorder, *skin, true);
    panel.decorate(painter);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].op, "text");
    EXPECT_EQ(recorder.calls[0].text, "STEREO");
    // The text starts 16 from the panel's left edge and 23 below its top: 40 + 16 = 56 and 50 + 23
    // = 73.
    EXPECT_DOUBLE_EQ(recorder.calls[0].rect.x, 56);
    EXPECT_DOUBLE_EQ(recorder.calls[0].rect.y, 73);

    panel.title.clear();
    recorder.calls.clear();
    panel.decorate(painter);
    EXPECT_TRUE(recorder.calls.empty());
    StaticScene scene;
    panel.scene(scene);
    ASSERT_EQ(scene.cards.size(), 1u) << "an untitled panel still has its frame";
    EXPECT_DOUBLE_EQ(scene.cards[0].w, 200);

    Component root;
    auto& hidden = root.add<Panel>();
    hidden.rect = {1, 1, 10, 10};
    hidden.visible = false;
    StaticScene none;
    // The hidden panel is reached through the root because the visible flag is tested by the walk;
    // the call on the panel itself, above, does not go through that test.
    scene_subtree(root, none);
    EXPECT_TRUE(none.cards.empty()) << "a hidden panel contributes nothing";
}

TEST(FrameSheet, ToolsButtonStampTitlesAndPanels) {
    // Declared before the root, so it is destroyed after it: the tools button is built with a
    // reference to this editor.
    Editor editor(EditorContext{}, nullptr);
    Component root;
    root.rect = {0, 0, kW, kH};
    auto& tools = root.add<ToolsButton>(editor);
    tools.rect = {12, 200, 72, 72};
    auto& stamp = root.add<BuildStamp>();
    stamp.rect = {12, 280, 260, 12};
    auto& mods = root.add<ColumnTitle>("MODULATORS");
    mods.rect = {12, 12, 292, 16};
    auto& path = root.add<ColumnTitle>("SIGNAL PATH");
    path.rect = {316, 12, 312, 16};
    auto& titled = root.add<Panel>();
    titled.title = "WAVESHAPER";
    titled.rect = {100, 40, 250, 140};
    auto& untitled = root.add<Panel>();
    untitled.rect = {370, 40, 250, 140};

    auto skin = flat_skin(ThemeSpec{}, 125, Size{});
    Theme const& t = skin->theme;
    int const pw = device_pixels(kW, kScale);
    int const ph = device_pixels(kH, kScale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    {
        // The renderer lives in its own block and is gone before the surface is flushed and its
        // pixels are read.
        CairoRenderer renderer(surface, kScale);
        renderer.clear(t.background);
        StaticScene scene;
        // The order is frames, then decorations, then the components' own painting. Each goes over
        // the one before, so a frame drawn later would cover the titles.
        scene_subtree(root, scene);
        ASSERT_EQ(scene.cards.size(), 2u);
        for (Rect const& r : scene.cards) {
            renderer.fill(r, 16, mix(t.panel, t.text, 0.16));
            // The second fill is inset by 1 and has a radius smaller by 1, which leaves the first
            // one showing as an even border around the panel.
            renderer.fill({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, 15, t.panel);
        }
        Painter painter(renderer, *skin, true);
        decorate_subtree(root, painter);
        paint_subtree(root, painter);
    }
    // Cairo requires a flush before the pixels of a surface are read directly, as drawing may
    // still be pending.
    cairo_surface_flush(surface);

    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    // Takes layout units: 450, 110 becomes pixel 562, 137. The stride is in bytes, and each pixel
    // is a 32-bit word in the machine's byte order with red in bits 16 to 23.
    auto pixel = [&](double x, double y) {
        int const px = static_cast<int>(x * kScale);
        int const py = static_cast<int>(y * kScale);
        std::uint32_t const v = *reinterpret_cast<std::uint32_t const*>(data + py * stride + px * 4);
        return Color{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1.0};
    };
    auto distance = [](Color const& a, Color const& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    };
    // The brightest pixel of a region, as text is the brightest thing on a dark theme.
    auto nearest = [&](Rect const& area, Color const& wanted) {
        // The distance adds three channel differences of at most 1 each, so 3 is the largest it
        // can be.
        double best = 3.0;
        // A step of 0.4 units is half a pixel at this scale, so no pixel in the area is skipped,
        // however thin the strokes are.
        for (double y = area.y; y < area.y + area.h; y += 0.4)
            for (double x = area.x; x < area.x + area.w; x += 0.4)
                best = std::min(best, distance(pixel(x, y), wanted));
        return best;
    };
    EXPECT_LT(nearest({116, 54, 90, 12}, t.text), 0.15) << "the panel title in the text colour";
    // The same offset inside the untitled panel, 370 + 16 = 386, so the two probes differ only in
    // the title.
    EXPECT_GT(nearest({386, 54, 90, 12}, t.text), 0.5) << "no title on the untitled panel";
    EXPECT_LT(distance(pixel(450, 110), t.panel), 0.02) << "the untitled panel's frame is there";
    EXPECT_LT(nearest({24, 224, 48, 12}, t.text), 0.15) << "VELM";
    EXPECT_LT(nearest({24, 240, 48, 12}, t.text), 0.15) << "TOOLS";
    // This title's rectangle ends at 304. The probe near that end must find text and the one from
    // 20 to 170 must not, which tells right alignment from left.
    EXPECT_LT(nearest({230, 14, 70, 12}, t.text_dim), 0.15) << "right-aligned column title";
    EXPECT_GT(nearest({20, 14, 150, 12}, t.text_dim), 0.3) << "nothing at the title's left";
    EXPECT_LT(distance(pixel(6, 6), t.background), 0.02);

    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / "frame_sheet.png").c_str()), CAIRO_STATUS_SUCCESS);
    // Destroyed last, because the pixel probes and the PNG writer both use its data.
    cairo_surface_destroy(surface);
}

} // namespace
