// The browser through the editor, driven only by presses, keys and ticks on the editor and without
// a community service: the preset name opens the page; a press on a sidebar folder shows it; typing
// into the search box lists the matching card; a press on the card loads it into the editor's
// patch; SAVE AS NEW writes a new user preset.
#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "browser/ui/preset_browser.h"
#include "browser/ui/sidebar.h"
#include "editor/editor.h"
#include "io/stable_name.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;

class BrowserEditorFlow : public ::testing::Test {
protected:
    void SetUp() override {
        EditorContext context = test::wired_context(*edits, *notes, *live);
        for (const char* name : {"Alpha Lead", "Beta Pad", "Gamma Bass"}) {
            Patch patch;
            patch.name = fxp::detail::stable_name(name);
            patch.bpm = 90;
            ASSERT_TRUE(save_preset(preset_named_path(user_presets_dir(), name), patch, 0));
        }
        editor = std::make_unique<Editor>(context, nullptr);
        tick();
    }

    void tick() {
        now += 0.05;
        editor->tick(now);
    }

    // A press and release at the centre of the component with that id, then two ticks.
    void press(const std::string& id) {
        Component* c = Access::browser(*editor) ? Access::browser(*editor)->find(id) : nullptr;
        if (c == nullptr) c = editor->find(id);
        ASSERT_NE(c, nullptr) << id;
        const double x = c->rect.x + c->rect.w / 2;
        const double y = c->rect.y + c->rect.h / 2;
        editor->press(x, y, MouseButton::primary, false, false, now);
        editor->release(x, y, MouseButton::primary);
        tick();
        tick();
    }

    PresetBrowser& page() {
        PresetBrowser* p = Access::browser(*editor).get();
        EXPECT_NE(p, nullptr);
        return *p;
    }

    std::string folder_id(const std::string& label) {
        for (int i = 0;; ++i) {
            const std::string id = "browser.folder." + std::to_string(i);
            auto* row = dynamic_cast<SideRow*>(page().find(id));
            if (row == nullptr) return {};
            if (row->label == label) return id;
        }
    }

    test::TempHome home;
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    std::unique_ptr<Editor> editor;
    double now = 0.0;
};

TEST_F(BrowserEditorFlow, OpenSearchLoadAndSave) {
    press("header.name");
    ASSERT_NE(Access::browser(*editor), nullptr) << "the preset name opens the browser";

    const std::string users = folder_id("User Presets");
    ASSERT_FALSE(users.empty());
    press(users);
    auto* row = dynamic_cast<SideRow*>(page().find(folder_id("User Presets")));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->selected) << "the page was rebuilt with the folder open";

    press("browser.search");
    for (const char ch : std::string("beta")) {
        KeyEvent key;
        key.code = KeyKind::character;
        key.character = ch;
        editor->key(key);
        tick();
    }
    tick();
    ASSERT_NE(page().find("browser.card.0"), nullptr) << "the matching card";
    EXPECT_EQ(page().find("browser.card.1"), nullptr) << "only one preset matches";

    press("browser.card.0");
    tick();
    tick();
    EXPECT_EQ(editor->browser_file(), preset_named_path(user_presets_dir(), "Beta Pad"));
    EXPECT_EQ(std::string(editor->preset().name), "Beta Pad");

    if (Access::browser(*editor) == nullptr) press("header.name");
    press("browser.save_new");
    tick();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(user_presets_dir()))
        files += entry.path().extension() == ".vlmrt" ? 1 : 0;
    EXPECT_EQ(files, 4) << "SAVE AS NEW wrote a new user preset";
}

} // namespace
