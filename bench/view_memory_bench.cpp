// The memory an editor keeps after resizing: a skin and a back buffer are made for each of five
// window sizes at two scales in turn, each replacing the last as a view does, then the first size
// again. Reports the resident set at the first size and at the end (/proc/self/statm), in MB.
#include <benchmark/benchmark.h>

#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/skin_bake.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

using namespace velmorant::ui;

double resident_mb() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Shown {
    std::shared_ptr<Skin> skin;
    cairo_surface_t* buffer = nullptr;
    ~Shown() {
        if (buffer) cairo_surface_destroy(buffer);
    }
    void show(int width, int height, int scale) {
        std::shared_ptr<Skin> next = bake_skin(ThemeSpec{}, scale, Size{width, height}, skin.get());
        cairo_surface_t* back =
            create_pixel_surface(CAIRO_FORMAT_RGB24, width * scale / 100, height * scale / 100);
        if (buffer) cairo_surface_destroy(buffer);
        buffer = back;
        skin = std::move(next);
    }
};

void BM_ResizeThroughSizesAndScales(benchmark::State& state) {
    const Size sizes[] = {{1200, 800}, {1400, 900}, {1600, 1000}, {1800, 1100}, {2000, 1200}};
    const int scales[] = {100, 200};
    for (auto _ : state) {
        Shown shown;
        shown.show(1200, 800, 100);
        const double first = resident_mb();
        for (int scale : scales)
            for (const Size& size : sizes) shown.show(size.width, size.height, scale);
        shown.show(1200, 800, 100);
        const double last = resident_mb();
        state.counters["rss_first_mb"] = first;
        state.counters["rss_end_mb"] = last;
        state.counters["rss_growth_mb"] = last - first;
    }
}
BENCHMARK(BM_ResizeThroughSizesAndScales)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
