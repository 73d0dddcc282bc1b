// Writes png/piano.png into the build folder: the keyboard with a pressed key, the ideal-note strip,
// tinted pitch keys, a half-done bake over its range and the suggested-note dot, dark (top) and
// light (bottom). Pixel probes check each of them drew.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pages/keyboard/piano.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/pages/page_model.h"
#include "tests/support/forwarding_renderer.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

// Paints the on-screen keyboard into Cairo image surfaces and judges it by its pixels. The sheet
// test draws a dark and a light row on one surface, probes both and saves them as a PNG. The layer
// tests share a scene, a bake set-up and a table of changes: after a change the next frame must
// equal a fresh renderer's, or come within two levels of direct drawing. The last test checks
// where the bake fill stops. The keyboard has to be ticked before it is painted, because the dot
// and the shown bake progress ease over time.
constexpr double kWidth = 860.0;
constexpr double kHeight = 90.0;
// Leaves 10 units of background above and below the keyboard, so a row is 110 high and the two
// rows together take 220.
constexpr double kRow = kHeight + 20.0;

class SuggestingModel : public test::PageModel {
public:
    int suggested_note() const override { return 50; }
    double suggested_confidence() const override { return 1.0; }
};

// Lightness is read from the derived theme, not from the spec. The result points into the built-in
// table, so nobody frees it, and it is null when no built-in theme is light.
const ThemeSpec* light_spec() {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) return &builtin_themes()[i].spec;
    return nullptr;
}

struct Rgb {
    int r, g, b;
};

