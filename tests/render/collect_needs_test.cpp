// The walk over a real offscreen editor that tells the bakers what to bake: every module card of
// the showroom rack, content inside the rack's scroll view going to the needs and not the still
// background, hidden subtrees left out, sizes truncated, and where the walk leaves the editor.
#include "render/collect_needs.h"

#include "editor/editor.h"
#include "pages/rack/module_card.h"
#include "pages/rack/rack_column.h"
#include "pages/rack/showroom_patch.h"
#include "widgets/button.h"
#include "widgets/knob.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace velmorant::ui {
namespace {

template <typename T> void find_all(Component& c, std::vector<T*>& out) {
    if (auto* hit = dynamic_cast<T*>(&c)) out.push_back(hit);
    for (auto& child : c.children)
        if (child) find_all(*child, out);
}

std::pair<int, int> size_of(const Rect& r) {
    return {static_cast<int>(r.w), static_cast<int>(r.h)};
}

bool scene_has(const StaticScene& scene, const Rect& r) {
    for (const Rect& card : scene.cards)
        if (card.x == r.x && card.y == r.y && card.w == r.w && card.h == r.h) return true;
    return false;
}

struct OffscreenEditor : testing::Test {
    Editor editor{EditorContext{}, nullptr};
    SpriteNeeds needs;

    // The walk ends on the classic layout and asks to leave it; the modern page is built at the
    // next tick.
    void collect_and_show_modern() {
        collect_needs(editor, needs);
        editor.finish_page_motion();
    }

    RackColumn& rack() {
        auto* column = dynamic_cast<RackColumn*>(editor.find("scroll.rack"));
        EXPECT_NE(column, nullptr);
        return *column;
    }
    std::vector<ModuleCard*> cards() {
        std::vector<ModuleCard*> out;
        find_all(rack(), out);
        return out;
    }
};

TEST_F(OffscreenEditor, TheShowroomPassAddsEveryModuleCard) {
    collect_and_show_modern();
    const std::vector<ModuleCard*> shown = cards();
    std::set<int> types;
    for (const ModuleCard* card : shown) {
        SCOPED_TRACE(card->id);
        types.insert(static_cast<int>(card->data().type));
        const int w = static_cast<int>(card->rect.w);
        EXPECT_TRUE(needs.cards.contains({w, 40})) << "folded, " << w;
        EXPECT_TRUE(needs.cards.contains({w, static_cast<int>(card_height(card->data(), false))}))
            << "open, " << w;
    }
    EXPECT_EQ(types.size(), 14u) << "one card of every module type";
    EXPECT_FALSE(needs.buttons.empty());
    EXPECT_FALSE(needs.knobs.empty());
}

TEST_F(OffscreenEditor, ScrollingContentIsNeededAsSpritesNotBakedIntoTheBackground) {
    collect_and_show_modern();
    std::vector<ModuleCard*> shown = cards();
    ASSERT_FALSE(shown.empty());
    // A button of a size nothing else has, inside the first card.
    auto button = std::make_unique<Button>("X", [] {});
    button->rect = {shown[0]->rect.x + 10, shown[0]->rect.y + 50, 57, 19};
    shown[0]->children.push_back(std::move(button));

    StaticScene scene;
    SpriteNeeds view;
    editor.collect(scene, view);
    EXPECT_TRUE(view.buttons.contains({57, 19}));
    for (const ModuleCard* card : shown) {
        EXPECT_TRUE(view.cards.contains(size_of(card->rect))) << card->id;
        EXPECT_FALSE(scene_has(scene, card->rect)) << card->id << " moves with the scroll view";
    }
    auto* output = editor.find("output");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(view.cards.contains(size_of(output->rect))) << "the end card scrolls too";
    EXPECT_FALSE(scene_has(scene, output->rect));
}

TEST_F(OffscreenEditor, AHiddenSubtreeAddsNothing) {
    collect_and_show_modern();
    ModuleCard& card = *cards().at(0);
    card.rect.w = 333.7; // a card width nothing else has
    auto button = std::make_unique<Button>("X", [] {});
    button->rect = {card.rect.x + 10, card.rect.y + 50, 57, 19};
    card.children.push_back(std::move(button));

    card.visible = false;
    SpriteNeeds hidden;
    StaticScene scene;
    editor.collect(scene, hidden);
    EXPECT_FALSE(hidden.buttons.contains({57, 19})) << "a visible child of a hidden card";
    EXPECT_FALSE(hidden.cards.contains({333, 40}));

    card.visible = true;
    SpriteNeeds shown;
    editor.collect(scene, shown);
    EXPECT_TRUE(shown.buttons.contains({57, 19}));
    EXPECT_TRUE(shown.cards.contains({333, 40}));
}

TEST_F(OffscreenEditor, SizesAreTruncated) {
    collect_and_show_modern();
    ModuleCard& card = *cards().at(0);
    auto button = std::make_unique<Button>("X", [] {});
    button->rect = {card.rect.x + 10, card.rect.y + 50, 63.9, 19.99};
    card.children.push_back(std::move(button));
    for (const double width : {182.0, 183.2}) { // radii 91.0 and 91.6
        auto knob = std::make_unique<Knob>();
        knob->rect = {card.rect.x + 10, card.rect.y + 50, width, width};
        card.children.push_back(std::move(knob));
    }
    SpriteNeeds view;
    StaticScene scene;
    editor.collect(scene, view);
    EXPECT_TRUE(view.buttons.contains({63, 19}));
    EXPECT_FALSE(view.buttons.contains({64, 20}));
    EXPECT_TRUE(view.knobs.contains(91));
    EXPECT_FALSE(view.knobs.contains(92));
}

TEST_F(OffscreenEditor, TheWalkEndsModernWithTheShowroomPatch) {
    editor.set_classic(true);
    editor.show_page(Page::oscillator);
    editor.tick(0.0);
    editor.finish_page_motion();
    const Size window = editor.window();
    collect_needs(editor, needs);
    EXPECT_FALSE(editor.classic());
    EXPECT_EQ(editor.page(), Page::signal);
    EXPECT_EQ(editor.preset(), showroom_patch());
    EXPECT_EQ(editor.window().width, window.width) << "the window size is the caller's";
    EXPECT_EQ(editor.window().height, window.height);
}

TEST_F(OffscreenEditor, BothPassesAndEveryLayoutCount) {
    // The sizes one view needs are all in what the whole walk gathers, and the walk gathers more
    // than the modern page of the editor's own patch alone.
    Editor single{EditorContext{}, nullptr};
    single.tick(0.0);
    single.finish_page_motion();
    SpriteNeeds one;
    StaticScene scene;
    single.collect(scene, one);
    collect_needs(editor, needs);
    for (const auto& size : one.buttons) EXPECT_TRUE(needs.buttons.contains(size));
    for (const auto& size : one.pills) EXPECT_TRUE(needs.pills.contains(size));
    for (const int r : one.knobs) EXPECT_TRUE(needs.knobs.contains(r));
    for (const int length : one.bars) EXPECT_TRUE(needs.bars.contains(length));
    const auto total = [](const SpriteNeeds& n) {
        return n.buttons.size() + n.pills.size() + n.cards.size() + n.wells.size() + n.knobs.size() +
               n.bars.size();
    };
    EXPECT_GT(total(needs), total(one));
}

} // namespace
} // namespace velmorant::ui
