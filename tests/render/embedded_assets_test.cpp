/*
 * Checks the assets built into the program as raw text and bytes, without rendering them. The SVG
 * templates are scanned with plain string searches, not an XML parser, so the helpers rely on a
 * simple layout: the root element first, attributes after a single space and in double quotes.
 * Names, order and placeholders are held against a table here, which has to change together with
 * the templates. The logo is checked through the fixed offsets of its PNG header.
 */
#include "render/embedded_assets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

// Lists each placeholder once, in order of first appearance: "{{W}} {{H}} {{W}}" gives W, H. A
// linear search finds repeats, since a set would lose the order.
std::vector<std::string> placeholders_in_order_of_first_use(const std::string& svg) {
    std::vector<std::string> names;
    for (std::size_t at = svg.find("{{"); at != std::string::npos; at = svg.find("{{", at)) {
        const std::size_t close = svg.find("}}", at + 2);
        if (close == std::string::npos) {
            // This marker matches no name in the table, so a broken template fails the comparison
            // instead of passing unnoticed.
            names.push_back("<unclosed>");
            break;
        }
        const std::string name = svg.substr(at + 2, close - at - 2);
        bool seen = false;
        for (const std::string& n : names) seen = seen || n == name;
        if (!seen) names.push_back(name);
        // Continue after the closing braces; the loop's own step searches from here.
        at = close + 2;
    }
    return names;
}

// The attribute value of the root element, or "" when it has none.
std::string root_attribute(const std::string& svg, const std::string& name) {
    const std::size_t end = svg.find('>');
    const std::string root = svg.substr(0, end);
    // The leading space keeps "width" from matching inside "stroke-width".
    const std::size_t at = root.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    // Skips the space, the equals sign and the opening quote around the name.
    const std::size_t from = at + name.size() + 3;
    return root.substr(from, root.find('"', from) - from);
}

// The bakers fill these names; the renderer draws only what librsvg and every later skin agree on.
TEST(EmbeddedAssets, TemplatesInTableOrderWithExactlyTheirPlaceholders) {
    const struct {
        const char* name;
        std::vector<std::string> placeholders;
        const char* width; // "" where the sprite's own size is a placeholder
    } table[] = {
        {"background",
         {"W", "H", "primary", "glow", "secondary", "tertiary", "background", "shape"},
         "{{W}}"},
        {"bar", {"W", "H", "from", "alpha", "to", "x", "y", "w", "h", "r", "edge", "edge_a"}, "{{W}}"},
        {"button",
         {"W", "H", "top", "top_a", "bottom", "bottom_a", "gloss", "x", "y", "w", "h", "r", "edge", "edge_a",
          "gx", "gy", "gw", "gh", "gr"},
         "{{W}}"},
        {"dot", {"S", "hi", "color", "c", "r", "ring", "ring_a", "stroke"}, "{{S}}"},
        {"envelope-freezer", {"ink", "well"}, "96"},
        {"ghost", {"S", "c", "halo", "color", "r", "ring"}, "{{S}}"},
        {"icon", {"t", "d", "color"}, "28"},
        {"knob_arc", {"S", "from", "to", "arc", "stroke"}, "{{S}}"},
        {"knob_body",
         {"S", "cap_hi", "cap_lo", "rim", "arc", "track", "track_a", "stroke", "c", "cap_r", "dish_r",
          "dish_a"},
         "{{S}}"},
        {"knob_pointer", {"S", "x", "y", "w", "h", "r", "color", "alpha"}, "{{S}}"},
        {"panel",
         {"W", "H", "shine", "tint_top", "tint_bottom", "edge_top", "edge_mid", "primary", "edge_accent",
          "wi", "hi", "r", "background", "veil"},
         "{{W}}"},
        {"pitch-baker", {"ink", "well"}, "96"},
        {"well", {"W", "H", "well", "op_top", "op_bottom", "lip", "shine", "edge", "wi", "hi", "r"}, "{{W}}"},
    };
    // Must stop the test on a mismatch, because the loop below indexes the table by the asset
    // count.
    ASSERT_EQ(std::size(table), kEmbeddedAssetCount);
    for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
        const EmbeddedAsset& asset = kEmbeddedAssets[i];
        // Both pointers are checked with ASSERT before use, as building a std::string from null is
        // undefined.
        ASSERT_NE(asset.name, nullptr) << i;
        ASSERT_NE(asset.svg, nullptr) << i;
        SCOPED_TRACE(asset.name);
        EXPECT_STREQ(asset.name, table[i].name);
        const std::string svg = asset.svg;
        EXPECT_EQ(placeholders_in_order_of_first_use(svg), table[i].placeholders);
        // With position 0, rfind can match only at the very start, so nothing may precede the root
        // element, not even an XML declaration.
        EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
        // The width is compared before filling: sprites sized by the baker read {{W}} or {{S}},
        // fixed ones 96 or 28.
        EXPECT_EQ(root_attribute(svg, "width"), table[i].width);
        EXPECT_NE(root_attribute(svg, "height"), "");
        EXPECT_NE(root_attribute(svg, "viewBox"), "");
    }
    EXPECT_EQ(root_attribute(kEmbeddedAssets[0].svg, "viewBox"), "0 0 1200 800");
    // With slice, the drawing scales evenly until it covers the target and the excess is cropped.
    // At 1200 by 1000 the scale is 1.25, the drawing 1500 wide, and 150 is lost on each side.
    EXPECT_EQ(root_attribute(kEmbeddedAssets[0].svg, "preserveAspectRatio"), "xMidYMid slice");
}

