// Every sprite a page asks for while it paints is in the skin baked from what collect_needs found,
// so no page falls back to vector drawing on a baked skin. One offscreen editor collects and the
// bakers fill a skin, as the skin loader does; a second editor paints each view with that skin
// while a recorder keeps every sprite name looked up. Each page added to the editor adds its views
// to the table below.
#include "editor/editor.h"
#include "pages/rack/showroom_patch.h"
#include "render/collect_needs.h"
#include "render/skin.h"
#include "render/sprite_bakers.h"
#include "tests/support/recording_renderer.h"
#include "widgets/sprite_lookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

constexpr Size kWindow{1200, 800};

// One skin for the whole suite: baking every size takes a while.
const Skin& baked_skin() {
    static const std::shared_ptr<Skin> skin = [] {
        Editor offscreen{EditorContext{}, nullptr};
        offscreen.set_size(kWindow);
        SpriteNeeds needs;
        collect_needs(offscreen, needs);
        std::shared_ptr<Skin> made = flat_skin(builtin_themes()[0].spec, 100, kWindow);
        SpriteBaker baker{&made->theme, 1.0, made.get(), nullptr};
        bake_sprites(baker, needs);
        return made;
    }();
    return *skin;
}

struct View {
    const char* name;
    bool showroom;
    bool classic;
    Page page;
    // Puts the view's widgets into the state it shows; may be empty.
    std::function<void(Editor&)> arrange;
};

const std::vector<View>& views() {
    static const std::vector<View> all = {
        {"modern signal page", false, false, Page::signal, {}},
        {"classic oscillator page", false, true, Page::oscillator, {}},
        {"classic signal page", false, true, Page::signal, {}},
        {"modern signal page, showroom", true, false, Page::signal, {}},
        {"classic oscillator page, showroom", true, true, Page::oscillator, {}},
        {"classic signal page, showroom", true, true, Page::signal, {}},
        {"modern signal page, showroom, rack at its end", true, false, Page::signal,
         [](Editor& editor) {
             editor.choice("scroll.rack") = 1 << 20;
             editor.relayout();
         }},
        {"classic signal page, showroom, rack at its end", true, true, Page::signal,
         [](Editor& editor) {
             editor.choice("scroll.rack") = 1 << 20;
             editor.relayout();
         }},
        {"modern signal page in link mode", false, false, Page::signal,
         [](Editor& editor) {
             editor.toggle_linking(0);
             EXPECT_EQ(editor.linking(), 0);
         }},
    };
    return all;
}

std::vector<std::string> missing_names(const View& view, const Skin& skin) {
    Editor editor{EditorContext{}, nullptr};
    editor.set_size(kWindow);
    if (view.showroom) editor.set_patch(showroom_patch());
    editor.set_classic(view.classic);
    editor.show_page(view.page);
    editor.tick(0.0);
    editor.finish_page_motion();
    if (view.arrange) {
        view.arrange(editor);
        editor.tick(0.0);
        editor.finish_page_motion();
    }
    test::RecordingRenderer renderer;
    SpriteRecorder recorder(skin);
    editor.draw(renderer, skin, false);
    EXPECT_FALSE(recorder.names.empty()) << "the page asked for no sprite at all";
    std::vector<std::string> missing;
    for (const std::string& name : recorder.names)
        if (!skin.sprites.contains(name)) missing.push_back(name);
    return missing;
}

TEST(BakedPages, EverySpriteAPageAsksForIsBaked) {
    const Skin& skin = baked_skin();
    for (const View& view : views()) {
        SCOPED_TRACE(view.name);
        const std::vector<std::string> missing = missing_names(view, skin);
        std::string list;
        for (const std::string& name : missing) list += " " + name;
        EXPECT_TRUE(missing.empty()) << "not baked:" << list;
    }
}

TEST(BakedPages, TheRecorderSeesNamesTheSkinLacks) {
    // The check above is only as good as the recorder: with a flat skin every name is missing.
    const std::shared_ptr<Skin> flat = flat_skin(builtin_themes()[0].spec, 100, kWindow);
    EXPECT_FALSE(missing_names(views().front(), *flat).empty());
}

} // namespace
} // namespace velmorant::ui
