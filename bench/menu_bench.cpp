// One frame of a popup menu over a page: the page's static picture copied back, then the menu. While
// it opens the frosted glass behind it is blurred again every frame (the panel's width and top
// change); once open and still the renderer reuses the blur it keyed on the panel. At the default
// window size and at the largest one at 150 %. The budget is the 16.7 ms frame.
#include <benchmark/benchmark.h>

#include "render/cairo_renderer.h"
#include "render/image.h"
#include "render/skin.h"
#include "render/theme.h"
#include "widgets/painter.h"
#include "widgets/popup_menu.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

std::vector<MenuItem> preset_rows() {
    std::vector<MenuItem> items(9);
    const char* labels[] = {"Init preset",  "Save",       "Save as new",   "Rename",       "Copy to B",
                            "Paste from B", "Show files", "Delete preset", "Random preset"};
    for (std::size_t i = 0; i < items.size(); ++i) items[i].label = labels[i];
    items[1].current = true;
    items[4].separator = true;
    items[7].separator = true;
    items[7].destructive = true;
    return items;
}

// A window surface with a busy page on it, and that page as the static picture the editor copies
// back at the start of every frame.
struct Window {
    Size size;
    double scale;
    cairo_surface_t* surface;
    Image page;
    std::shared_ptr<Skin> skin;

    Window(int w, int h, int scale_percent)
        : size{w, h}, scale(scale_percent / 100.0),
          surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, device_pixels(w, scale),
                                             device_pixels(h, scale))),
          skin(flat_skin(ThemeSpec{}, scale_percent, size)) {
        {
            CairoRenderer r(surface, scale);
            const Painter p(r, *skin);
            r.fill({0, 0, double(w), double(h)}, 0, skin->theme.background);
            for (int i = 0; i < 12; ++i) {
                const Rect card{20.0 + (i % 4) * (w - 40) / 4.0, 20.0 + (i / 4) * (h - 40) / 3.0,
                                (w - 40) / 4.0 - 20, (h - 40) / 3.0 - 20};
                p.card(card);
                for (int k = 0; k < 6; ++k)
                    r.arc(card.x + 40 + k * 40, card.y + 60, 16, 2.4, 7.0, skin->theme.primary, 3.8);
            }
        }
        cairo_surface_flush(surface);
        page.width = cairo_image_surface_get_width(surface);
        page.height = cairo_image_surface_get_height(surface);
        page.pixels.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height));
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < page.height; ++y)
            std::memcpy(&page.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width)],
                        cairo_image_surface_get_data(surface) + y * stride,
                        static_cast<std::size_t>(page.width) * 4);
    }
    ~Window() { cairo_surface_destroy(surface); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

void report(benchmark::State& state, const Window& window) {
    state.SetLabel(std::to_string(window.size.width) + "x" + std::to_string(window.size.height) + " at " +
                   std::to_string(static_cast<int>(window.scale * 100)) + " %");
}

// Every frame advances the open animation by 1/60 s and starts it again once it has run, so each
// frame frosts a panel of a new size.
void BM_MenuOpeningFrame(benchmark::State& state) {
    Window window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
    CairoRenderer renderer(window.surface, window.scale);
    const Painter painter(renderer, *window.skin);
    auto menu =
        std::make_unique<PopupMenu>(preset_rows(), "PRESET", window.size.width / 2.0, 120, window.size, 0);
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60.0;
        menu->tick(now);
        if (menu->open >= 1.0) {
            menu->open = 0.0;
            menu->tick(now);
        }
        renderer.backdrop(window.page);
        menu->paint(painter);
    }
    report(state, window);
}

// An open menu that does not move: the frost is drawn from the cached blur.
void BM_MenuStillFrame(benchmark::State& state) {
    Window window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
    CairoRenderer renderer(window.surface, window.scale);
    const Painter painter(renderer, *window.skin);
    PopupMenu menu(preset_rows(), "PRESET", window.size.width / 2.0, 120, window.size, 0);
    for (int i = 1; i <= 20; ++i) menu.tick(i * 0.05);
    for (auto _ : state) {
        renderer.backdrop(window.page);
        menu.paint(painter);
    }
    report(state, window);
}

// The page copy alone, which both frames above include: what remains is the menu's own cost.
void BM_PageCopyOnly(benchmark::State& state) {
    Window window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
    CairoRenderer renderer(window.surface, window.scale);
    for (auto _ : state) renderer.backdrop(window.page);
    report(state, window);
}

BENCHMARK(BM_MenuOpeningFrame)
    ->Args({1200, 800, 100})
    ->Args({2000, 1300, 150})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuStillFrame)->Args({1200, 800, 100})->Args({2000, 1300, 150})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCopyOnly)->Args({1200, 800, 100})->Args({2000, 1300, 150})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmorant::ui
