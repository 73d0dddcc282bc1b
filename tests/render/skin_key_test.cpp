// The skin key: what must change it (a pixel of window height) and what must not (colour
// differences below 8 bits, alpha, the user's verbose-logging choice), and the text it hashes.
#include "render/skin_key.h"

#include "render/assets.h"
#include "render/skin_cache.h"
#include "user/settings.h"
#include "widgets/hash.h"

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

TEST(SkinKey, TextIsPrefixHashesThenTheSettingsText) {
    const ThemeSpec spec;
    Settings settings;
    settings.scale = 125;
    settings.width = 1200;
    settings.height = 800;
    EXPECT_EQ(skin_key_text(spec, 125, Size{1200, 800}, 0, 0),
              "12/instrument/0/0/" + settings_to_json(settings, false));
    EXPECT_EQ(skin_key_text(spec, 125, Size{1200, 800}, 7, ~0ull).substr(0, 39),
              "12/instrument/7/18446744073709551615/{\n");
}

TEST(SkinKey, ChangesWithTheLookAndOnlyWithIt) {
    const ThemeSpec spec;
    const std::uint64_t base = skin_key(spec, 100, Size{1200, 800});
    EXPECT_EQ(base, skin_key(spec, 100, Size{1200, 800}));
    EXPECT_NE(base, skin_key(spec, 100, Size{1200, 801}));
    EXPECT_NE(base, skin_key(spec, 125, Size{1200, 800}));
    ThemeSpec near = spec;
    near.primary.r += 0.1 / 255.0; // formats to the same "#RRGGBB"
    near.secondary.a = 0.5;        // alpha is not in the settings text
    EXPECT_EQ(base, skin_key(near, 100, Size{1200, 800}));
    ThemeSpec other = spec;
    other.auto_tertiary = !other.auto_tertiary;
    EXPECT_NE(base, skin_key(other, 100, Size{1200, 800}));
    // The key is the block hash of the text with false for verbose logging, whatever the user chose.
    const std::string text =
        skin_key_text(spec, 100, Size{1200, 800}, assets_hash(), skin_sprite_needs(Size{1200, 800}));
    EXPECT_EQ(base, block_hash(text.data(), text.size()));
    EXPECT_NE(text.find("\"verbose_logging\": false"), std::string::npos);
}

TEST(SkinKey, LayoutDigestFollowsTheWindow) {
    const std::uint64_t digest = skin_sprite_needs(Size{1200, 800});
    EXPECT_NE(digest, kHashSeed);
    EXPECT_EQ(digest, skin_sprite_needs(Size{1200, 800}));
    EXPECT_NE(digest, skin_sprite_needs(Size{1400, 900}));
}

} // namespace
} // namespace velmorant::ui
