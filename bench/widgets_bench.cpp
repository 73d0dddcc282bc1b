// Cost of the static-hash scene walk that decides every frame whether the editor redraws: a page of
// 1,000 components, some inside a scrolled view whose content lies partly outside it. The budget is
// 1 % of the 16.7 ms frame; the walk must not allocate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/support/alloc_guard.h"
#include "widgets/component.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {
namespace {

// Feeds what a typical control feeds: a caption, a state byte, a displayed value, a hover amount.
struct Control : Component {
    explicit Control(std::string caption) : label(std::move(caption)) {}
    void hash(Hash& h) const override {
        h.text(label);
        h.flag(hovered);
        h.at(value, kDrawnResolution);
        h.at(hover_amount, kHoverResolution);
    }
    std::string label;
    double value = 0.37;
    double hover_amount = 0.5;
};

struct Scroller : Component {
    bool clips_children() const override { return true; }
};

constexpr int kCards = 20;
constexpr int kControlsPerCard = 49; // with the cards, the scroll view and the root: 1,002 components

// A 1200 × 800 page: ten cards on the page, ten in a scroll view of which half are scrolled away.
void make_page(Component& root) {
    root.rect = {0, 0, 1200, 800};
    Scroller& scroll = root.add<Scroller>();
    scroll.rect = {600, 0, 600, 800};
    for (int card = 0; card < kCards; ++card) {
        const bool scrolled = card >= kCards / 2;
        Component& parent = scrolled ? static_cast<Component&>(scroll) : root;
        Component& c = parent.add<Component>();
        const int slot = scrolled ? card - kCards / 2 : card;
        c.rect = {scrolled ? 600.0 : 60.0 * slot, scrolled ? 160.0 * slot : 0.0, 60, 160};
        for (int k = 0; k < kControlsPerCard; ++k) {
            Control& control = c.add<Control>("CTRL " + std::to_string(k));
            control.rect = {c.rect.x + 2, c.rect.y + 3.0 * k, 56, 3};
        }
    }
}

int count(const Component& c) {
    int n = 1;
    for (const auto& child : c.children) n += count(*child);
    return n;
}

void BM_StaticHashSceneWalk(benchmark::State& state) {
    Component root;
    make_page(root);
    const Rect window{0, 0, 1200, 800};
    std::uint64_t sink = 0;
    long allocations = 0;
    {
        const test::AllocGuard guard;
        Hash h;
        scene_hash(root, h, &window);
        allocations = guard.count();
        sink = h.value;
    }
    for (auto _ : state) {
        Hash h;
        scene_hash(root, h, &window);
        sink ^= h.value;
        benchmark::DoNotOptimize(sink);
    }
    state.counters["components"] = count(root);
    state.counters["allocs_per_walk"] = static_cast<double>(allocations);
    // Share of the 16.7 ms frame, in per cent: the target is below 1.
    state.counters["frame_pct"] = benchmark::Counter(
        16.7e-3 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StaticHashSceneWalk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmorant::ui