TEST(PianoSheet, EveryLayerDrawsDarkAndLight) {
    ThemeSpec const dark{};
    ThemeSpec const* light = light_spec();
    ASSERT_NE(light, nullptr);

    // At scale 1.0 one unit is one pixel, which lets the probes below use layout coordinates
    // directly as pixel positions.
    int const width = device_pixels(kWidth, 1.0);
    int const height = device_pixels(2 * kRow, 1.0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    // The flush finishes pending drawing before the memory is read behind Cairo's back. Rows start
    // at multiples of the stride, which may be larger than width * 4, and fractions of a pixel are
    // cut off. ARGB32 is a 32-bit word in native byte order, so shifts by 16, 8 and 0 give red,
    // green and blue on any machine.
    auto const at = [&](double x, double y) {
        cairo_surface_flush(surface);
        std::uint32_t const v = *reinterpret_cast<std::uint32_t const*>(data + static_cast<int>(y) * stride +
                                                                        static_cast<int>(x) * 4);
        return Rgb{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
    };
    int row = 0;
    for (ThemeSpec const* spec : {&dark, light}) {
        SuggestingModel model;
        LiveState& live = model.make_live();
        model.patch.ideal_note = 57;
        // Root 72 with three keys on either side covers 69 to 75. Slot 12 is the root, so these
        // keys are slots 9 to 15, the ones filled below.
        model.patch.bake = {72, 3, 3};
        live.keys_down[64] = 1;
        live.bake_busy = 1;
        for (int s = 9; s <= 15; ++s) live.bake_progress[s] = 0.5f;
        Piano piano(model);
        piano.rect = {0.0, row * kRow + 10.0, kWidth, kHeight};
        // Two seconds of ticks let the eased values settle before the picture is taken.
        for (int i = 0; i <= 40; ++i) piano.tick(i * 0.05);
        {
            CairoRenderer renderer(surface, 1.0);
            auto skin = flat_skin(*spec, 100, Size{});
            Painter const painter(renderer, *skin, true);
            // The clip confines the clear to this row; without it the light pass would wipe the
            // dark row already drawn.
            Rect const band{0, row * kRow, kWidth, kRow};
            renderer.push_clip(&band, 1);
            renderer.clear(skin->theme.background);
            renderer.pop_clip();
            piano.paint(painter);
        }
        Theme const theme = derive_theme(*spec);
        // Twelve units above the foot lies below the black keys, so the probes meet white keys
        // alone. Row 0 gives 10 + 90 - 12 = 88, row 1 gives 198.
        double const bottom = piano.rect.y + kHeight - 12.0;
        auto centre = [&](int key) { return piano.key_rect(key).x + piano.key_rect(key).w / 2.0; };
        // Key 62 is not pressed, not the ideal note and outside the bake block, which makes it the
        // reference for the other probes.
        Rgb const plain = at(centre(62), bottom);
        Rgb const pressed = at(centre(64), bottom);
        // Adding 0.5 before the cast rounds to the nearest level. The exact match means the
        // pressed key must cover this point completely with the primary colour.
        EXPECT_EQ(pressed.r, int(theme.primary.r * 255.0 + 0.5)) << row;
        EXPECT_EQ(pressed.g, int(theme.primary.g * 255.0 + 0.5)) << row;
        // Both probes sit at the same height, so shading common to white keys near the foot cannot
        // pass for the strip.
        Rgb const strip = at(centre(57), piano.rect.y + kHeight - 2.0);
        Rgb const plain_foot = at(centre(62), piano.rect.y + kHeight - 2.0);
        // Packing the channels into one number makes a difference in any of them count.
        EXPECT_NE(strip.r * 65536 + strip.g * 256 + strip.b,
                  plain_foot.r * 65536 + plain_foot.g * 256 + plain_foot.b)
            << "the ideal-note strip, row " << row;
        Rgb const tinted = at(centre(96), bottom);
        EXPECT_NE(tinted.r * 65536 + tinted.g * 256 + tinted.b, plain.r * 65536 + plain.g * 256 + plain.b)
            << "a pitch key, row " << row;
        // The root is half done, so the fill has to reach this point near the foot of the key.
        Rgb const baked = at(centre(72), bottom);
        EXPECT_GT(baked.g, baked.r) << "the bake fill is green, row " << row;
        Rgb const dot = at(piano.dot_x + 0.7 * piano.dot_size, piano.dot_y); // the core, not its highlight
        EXPECT_GT(dot.r, 200) << "the dot, row " << row;
        EXPECT_LT(dot.b, 150) << "the dot, row " << row;
        ++row;
    }
    std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "png";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (dir / "piano.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

class NoteModel : public test::PageModel {
public:
    int note = 64;
    int suggested_note() const override { return note; }
    double suggested_confidence() const override { return 1.0; }
};

// A keyboard in one state of everything its keys are drawn from.
struct KeyboardScene {
    NoteModel model;
    // Members are built in the order of declaration, so the model has to stay above the live
    // reference and the piano, which are made from it. A copied scene would still refer to the
    // first one's live state; pass scenes by reference.
    LiveState& live = model.make_live();
    Piano piano{model};
    ThemeSpec theme{};
    double now = 0.0;

    // The fraction 0.3 puts the keyboard's edge between pixels, where layers and direct drawing
    // can blend differently. It then ends at 860.3, within the 862 pixel wide surfaces.
    KeyboardScene() { piano.rect = {0.3, 0.0, kWidth, kHeight}; }
    void run(int frames) {
        // The clock is kept in the scene, so time goes on from one call to the next and never
        // jumps back.
        for (int i = 0; i < frames; ++i) piano.tick(now += 1.0 / 60.0);
    }
};

// One frame over a cleared surface of the scene's size; `direct` draws without any layer.
std::vector<std::uint32_t> frame(KeyboardScene& scene, CairoRenderer& renderer, cairo_surface_t* surface,
                                 bool direct) {
    auto skin = flat_skin(scene.theme, 100, Size{});
    renderer.clear(skin->theme.background);
    if (direct) {
        test::UncachedRenderer plain(renderer);
        scene.piano.paint(Painter(plain, *skin, true));
    } else {
        scene.piano.paint(Painter(renderer, *skin, true));
    }
    cairo_surface_flush(surface);
    auto const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    int const w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // Rows are packed without the stride's padding, so two frames can be compared element by
    // element.
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[std::size_t(y) * w], data + y * stride, std::size_t(w) * 4);
    return pixels;
}

// Compares all four bytes of a pixel, alpha included: 0xff102030 against 0xff102230 gives 2.
// Pixels beyond the shorter vector are ignored, so both frames should have the same size.
int largest_difference(std::vector<std::uint32_t> const& a, std::vector<std::uint32_t> const& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int(a[i] >> shift & 255) - int(b[i] >> shift & 255)));
    return most;
}

struct SceneChange {
    char const* name;
    std::function<void(KeyboardScene&)> change;
};

// The list is built once, on the first call. Its order matters where the changes pile up on one
// scene: the bake ends last, so the earlier entries act on a running bake. The theme entry needs a
// light built-in theme to exist.
std::vector<SceneChange> const& scene_changes() {
    static std::vector<SceneChange> const changes = {
        {"a held key", [](KeyboardScene& s) { s.live.keys_down[61] = 1; }},
        {"a played key", [](KeyboardScene& s) { s.piano.start(40); }},
        {"the suggested note", [](KeyboardScene& s) { s.model.note = 90; }},
        {"the ideal note", [](KeyboardScene& s) { s.model.patch.ideal_note = 45; }},
        {"a freeze key",
         [](KeyboardScene& s) {
             s.model.patch.freeze_keys[0] = {100, 1.0f};
         }},
        {"the bake block",
         [](KeyboardScene& s) {
             // Progress is stored by distance from the root, so slots 10 to 14 now show on keys 48
             // to 52.
             s.model.patch.bake = {50, 2, 2};
         }},
        {"bake progress",
         [](KeyboardScene& s) {
             // Slot 12 rises from 0.5 to 0.9, but the shown value follows in a tick, hence the
             // single frame.
             s.live.bake_progress[12] = 0.9f;
             s.run(1);
         }},
        {"a finished bake key",
         [](KeyboardScene& s) {
             s.live.bake_progress[13] = 1.0f;
             s.run(2);
         }},
        {"the theme", [](KeyboardScene& s) { s.theme = *light_spec(); }},
        {"the size", [](KeyboardScene& s) { s.piano.rect.w = kWidth - 37.0; }},
        {"the place", [](KeyboardScene& s) { s.piano.rect.x += 0.25; }},
        {"the bake ends",
         [](KeyboardScene& s) {
             // Two seconds of frames give the progress display time to fade out.
             s.live.bake_busy = 0;
             s.run(120);
         }},
    };
    return changes;
}

void start_bake(KeyboardScene& scene) {
    scene.model.patch.ideal_note = 57;
    scene.model.patch.bake = {72, 4, 4};
    scene.live.bake_busy = 1;
    // Slot 8 gets 0.1 and slot 16 gets 0.9, so no key is finished yet and a change can still
    // finish one.
    for (int s = 8; s <= 16; ++s) scene.live.bake_progress[s] = 0.1f * static_cast<float>(s - 7);
    scene.run(40);
}

// The keys are drawn through cached layers; the next frame after a change of anything they are
// drawn from must show that change exactly as a first frame would.
TEST(PianoSheet, EveryChangeShowsInTheNextFrame) {
    for (SceneChange const& c : scene_changes()) {
        KeyboardScene scene;
        start_bake(scene);
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth) + 2, int(kHeight));
        cairo_surface_t* fresh_surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth) + 2, int(kHeight));
        {
            CairoRenderer renderer(surface, 1.0);
            // This frame fills the renderer's layers, so the next one could wrongly reuse them.
            std::vector<std::uint32_t> const before = frame(scene, renderer, surface, false);
            c.change(scene);
            std::vector<std::uint32_t> const after = frame(scene, renderer, surface, false);
            CairoRenderer fresh(fresh_surface, 1.0);
            // Nothing ticks between these two frames, so they must agree to the bit. The check
            // after it catches a change that draws nothing new, for which this one would prove
            // nothing.
            EXPECT_TRUE(after == frame(scene, fresh, fresh_surface, false)) << c.name;
            EXPECT_FALSE(after == before) << c.name << " changes the picture";
        }
        cairo_surface_destroy(fresh_surface);
        cairo_surface_destroy(surface);
    }
}

