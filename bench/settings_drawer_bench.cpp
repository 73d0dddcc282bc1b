// What the settings drawer costs per frame, over the classic signal page with the showroom patch at
// 1200 x 800: whole frames while it slides against whole frames with it open at rest. The backdrop
// blur is keyed by the page and the skin, so a slide must not blur again on each frame; a slide frame
// should stay within 1.5 times a resting one. Reports the mean and the worst frame in milliseconds.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/frame_times.h"
#include "editor/editor.h"
#include "pages/rack/showroom_patch.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"

namespace velmorant::ui {
namespace {

struct Stage {
    Editor editor{EditorContext{}, nullptr};
    std::shared_ptr<Skin> skin = flat_skin(builtin_themes()[0].spec, 100, editor.window());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
    std::unique_ptr<CairoRenderer> renderer = std::make_unique<CairoRenderer>(surface, 1.0);

    Stage() {
        editor.set_classic(true);
        editor.show_page(Page::signal);
        EditorTestAccess::patch(editor) = showroom_patch();
        editor.relayout();
        editor.finish_page_motion();
        editor.set_settings_open(true);
        editor.tick(editor.now() + 1.0);
        editor.draw(*renderer, *skin, false); // the first frame blurs the backdrop
    }
    ~Stage() {
        renderer.reset();
        cairo_surface_destroy(surface);
    }
    SettingsDrawer& drawer() { return *editor.settings_drawer(); }
};

void BM_DrawerAtRest(benchmark::State& state) {
    Stage stage;
    FrameTimes times;
    for (auto _ : state) times.time([&] { stage.editor.draw(*stage.renderer, *stage.skin, false); });
    times.report(state);
}
BENCHMARK(BM_DrawerAtRest)->Unit(benchmark::kMillisecond);

// At 60 frames a second the drawer slides back and forth between its open and closed places, one
// step per frame, never quite closing so the editor keeps drawing it.
void BM_DrawerSliding(benchmark::State& state) {
    Stage stage;
    SettingsDrawer& drawer = stage.drawer();
    double t = stage.editor.now();
    bool opening = false;
    drawer.set_open(opening, t);
    FrameTimes times;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        if (t - drawer.start > SettingsDrawer::kSlideSeconds * 0.9) {
            opening = !opening;
            drawer.set_open(opening, t);
        }
        drawer.tick(t);
        times.time([&] { stage.editor.draw(*stage.renderer, *stage.skin, false); });
    }
    times.report(state);
}
BENCHMARK(BM_DrawerSliding)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmorant::ui
