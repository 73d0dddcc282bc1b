// The link inspector's per-frame model work: `refresh` scans the whole route table, `result_at`
// folds every lane into the combined result. Three inspectors are stacked, as the editor refreshes
// each of them every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/make_module.h"
#include "model/targets.h"
#include "pages/linking/link_inspector.h"
#include "tests/pages/page_model.h"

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

} // namespace
