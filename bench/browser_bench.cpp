// What the browser model costs the editor over a library of 2,000 presets in 100 folders: a rescan
// (opening the browser, showing a folder), one local previous/next step (two scans and a load), a
// keystroke's search over the whole tree with the note cache warm (the goal is at most 4 ms, since
// a page rebuild follows) and cold, and the idle per-frame tick, which must not allocate. Then the
// main area over the same search: building it (every matching file becomes a card) and painting
// its grid on cairo at 1200 × 800, both against the 16.7 ms frame. Last the whole page as the editor
// rebuilds it, with the tree of 100 folders expanded in the sidebar, warm and cold, and one
// keystroke in the search box up to the rebuilt page, again against the frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "browser/model/browser_model.h"
#include "browser/ui/preset_browser.h"
#include "io/fxp.h"
#include "io/stable_name.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "samples/preview_player.h"
#include "tests/community/fake_transport.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/temp_home.h"
#include "tests/widgets/test_editor_model.h"
#include "user/user_paths.h"
#include "widgets/painter.h"
#include "widgets/scroll_view.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {
namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 20;

class QuietHost : public BrowserHost {
public:
    Patch const& browser_patch() const override { return patch; }
    int browser_base() const override { return 0; }
    std::filesystem::path browser_file() const override { return file; }
    void browser_load_file(std::filesystem::path const& f) override { file = f; }
    void browser_load_patch(Patch const&, int) override {}
    bool browser_save(bool) override { return true; }
    float browser_host_bpm() const override { return 0.0f; }
    void browser_set_bpm(int) override {}
    void browser_confirm(std::string const&, std::string const&, std::function<void()>) override {}
    void browser_close() override {}
    void browser_open_url(std::string const&) override {}
    void browser_copy(std::string const&) override {}
    PreviewPlayer* browser_preview() override { return &player; }

    Patch patch;
    std::filesystem::path file;
    PreviewPlayer player;
};