// Shadows and frost are raster steps of the bakers; the templates keep to what rasterises the same
// everywhere: no filters, text, masks, images or clip paths.
TEST(EmbeddedAssets, TemplatesUseOnlyPlainShapesAndGradients) {
    const std::set<std::string> allowed = {
        "svg", "defs", "g", "rect", "circle", "path", "linearGradient", "radialGradient", "stop"};
    for (const EmbeddedAsset& asset : kEmbeddedAssets) {
        SCOPED_TRACE(asset.name);
        const std::string svg = asset.svg;
        // Each "<" counts as the start of a tag. A comment or declaration yields an empty name,
        // which is not in the set, so those are refused too.
        for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
            if (svg.compare(at, 2, "</") == 0) continue;
            std::size_t end = at + 1;
            // The cast matters because isalnum is undefined for negative char values. The hyphen
            // keeps a name such as "font-face" whole in the message.
            while (end < svg.size() &&
                   (std::isalnum(static_cast<unsigned char>(svg[end])) || svg[end] == '-'))
                ++end;
            EXPECT_TRUE(allowed.count(svg.substr(at + 1, end - at - 1))) << svg.substr(at, end - at);
        }
    }
}

std::uint32_t big_endian(const unsigned char* p) {
    // Bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow
    // int. 00 00 01 E0 gives 256 + 224 = 480. The caller must provide four readable bytes.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

TEST(EmbeddedAssets, LogoIsA480By240RgbaPng) {
    // The signature takes 8 bytes and the whole header chunk 25, so past this check the offsets
    // below are in bounds.
    ASSERT_GT(kPng0Size, 33u);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(kPng0, signature, 8), 0);
    // The chunk's type follows the signature and a four-byte length; its data, starting with width
    // and height, begins at 16.
    EXPECT_EQ(std::memcmp(kPng0 + 12, "IHDR", 4), 0);
    EXPECT_EQ(big_endian(kPng0 + 16), 480u);
    EXPECT_EQ(big_endian(kPng0 + 20), 240u);
    EXPECT_EQ(kPng0[24], 8);
    EXPECT_EQ(kPng0[25], 6); // truecolour with alpha
}

} // namespace
} // namespace velmorant::ui
