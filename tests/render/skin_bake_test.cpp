// Baking a whole skin: the sizes of the backgrounds, the noise step, the logo only in the modern
// layout, no empty sprite stored, and a resize that reuses the previous skin's sprites. Each
// background is written as a PNG into the build folder, to be looked at; checks are pixel probes.
#include "render/skin_bake.h"

#include "render/assets.h"
#include "render/theme.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmorant::ui {
namespace {

void write_png(const Image& image, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(VELMORANT_BUILD_DIR) / "skin_bake";
    std::filesystem::create_directories(folder);
    // cairo takes a non-const pointer, hence the copy. The surface uses the copy's pixels directly
    // without owning them, so the copy has to outlive it. Rows are packed, which makes the stride
    // width * 4.
    Image copy = image;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.pixels.data()),
                                            CAIRO_FORMAT_ARGB32, copy.width, copy.height, copy.width * 4);
    std::string file = name;
    // A slash in a sprite name would be read as a subfolder that was not created, so
    // "125-static/signal" becomes "125-static-signal".
    for (char& c : file)
        if (c == '/') c = '-';
    cairo_surface_write_to_png(surface, (folder / (file + ".png")).c_str());
    cairo_surface_destroy(surface);
}

// Baked on the first call and kept in a static pointer, so later calls reuse the same skin and the
// returned reference stays valid after the function ends.
const Skin& skin_at_125() {
    static const std::shared_ptr<Skin> skin =
        bake_skin(builtin_themes()[0].spec, 125, Size{1200, 800}, nullptr);
    return *skin;
}

TEST(SkinBake, BackgroundsCoverTheWindowInDevicePixels) {
    const Skin& skin = skin_at_125();
    // The skin keeps the logical window size, while its images are in device pixels: 1200 * 1.25 =
    // 1500 and 800 * 1.25 = 1000.
    EXPECT_EQ(skin.size.width, 1200);
    EXPECT_EQ(skin.scale, 125);
    for (const char* name : {"static/signal", "classic/osc", "classic/signal"}) {
        // ASSERT stops here if the sprite is absent, because the next line dereferences the result
        // of find.
        ASSERT_TRUE(skin.sprites.count(name)) << name;
        const Image& image = skin.sprites.find(name)->second;
        EXPECT_EQ(image.width, 1500) << name;
        EXPECT_EQ(image.height, 1000) << name;
        write_png(image, std::string("125-") + name);
    }
    ASSERT_TRUE(skin.sprites.count("panel/drawer"));
    write_png(skin.sprites.find("panel/drawer")->second, "125-panel/drawer");
    EXPECT_FALSE(skin.sprites.count("static/osc"));
    for (const auto& [name, image] : skin.sprites) EXPECT_FALSE(image.empty()) << name;
}

TEST(SkinBake, DitherMovesColourBytesByAtMostTwoAndKeepsAlpha) {
    Image image;
    image.width = 64;
    image.height = 64;
    // Red and green of 1 lie closer to 0 than the largest step of 2, so they test the clamp: the
    // -2 at pixel 0 must give 0, not wrap to 0xFF. Blue at 0x80 has room both ways and shows the
    // step itself, 0x80 - 2 = 0x7E.
    image.pixels.assign(64 * 64, 0x80010180u); // alpha 0x80, red 1, green 1, blue 0x80
    image.pixels[1] = 0xFFFFFFFFu;
    dither(image);
    EXPECT_EQ(image.pixels[0], 0x80000000u | 0x7Eu) << "row 0, column 0 hashes to -2, clamped at 0";
    // The range check alone would also accept noise that merely darkens, so at least one pixel has
    // to go up.
    bool saw_up = false;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        EXPECT_EQ(p >> 24, i == 1 ? 0xFFu : 0x80u);
        if (i == 1) continue;
        const int blue = static_cast<int>(p & 0xFF);
        EXPECT_GE(blue, 0x7E);
        EXPECT_LE(blue, 0x82);
        saw_up = saw_up || blue > 0x80;
    }
    EXPECT_TRUE(saw_up);
    EXPECT_LE(image.pixels[1] & 0xFF, 0xFFu);
}