// What the layers show is what drawing every step directly shows, up to the rounding of blending a
// layer's edge pixels (a level or two of 255), through a running bake and its sweep.
TEST(PianoSheet, CachedKeysDrawWhatDirectDrawingDraws) {
    KeyboardScene scene;
    start_bake(scene);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth) + 2, int(kHeight));
    cairo_surface_t* plain_surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth) + 2, int(kHeight));
    {
        CairoRenderer renderer(surface, 1.0);
        CairoRenderer plain(plain_surface, 1.0);
        for (SceneChange const& c : scene_changes()) {
            // Changes add up in one scene, so later entries are compared on top of the earlier
            // ones.
            c.change(scene);
            for (int step = 0; step < 3; ++step) {
                scene.run(7);
                // C++ leaves open which frame is drawn first; that does no harm, as neither ticks
                // the scene and each has its own surface.
                EXPECT_LE(largest_difference(frame(scene, renderer, surface, false),
                                             frame(scene, plain, plain_surface, true)),
                          2)
                    << c.name << ", frame " << step;
            }
        }
    }
    cairo_surface_destroy(plain_surface);
    cairo_surface_destroy(surface);
}

// The bake slots cover 12 keys either side of the root; a draft that claims more (a stale or
// foreign value in the live block) must draw only those and read nothing past them.
TEST(PianoSheet, ABakeRangeWiderThanTheSlotsDrawsOnlyTheSlots) {
    test::PageModel model;
    LiveState& live = model.make_live();
    // The draft claims keys 52 to 102, while the slots reach from 60 to 84.
    live.bake_draft = pack_bake_draft({72, 20, 30});
    live.bake_busy = 1;
    for (auto& p : live.bake_progress) p = 1.0f;
    Piano piano(model);
    piano.rect = {0.0, 0.0, kWidth, kHeight};
    for (int i = 0; i <= 20; ++i) piano.tick(i * 0.05);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
    {
        CairoRenderer renderer(surface, 1.0);
        auto skin = flat_skin(ThemeSpec{}, 100, Size{});
        Painter const painter(renderer, *skin, true);
        renderer.clear(skin->theme.background);
        piano.paint(painter);
    }
    cairo_surface_flush(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    // Green minus red, read below the black keys: above zero where the green fill shows.
    auto const green = [&](int key) {
        Rect const r = piano.key_rect(key);
        std::uint32_t const v = *reinterpret_cast<std::uint32_t const*>(data + int(kHeight - 12) * stride +
                                                                        int(r.x + r.w / 2) * 4);
        return int(v >> 8 & 255) - int(v >> 16 & 255);
    };
    EXPECT_GT(green(60), 0) << "root - 12 is a slot";
    EXPECT_GT(green(84), 0) << "root + 12 is a slot";
    EXPECT_LT(green(59), green(60)) << "root - 13 is not";
    // Key 85 is black and does not reach down to the probe's height, so 86 is the first white key
    // past the slots.
    EXPECT_LT(green(86), green(84)) << "root + 14 is not";
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace velmorant::ui