// One temporary home with the library written once for every benchmark of the binary.
struct Library {
    Library() {
        unsetenv("VELMORANT_COMMUNITY_URL");
        Patch patch;
        patch.author = fxp::detail::stable_name("Bench");
        patch.ideal_note = 48;
        std::vector<std::uint8_t> const bytes = fxp::encode(patch, 0);
        std::filesystem::path const root = presets_dir() / "Factory Presets";
        for (int f = 0; f < kFolders; ++f) {
            std::filesystem::path const folder = root / ("Folder " + std::to_string(f));
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(folder / ("Preset " + std::to_string(i) + ".vlmrt"), std::ios::binary)
                    .write(reinterpret_cast<char const*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
        }
    }
    test::TempHome home;
};

Library& library() {
    static Library instance;
    return instance;
}

std::unique_ptr<BrowserModel> make_model(QuietHost& host) {
    library();
    auto model =
        std::make_unique<BrowserModel>(host, std::make_shared<test::FakeTransport>(),
                                       "https://velmorant.invalid/apps/velmorant/community", config_dir());
    model->open();
    return model;
}

void BM_Rescan(benchmark::State& state) {
    QuietHost host;
    auto const model = make_model(host);
    for (auto _ : state) model->rescan();
    state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

void BM_LocalStepPreset(benchmark::State& state) {
    QuietHost host;
    auto const model = make_model(host);
    for (auto _ : state) model->step_preset(1);
}
BENCHMARK(BM_LocalStepPreset)->Unit(benchmark::kMillisecond);

// Every name holds an "e", so one typed letter lists all 2,000 files.
void search_keystroke(benchmark::State& state, bool warm) {
    QuietHost host;
    auto const model = make_model(host);
    model->search.insert("e");
    std::size_t listed = model->local_files().size();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            model->seen.clear();
            state.ResumeTiming();
        }
        listed = model->local_files().size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
}

void BM_SearchKeystrokeWarm(benchmark::State& state) {
    search_keystroke(state, true);
}
BENCHMARK(BM_SearchKeystrokeWarm)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeCold(benchmark::State& state) {
    search_keystroke(state, false);
}
BENCHMARK(BM_SearchKeystrokeCold)->Unit(benchmark::kMillisecond);

// A guest session with its access token granted and nothing shown, played or closing.
void BM_IdleTick(benchmark::State& state) {
    QuietHost host;
    library();
    auto transport = std::make_shared<test::FakeTransport>();
    BrowserModel model(host, transport, "https://velmorant.invalid/apps/velmorant/community", config_dir());
    model.open();
    model.tick(0.0);
    auto answer = [&](char const* route, std::string const& body) {
        for (std::size_t i : transport->open(route)) transport->answer(i, 200, body);
        model.tick(0.0);
    };
    answer("guest.start", "{\"token\":\"" + std::string(64, 'a') + "\"}");
    answer("session.refresh", "{\"accessToken\":\"" + std::string(64, 'b') + "\",\"expiresIn\":900}");
    if (model.community.access_token.empty()) state.SkipWithError("no access token");

    double now = 1.0;
    long allocations = 0;
    {
        test::AllocGuard const guard;
        for (int i = 0; i < 1000; ++i) model.tick(now += 1.0 / 60.0);
        allocations = guard.count();
    }
    if (allocations != 0) state.SkipWithError("the idle tick allocated");
    for (auto _ : state) model.tick(now += 1e-6);
    state.counters["allocs_per_1000_ticks"] = static_cast<double>(allocations);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kNanosecond);

// "All Installed" with a search that lists every file, the note cache warm: the main area is
// built again from scratch (the cards of the previous build destroyed first), as on a page rebuild.
void BM_BuildMainSearch(benchmark::State& state) {
    QuietHost host;
    auto const model = make_model(host);
    model->search.insert("e");
    model->local_files();
    test::TestEditorModel editor;
    PresetBrowser page(editor, *model, Size{1200, 800});
    std::size_t const before_main = page.children.size() - 3; // title, count and grid come last
    std::size_t cards = 0;
    for (auto _ : state) {
        page.children.resize(before_main);
        page.build_main(page.main);
        cards = page.find("browser.grid")->children.size();
    }
    state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_BuildMainSearch)->Unit(benchmark::kMillisecond);

// Paints as the editor's frame does: children of a clipping component outside its Rect are
// skipped, the rest clipped to it.
void paint_visible(Component& c, Painter const& painter, Rect const* clip) {
    if (!c.visible || (clip != nullptr && !rects_overlap(c.rect, *clip))) return;
    c.paint(painter);
    Rect const* inner = c.clips_children() ? &c.rect : clip;
    if (c.clips_children()) painter.renderer.push_clip(&c.rect, 1);
    for (auto& child : c.children) paint_visible(*child, painter, inner);
    if (c.clips_children()) painter.renderer.pop_clip();
}

// Argument 0 repaints the grid as it stands; 1 scrolls it 40 units a frame, down and back over 800.
void BM_PaintGridSearch(benchmark::State& state) {
    QuietHost host;
    auto const model = make_model(host);
    model->search.insert("e");
    model->motion = false;
    test::TestEditorModel editor;
    PresetBrowser page(editor, *model, Size{1200, 800});
    int serial = 0;
    number_layers(page, serial); // as the editor numbers an opened browser
    auto& grid = dynamic_cast<ScrollView&>(*page.find("browser.grid"));
    bool const scrolling = state.range(0) != 0;
    auto const skin = flat_skin(ThemeSpec{}, 100, Size{});
    cairo_surface_t* const surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
    {
        CairoRenderer renderer(surface, 1.0);
        Painter const painter(renderer, *skin);
        int step = 0;
        for (auto _ : state) {
            if (scrolling) {
                int const at = step++ % 40;
                grid.scroll_to(40.0 * (at < 20 ? at : 40 - at));
            }
            renderer.clear(skin->theme.background);
            paint_visible(grid, painter, nullptr);
            cairo_surface_flush(surface);
        }
    }
    cairo_surface_destroy(surface);
    state.counters["cards"] = static_cast<double>(grid.children.size());
}
BENCHMARK(BM_PaintGridSearch)->ArgName("scrolling")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole page over "Factory Presets" expanded (its 100 folders in the sidebar's tree), as the
// editor builds it after every model change; cold drops the note cache first, as after a rescan of
// files that all changed.
void rebuild_page(benchmark::State& state, bool warm) {
    QuietHost host;
    auto const model = make_model(host);
    model->toggle_folder(presets_dir() / "Factory Presets");
    model->search.insert("e");
    test::TestEditorModel editor;
    std::size_t rows = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            model->seen.clear();
            state.ResumeTiming();
        }
        PresetBrowser page(editor, *model, Size{1200, 800});
        rows = page.find("scroll.browser.tree")->children.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["tree_rows"] = static_cast<double>(rows);
}

void BM_RebuildPageWarm(benchmark::State& state) {
    rebuild_page(state, true);
}
BENCHMARK(BM_RebuildPageWarm)->Unit(benchmark::kMillisecond);

void BM_RebuildPageCold(benchmark::State& state) {
    rebuild_page(state, false);
}
BENCHMARK(BM_RebuildPageCold)->Unit(benchmark::kMillisecond);

// One typed letter in the focused search box, then the page the editor builds for it; the letter
// is taken back outside the timing so every round types into the same text.
void BM_SearchKeystrokeToPage(benchmark::State& state) {
    QuietHost host;
    auto const model = make_model(host);
    model->toggle_folder(presets_dir() / "Factory Presets");
    model->focus_on("search");
    model->local_files();
    test::TestEditorModel editor;
    KeyEvent letter;
    letter.code = KeyKind::character;
    letter.character = 'e';
    KeyEvent back;
    back.code = KeyKind::backspace;
    std::size_t cards = 0;
    for (auto _ : state) {
        model->key(letter);
        PresetBrowser page(editor, *model, Size{1200, 800});
        cards = page.find("browser.grid")->children.size();
        benchmark::DoNotOptimize(cards);
        state.PauseTiming();
        model->key(back);
        state.ResumeTiming();
    }
    state.counters["cards"] = static_cast<double>(cards);
}
BENCHMARK(BM_SearchKeystrokeToPage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmorant::ui