TEST(SkinBake, FrostFollowsTheCardsCoverage) {
    for (const double s : {1.0, 1.25, 1.5}) {
        Image page;
        page.width = 200;
        page.height = 150;
        page.pixels.assign(200 * 150, 0xFF204060u);
        Image frosted = page;
        // The multiplier is odd and the index stays below 2^24, so no two pixels share a value,
        // and reading the frosted image at a wrong offset shows up.
        for (std::size_t i = 0; i < frosted.pixels.size(); ++i)
            frosted.pixels[i] = 0xFF000000u | (i * 7919u & 0xFFFFFFu);
        // The fractional position puts edges between pixels, which gives partial coverage along
        // them. Even at scale 1.5 the card ends near (150.5, 116.4), inside the 200 x 150 page.
        const Rect card{10.3, 7.6, 90.0, 70.0};
        Image got = page;
        frost_card(got, frosted, card, s);
        for (int row = 0; row < page.height; ++row)
            for (int col = 0; col < page.width; ++col) {
                const std::size_t at = static_cast<std::size_t>(row) * page.width + col;
                const double c =
                    round_rect_coverage(col, row, card.x * s, card.y * s, card.w * s, card.h * s, 16.0 * s);
                std::uint32_t want = page.pixels[at];
                if (c > 0.0) {
                    // Coverage becomes a weight from 0 to 256. At 256 the frosted byte comes
                    // through unchanged, and at 0 the page byte does. For c = 0.5, page 64 and
                    // frosted 200: (128 * 200 + 128 * 64 + 128) >> 8 = 132.
                    const std::uint32_t n = static_cast<std::uint32_t>(c * 256.0);
                    want = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const std::uint32_t d = (page.pixels[at] >> shift) & 0xFF;
                        const std::uint32_t f = (frosted.pixels[at] >> shift) & 0xFF;
                        want |= (((n * f + (256 - n) * d + 128) >> 8) & 0xFF) << shift;
                    }
                }
                ASSERT_EQ(got.pixels[at], want) << "scale " << s << " at " << col << "," << row;
            }
    }
}

TEST(SkinBake, LogoOnlyInTheModernBackground) {
    int w = 0;
    int h = 0;
    ASSERT_TRUE(png_size("logo", &w, &h));
    // At scale 100 logical units equal device pixels, so the logo's position can be used directly
    // as a pixel offset.
    const std::shared_ptr<Skin> skin = bake_skin(builtin_themes()[0].spec, 100, Size{1200, 800}, nullptr);
    // The logo's footprint (104 x 52 at (14, 4)) against the same place of the classic signal page,
    // whose backdrop is the same picture: only the modern one carries the artwork.
    const Image& modern = skin->sprites.find("static/signal")->second;
    const Image& classic = skin->sprites.find("classic/signal")->second;
    const Image logo = render_png("logo", 104, 52, 1.0);
    int opaque = 0;
    int matched = 0;
    int in_classic = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            const std::uint32_t l = logo.pixels[static_cast<std::size_t>(y) * logo.width + x];
            // Translucent logo pixels are mixed with the backdrop, so only fully opaque ones can
            // be compared with the artwork directly.
            if ((l >> 24) != 0xFF) continue;
            ++opaque;
            const std::size_t at = static_cast<std::size_t>(4 + y) * modern.width + 14 + x;
            // The tolerance of 2 per colour byte equals the largest step that dithering may add.
            auto close = [&](std::uint32_t p) {
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                 static_cast<int>((l >> shift) & 0xFF)) > 2)
                        return false;
                return true;
            };
            if (close(modern.pixels[at])) ++matched;
            if (close(classic.pixels[at])) ++in_classic;
        }
    // Too few opaque pixels would make the two shares below meaningless. With 1000 of them, more
    // than 900 must match in the modern page and fewer than 500 in the classic one, where a match
    // is mere coincidence with the backdrop.
    ASSERT_GT(opaque, 100);
    EXPECT_GT(matched, opaque * 9 / 10);
    EXPECT_LT(in_classic, opaque / 2);
}

TEST(SkinBake, ResizeReusesSpritesAndBakesBackgroundsAnew) {
    const ThemeSpec spec = builtin_themes()[0].spec;
    std::shared_ptr<Skin> previous = bake_skin(spec, 100, Size{1200, 800}, nullptr);
    // Marks that only a copy can carry over.
    const std::uint32_t kMark = 0x01020304u;
    for (auto& [name, image] : previous->sprites) image.pixels.assign(image.pixels.size(), kMark);
    const std::shared_ptr<Skin> resized = bake_skin(spec, 100, Size{1400, 900}, previous.get());
    // Looks at the first pixel alone, which is enough because the marking filled whole images. The
    // answer is false for an absent sprite as well as for a newly baked one.
    auto marked = [&](const char* name) {
        const auto it = resized->sprites.find(name);
        return it != resized->sprites.end() && it->second.pixels.front() == kMark;
    };
    EXPECT_TRUE(marked("thumb/n"));
    EXPECT_FALSE(marked("icon/pitch-baker"));
    EXPECT_FALSE(marked("icon/envelope-freezer"));
    for (const char* name : {"static/signal", "classic/osc", "classic/signal", "panel/drawer"})
        EXPECT_FALSE(marked(name)) << name;
    EXPECT_EQ(resized->sprites.find("static/signal")->second.width, 1400);
    for (const auto& [name, image] : resized->sprites)
        if (!previous->sprites.count(name)) {
            EXPECT_NE(image.pixels.front(), kMark) << name;
        }
    // Another scale ignores the previous skin entirely.
    const std::shared_ptr<Skin> rescaled = bake_skin(spec, 125, Size{1200, 800}, previous.get());
    for (const auto& [name, image] : rescaled->sprites) EXPECT_NE(image.pixels.front(), kMark) << name;
}

} // namespace
} // namespace velmorant::ui
