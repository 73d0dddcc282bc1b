// The link inspector's per-frame work: `refresh` scans the whole route table, `result_at` folds
// every lane into the combined result, and a whole frame ticks, hashes and paints each of three
// stacked inspectors (a parameter, the 64-route macro and another parameter) with every source
// running. Budget: 1 ms per frame for the three together.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/make_module.h"
#include "model/targets.h"
#include "pages/linking/link_inspector.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/page_model.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// A full table of 547 routes over EQ band gains and oscillator parameters; macro 6 owns 64 of them.
void fill_routes(test::PageModel& model) {
    Patch& patch = model.patch;
    patch.rack.modules[0] = make_module(ModuleType::Eq, 3, 0);
    patch.rack.count = 1;
    for (int n = 0; n < kOscillatorSlots; ++n) patch.oscillators[n].kind = OscKind::Sub;
    patch.mod_order.count = -1;
    patch.mod_is_macro[6] = 1;
    for (int s = 0; s < kModulators; ++s) patch.envelopes[s].on = 1;
    for (int i = 0; i < kMaxRoutes; ++i) {
        int const source = i < 64 ? 6 : i % 11;
        int const target = i % 3 == 0 ? module_target(3, 3 * (i % 7)) : osc_target(i % 8, 1 + i % 5);
        patch.routes.items[i] = RouteData{source, target, 0.25f + 0.001f * float(i), i % 2, 0.0f, 0.1f};
    }
    patch.routes.count = kMaxRoutes;
}

struct Stack {
    test::PageModel model;
    std::vector<std::unique_ptr<LinkInspector>> inspectors;
    float values[kModulators] = {};

    Stack() {
        fill_routes(model);
        inspectors.push_back(std::make_unique<LinkInspector>(
            model, "EQ", std::vector<int>{module_target(3, 0)}, -1, 100, 300, model.size, 0.0));
        inspectors.push_back(
            std::make_unique<LinkInspector>(model, "", std::vector<int>{}, 6, 500, 300, model.size, 0.0));
        inspectors.push_back(std::make_unique<LinkInspector>(
            model, "OCT", std::vector<int>{osc_target(1, OscParam::Octave)}, -1, 800, 300, model.size, 0.0));
        for (int s = 0; s < kModulators; ++s) values[s] = 0.1f * float(s % 10);
    }
};

void BM_InspectorRefresh(benchmark::State& state) {
    Stack stack;
    for (auto _ : state)
        for (auto& inspector : stack.inspectors) {
            inspector->refresh();
            benchmark::DoNotOptimize(inspector->visible.data());
        }
}
BENCHMARK(BM_InspectorRefresh);

void BM_InspectorResult(benchmark::State& state) {
    Stack stack;
    for (auto _ : state)
        for (auto& inspector : stack.inspectors) {
            LinkInspector::Result result = inspector->result_at(stack.values, true);
            benchmark::DoNotOptimize(result.result);
        }
}
BENCHMARK(BM_InspectorResult);

void BM_InspectorFrame(benchmark::State& state) {
    Stack stack;
    LiveState& live = stack.model.make_live();
    live.key_held.store(1);
    Size const window = stack.model.size;
    std::shared_ptr<Skin> skin = flat_skin(ThemeSpec{}, 100, window);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(window.width), int(window.height));
    double now = 0.0;
    {
        CairoRenderer renderer(surface, 1.0);
        Painter const painter(renderer, *skin, skin->theme, true);
        std::uint64_t signature = 0;
        for (auto _ : state) {
            now += 1.0 / 60.0;
            for (int s = 0; s < kModulators; ++s)
                live.modulator_values[std::size_t(s)].store(float(0.5 + 0.4 * std::sin(now * (1.0 + s))));
            for (auto& inspector : stack.inspectors) {
                inspector->tick(now);
                Hash h;
                inspector->live_hash(h);
                signature ^= h.value;
                if (state.range(0)) inspector->paint(painter);
            }
            cairo_surface_flush(surface);
            benchmark::DoNotOptimize(signature);
        }
    }
    cairo_surface_destroy(surface);
    state.counters["lanes"] = double(stack.inspectors[1]->lanes.size());
}
// paint:0 leaves the drawing out, to tell the model's share from the renderer's.
BENCHMARK(BM_InspectorFrame)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
