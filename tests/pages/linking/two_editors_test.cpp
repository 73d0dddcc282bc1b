// Two plug-in instances are two editors, each driven from its own thread: the renderer layers one
// editor's link inspectors hold must be that editor's own, so opening and closing inspectors in
// one never touches the other.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "pages/linking/link_inspector.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_picture.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;

constexpr int kMacro = 4;

// An offscreen editor whose patch gives both kinds of inspector something to show: the delay's MIX
// fed by two sources, and a macro with one link.
std::unique_ptr<Editor> inspecting_editor() {
    auto editor = std::make_unique<Editor>(EditorContext{}, nullptr);
    Patch& patch = Access::patch(*editor);
    patch = test::link_patch();
    patch.mod_is_macro[kMacro] = 1;
    test::add_route(patch, 1, test::delay_target(0), 0.3f);
    test::add_route(patch, 2, test::delay_target(0), -0.2f);
    test::add_route(patch, kMacro, test::delay_target(1), 0.4f);
    editor->tick(0.0);
    return editor;
}

// Opens a pinned inspector on the MIX and a macro inspector above it; the layer of each, bottom
// first, or nothing when one did not open.
std::vector<int> open_two(Editor& editor) {
    std::vector<int> layers;
    if (!editor.open_link_inspector("MIX", {test::delay_target(0)}, 300, 300)) return layers;
    auto& stack = Access::inspectors(editor);
    stack.back()->pinned = true;
    editor.open_macro_inspector(kMacro, 700, 200);
    for (auto const& inspector : stack) layers.push_back(inspector->cache_layer);
    return layers;
}

TEST(InspectorLayers, EachEditorHandsOutItsOwnSlots) {
    std::unique_ptr<Editor> const alone = inspecting_editor();
    std::vector<int> const fresh = open_two(*alone);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_NE(fresh[0], fresh[1]);
    alone->close_inspector();
    EXPECT_EQ(open_two(*alone), fresh) << "closed inspectors give their layers back";

    // Another editor with inspectors open changes nothing of the first one's layers: it draws
    // into a renderer of its own.
    std::unique_ptr<Editor> const first = inspecting_editor();
    std::unique_ptr<Editor> const second = inspecting_editor();
    EXPECT_EQ(open_two(*second), fresh);
    EXPECT_EQ(open_two(*first), fresh);
    first->close_inspector();
    second->close_inspector();
    EXPECT_EQ(open_two(*first), fresh);
}

// Both editors open, draw and close their inspectors in the same moments, many times over. Under
// ThreadSanitizer any state the two share without a lock is reported; in every build each editor
// must see exactly the layers a lone editor gets.
TEST(TwoEditorsConcurrency, InspectorsOpenAndCloseAtOnce) {
    constexpr int kRounds = 30;
    std::vector<int> fresh;
    {
        std::unique_ptr<Editor> const alone = inspecting_editor();
        fresh = open_two(*alone);
    }
    ASSERT_EQ(fresh.size(), 2u);

    std::barrier together(2);
    std::vector<int> wrong(2, 0);
    auto run = [&](int which) {
        std::unique_ptr<Editor> const editor = inspecting_editor();
        std::shared_ptr<Skin> const skin = flat_skin(ThemeSpec{}, 100, test::kPictureWindow);
        test::Picture picture;
        double now = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            together.arrive_and_wait();
            if (open_two(*editor) != fresh) ++wrong[std::size_t(which)];
            editor->tick(now += 0.02);
            test::draw_editor(*editor, *skin, picture);
            together.arrive_and_wait();
            editor->close_inspector();
            editor->tick(now += 0.02);
        }
    };
    std::thread other(run, 1);
    run(0);
    other.join();
    EXPECT_EQ(wrong, (std::vector<int>{0, 0})) << "rounds in which an editor got another editor's layers";
}

} // namespace
