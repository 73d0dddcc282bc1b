/*
 * Computes the key of a look in three steps: an offscreen editor is laid out and its geometry
 * hashed into a digest, the digest is joined with the artwork hash and the look's settings into
 * one text, and that text is hashed. The views are walked and settled as they are when backgrounds
 * are baked, so a layout change that moves a card or well alters the key.
 */
#include "render/skin_key.h"

#include "community/service.h"
#include "editor/editor.h"
#include "render/assets.h"
#include "render/collect_needs.h"
#include "render/skin_cache.h"
#include "user/settings.h"
#include "widgets/hash.h"

#include <bit>
#include <cstring>

namespace velmorant::ui {
namespace {

constexpr std::uint64_t kPrime = 0x100000001b3ull;

// Folds the lowest bytes of the value, low byte first, one multiplication per byte.
void fold(std::uint64_t& h, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) h = (h ^ ((value >> (8 * i)) & 0xFFu)) * kPrime;
}

void fold_int(std::uint64_t& h, int value) {
    // The cast keeps a negative number to its 32-bit pattern: -1 is folded as four bytes of 0xFF.
    fold(h, static_cast<std::uint32_t>(value), 4);
}

void fold_rects(std::uint64_t& h, const std::vector<Rect>& rects) {
    // The exact bits of each coordinate are folded, so even a tiny shift changes the digest.
    for (const Rect& r : rects)
        for (const double v : {r.x, r.y, r.w, r.h}) fold(h, std::bit_cast<std::uint64_t>(v), 8);
}

// A set iterates in sorted order, so the order in which sizes were gathered does not matter.
void fold_pairs(std::uint64_t& h, const std::set<std::pair<int, int>>& pairs) {
    for (const auto& [a, b] : pairs) {
        fold_int(h, a);
        fold_int(h, b);
    }
}

} // namespace

std::string skin_key_text(const ThemeSpec& spec, int scale, Size size, std::uint64_t assets,
                          std::uint64_t digest) {
    // Fields not assigned here keep their defaults, so other user settings do not split the cache.
    Settings settings;
    settings.background = spec.background;
    settings.primary = spec.primary;
    settings.secondary = spec.secondary;
    settings.tertiary = spec.tertiary;
    settings.auto_tertiary = spec.auto_tertiary;
    settings.scale = scale;
    settings.width = size.width;
    settings.height = size.height;
    // The leading text is hashed too; changing it gives every look a new key.
    return "12/instrument/" + std::to_string(assets) + "/" + std::to_string(digest) + "/" +
           settings_to_json(settings, false);
}

std::uint64_t skin_key(const ThemeSpec& spec, int scale, Size size) {
    const std::uint64_t digest = skin_sprite_needs(size);
    const std::string text = skin_key_text(spec, scale, size, assets_hash(), digest);
    return block_hash(text.data(), text.size());
}

std::uint64_t skin_sprite_needs(Size size) {
    EditorContext context;
    context.community_url = community::community_base_url();
    Editor editor{std::move(context), nullptr};
    editor.set_size(size);
    std::uint64_t h = kHashSeed;
    struct View {
        bool classic;
        Page page;
    };
    static constexpr View kViews[] = {{false, Page::signal}, {true, Page::oscillator}, {true, Page::signal}};
    // Starts opposite to the first view, so set_classic runs for the first view and again for the
    // second, but not for the third.
    bool classic = !kViews[0].classic;
    for (const View& view : kViews) {
        if (view.classic != classic || &view == kViews) {
            classic = view.classic;
            editor.set_classic(classic);
        }
        editor.show_page(view.page);
        editor.tick(0.0);
        editor.finish_page_motion();
        StaticScene scene;
        SpriteNeeds scratch;
        editor.collect(scene, scratch);
        fold_rects(h, scene.cards);
        fold_rects(h, scene.wells);
    }
    SpriteNeeds needs;
    collect_needs(editor, needs);
    fold_pairs(h, needs.buttons);
    fold_pairs(h, needs.pills);
    fold_pairs(h, needs.cards);
    fold_pairs(h, needs.wells);
    for (const int knob : needs.knobs) fold_int(h, knob);
    for (const int bar : needs.bars) fold_int(h, bar);
    return h;
}

} // namespace velmorant::ui
