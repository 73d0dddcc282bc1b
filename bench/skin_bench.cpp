// What a user waits for before the editor shows its baked look: a cold bake (no cache file, no
// previous skin), a re-bake after a window resize that copies the previous skin's sprites, the
// skin key every cached request computes, and loading and saving the largest cache file, which
// should cost a small fraction of the bake it saves.
#include <benchmark/benchmark.h>

#include "render/skin_bake.h"
#include "render/skin_cache.h"
#include "render/skin_key.h"
#include "render/theme.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace velmorant::ui;

const ThemeSpec& spec() {
    return builtin_themes()[0].spec;
}

void BM_ColdBake(benchmark::State& state) {
    const Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    const int scale = static_cast<int>(state.range(2));
    for (auto _ : state) benchmark::DoNotOptimize(bake_skin(spec(), scale, size, nullptr));
}
BENCHMARK(BM_ColdBake)->Args({1200, 800, 100})->Args({2000, 1300, 150})->Unit(benchmark::kMillisecond);

void BM_RebakeAfterResize(benchmark::State& state) {
    const std::shared_ptr<Skin> previous = bake_skin(spec(), 100, Size{1200, 800}, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(bake_skin(spec(), 100, Size{1300, 860}, previous.get()));
}
BENCHMARK(BM_RebakeAfterResize)->Unit(benchmark::kMillisecond);

void BM_SkinKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(skin_key(spec(), 100, Size{1200, 800}));
}
BENCHMARK(BM_SkinKey)->Unit(benchmark::kMillisecond);

struct LargestFile {
    std::shared_ptr<Skin> skin = bake_skin(spec(), 150, Size{2000, 1300}, nullptr);
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmorant-skin-bench-" + std::to_string(::getpid()));
    std::filesystem::path file = skin_cache_file(folder, 42);
    LargestFile() { save_skin_cache(file, 42, *skin); }
    ~LargestFile() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

LargestFile& largest() {
    static LargestFile file;
    return file;
}

void BM_SaveLargestCacheFile(benchmark::State& state) {
    LargestFile& f = largest();
    for (auto _ : state) benchmark::DoNotOptimize(save_skin_cache(f.file, 42, *f.skin));
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.file)) / 1e6;
}
BENCHMARK(BM_SaveLargestCacheFile)->Unit(benchmark::kMillisecond);

void BM_LoadLargestCacheFile(benchmark::State& state) {
    LargestFile& f = largest();
    for (auto _ : state) {
        std::map<std::string, Image, std::less<>> sprites;
        benchmark::DoNotOptimize(load_skin_cache(f.file, 42, &sprites));
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.file)) / 1e6;
}
BENCHMARK(BM_LoadLargestCacheFile)->Unit(benchmark::kMillisecond);

} // namespace
