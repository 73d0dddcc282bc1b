// Link mode's overlay over the heaviest rack (32 modules, half of them folded) at 1200 x 800:
// the targets, the scene walk, the folded-module entries for the bar's MORE and the bar, drawn
// every frame. Budget: 2 ms of the 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "editor/editor.h"
#include "pages/rack/rack_column.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "tests/engine/whole_patch.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

void BM_PaintLinkingOverTheHeaviestRack(benchmark::State& state) {
    Size const window{1200, 800};
    auto editor = std::make_unique<Editor>(EditorContext{}, nullptr);
    Patch& patch = EditorTestAccess::patch(*editor);
    patch = test::heaviest_patch();
    for (int i = 0; i < patch.rack.count; i += 2)
        editor->choice("fold." + std::to_string(patch.rack.modules[std::size_t(i)].id)) = 1;
    editor->follow_path();
    editor->finish_page_motion();
    editor->tick(0.5);
    editor->toggle_linking(0);
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, window);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window.width, window.height);
    {
        CairoRenderer renderer(surface, 1.0);
        editor->draw(renderer, *skin, false); // lays the page out
        // The top of this rack holds only folded cards and knobs without links: scroll into it.
        if (auto* column = dynamic_cast<RackColumn*>(editor->find("scroll.rack"))) column->scroll_to(1500.0);
        editor->tick(0.6);
        editor->draw(renderer, *skin, false);
        Painter const painter(renderer, *skin, skin->theme, true);
        for (auto _ : state) {
            editor->paint_linking(painter);
            cairo_surface_flush(surface);
        }
    }
    cairo_surface_destroy(surface);
    state.counters["targets"] = double(editor->link_targets().size());
    state.counters["folded"] = double(editor->folded_targets(0, 0).size());
}
BENCHMARK(BM_PaintLinkingOverTheHeaviestRack)->Unit(benchmark::kMicrosecond);

} // namespace
