// What a user waits for before the editor shows its baked look when no cached skin fits: the walk
// over an offscreen editor that collects the sprite sizes, and baking every sprite from them at
// 100 % and 150 %, fresh and (after a window resize) copying from the previous skin.
#include <benchmark/benchmark.h>

#include "editor/editor.h"
#include "render/collect_needs.h"
#include "render/skin.h"
#include "render/sprite_bakers.h"

#include <memory>

namespace {

using namespace velmorant::ui;

constexpr Size kWindow{1200, 800};

SpriteNeeds window_needs() {
    Editor editor{EditorContext{}, nullptr};
    editor.set_size(kWindow);
    SpriteNeeds needs;
    collect_needs(editor, needs);
    return needs;
}

std::shared_ptr<Skin> bake(const SpriteNeeds& needs, int scale, const Skin* previous) {
    std::shared_ptr<Skin> skin = flat_skin(builtin_themes()[0].spec, scale, kWindow);
    SpriteBaker baker{&skin->theme, scale / 100.0, skin.get(), previous};
    bake_sprites(baker, needs);
    return skin;
}

void BM_CollectNeeds(benchmark::State& state) {
    Editor editor{EditorContext{}, nullptr};
    editor.set_size(kWindow);
    for (auto _ : state) {
        SpriteNeeds needs;
        collect_needs(editor, needs);
        benchmark::DoNotOptimize(needs.buttons.size());
    }
}
BENCHMARK(BM_CollectNeeds)->Unit(benchmark::kMillisecond);

void BM_BakeSprites(benchmark::State& state) {
    const SpriteNeeds needs = window_needs();
    const int scale = static_cast<int>(state.range(0));
    std::size_t sprites = 0;
    for (auto _ : state) sprites = bake(needs, scale, nullptr)->sprites.size();
    state.counters["sprites"] = static_cast<double>(sprites);
}
BENCHMARK(BM_BakeSprites)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_BakeSpritesReusingThePreviousSkin(benchmark::State& state) {
    const SpriteNeeds needs = window_needs();
    const int scale = static_cast<int>(state.range(0));
    const std::shared_ptr<Skin> previous = bake(needs, scale, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(bake(needs, scale, previous.get())->sprites.size());
}
BENCHMARK(BM_BakeSpritesReusingThePreviousSkin)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

} // namespace
