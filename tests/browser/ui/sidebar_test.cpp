// The sidebar: which feed or folder row is selected in each view, the focus outline, the chevron
// zone and the second press that toggles, the right button, the depth-2 geometry, SAVE's enabled
// state and the counts.
#include "browser/ui/sidebar.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/grid.h"
#include "browser/ui/preset_browser.h"
#include "tests/browser/ui/ui_fixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using community::Feed;
using test::at;
namespace fs = std::filesystem;

// Runs the sidebar inside a real 1200 x 800 page over a small preset library written to disk.
// SetUp() creates the files and then opens the model on them; the tests move the model to a view
// or folder, build a page with page() and inspect its rows. Rows belong to the page that built
// them, so a test that presses a row builds a new page and looks the row up again before it checks
// the new state. Feed rows have fixed ids, but folder numbers shift as folders expand, which is
// why folder() searches by label.
class Sidebar : public test::UiFixture {
protected:
    // The folders must exist before open() is called. BASS holds the sub-folder DEEP and Drafts
    // holds Empty, so both can be expanded; Empty has no presets in it.
    void SetUp() override {
        UiFixture::SetUp();
        write_preset(factory() / "BASS" / "Wobble.vlmrt");
        write_preset(factory() / "BASS" / "DEEP" / "Abyss.vlmrt");
        write_preset(factory() / "PADS" / "Air.vlmrt");
        write_preset(user() / "Drafts" / "Draft One.vlmrt");
        fs::create_directories(user() / "Drafts" / "Empty");
        make();
        model->open();
    }

    fs::path factory() const { return presets() / "Factory Presets"; }

    // Unlike a fixture that makes its model on demand, this relies on the one from SetUp().
    std::unique_ptr<ui::PresetBrowser> page() {
        return std::make_unique<ui::PresetBrowser>(editor, *model, ui::Size{1200, 800});
    }

    // The row ids of the page that are selected, feed rows first.
    static std::vector<std::string> selected(ui::PresetBrowser& p) {
        std::vector<std::string> out;
        // An explicit stack walks the whole tree of components, because folder rows sit inside the
        // scrolling stack and are not direct children of the page.
        std::vector<ui::Component*> todo{&p};
        while (!todo.empty()) {
            ui::Component* c = todo.back();
            todo.pop_back();
            if (auto* row = dynamic_cast<ui::SideRow*>(c); row && row->selected) out.push_back(row->id);
            // Pushed in reverse so that the first child is popped first. The ids therefore come
            // out in build order.
            for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) todo.push_back(it->get());
        }
        return out;
    }

    static ui::SideRow& row(ui::PresetBrowser& p, const std::string& id) {
        auto* found = dynamic_cast<ui::SideRow*>(p.find(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    // The tree row whose label is `label`.
    static ui::SideRow& folder(ui::PresetBrowser& p, const std::string& label) {
        // Folder ids are numbered from 0 without gaps, so the first number that is not found ends
        // the search. If two rows share a label, the upper one is returned.
        for (int i = 0; auto* r = dynamic_cast<ui::SideRow*>(p.find("browser.folder." + std::to_string(i)));
             ++i)
            if (r->label == label) return *r;
        // Records the failure but still returns a row, since the function has to yield a valid
        // reference.
        ADD_FAILURE() << label;
        return row(p, "browser.folder.0");
    }
};

TEST_F(Sidebar, TheSelectedRowFollowsTheView) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<std::string> want;
    };
    // An empty list means that no row may be selected: a creator's presets and MY LIBRARY have no
    // row of their own in the sidebar.
    const Case cases[] = {
        {"the library root in the local view", [] {}, {"browser.folder.0"}},
        {"NEW", [this] { model->community_view = true, model->feed = Feed::newest; }, {"browser.feed.1"}},
        {"a creator's presets on NEW",
         [this] { model->community_view = true, model->feed = Feed::newest, model->creator = "ada"; },
         {}},
        {"MY LIBRARY", [this] { model->community_view = true, model->feed = Feed::my_library; }, {}},
        {"a folder of the local view", [this] { model->folder = user(); }, {"browser.folder.2"}},
    };
    for (const Case& c : cases) {
        // All cases share one model, so each starts from the local view at the library root before
        // its own change is applied.
        model->community_view = false;
        model->feed = Feed::trending;
        model->creator.clear();
        model->folder.clear();
        c.set();
        auto p = page();
        EXPECT_EQ(selected(*p), c.want) << c.what;
    }
    // Built on what the last case left behind: the local view with the user folder open.
    auto p = page();
    EXPECT_EQ(row(*p, "browser.feed.0").label, "TRENDING");
    EXPECT_EQ(row(*p, "browser.feed.4").label, "MY PRESETS");
    EXPECT_EQ(row(*p, "browser.folder.2").label, "User Presets");
    const ui::Rect feed = row(*p, "browser.feed.2").rect;
    EXPECT_EQ(test::box(feed), test::box(ui::Rect{30, 172, 214, 30}));
    const auto& tree = dynamic_cast<const ui::Stack&>(*p->find("scroll.browser.tree"));
    // The tree is 800 - 36 - 324 = 440 high and ends at 730, 8 px above the save buttons at 738.
    EXPECT_EQ(test::box(tree.rect), test::box(ui::Rect{30, 290, 218, 800 - 36 - 324}));
    const ui::Rect first = row(*p, "browser.folder.0").rect;
    // The width is 218 - 10 - 2 = 206, and the inset moves x from 30 to 31.
    EXPECT_EQ(test::box(row(*p, "browser.folder.1").rect), test::box(ui::Rect{31, first.y + 28, 206, 28}))
        << "rows 28 high with no gap, 10 px of scroll bar and 2 px of inset off the width";
}

TEST_F(Sidebar, OnlyTheSelectedRowShowsTheFocusOutline) {
    model->sidebar_focus = true;
    model->folder = user();
    auto p = page();
    // Paints one row on a cleared recorder and counts the strokes in the text colour at 0.6 alpha,
    // which is how the outline is told from other strokes.
    auto outlines = [this](ui::SideRow& side) {
        Canvas::r.clear_all();
        paint(side);
        int n = 0;
        for (const auto& c : Canvas::r.calls)
            if (c.op == "stroke" && test::same_colour(c.color, test::with_alpha(theme().text, 0.6))) ++n;
        return n;
    };
    EXPECT_EQ(outlines(folder(*p, "User Presets")), 1);
    EXPECT_EQ(outlines(folder(*p, "All Installed")), 0);
    EXPECT_EQ(outlines(row(*p, "browser.feed.0")), 0);

    // The folder stays set to the user folder, but in the community view it no longer selects a
    // row, so the outline goes as well.
    model->community_view = true;
    model->feed = Feed::my_library;
    p = page();
    EXPECT_TRUE(selected(*p).empty());
    EXPECT_EQ(outlines(folder(*p, "User Presets")), 0) << "nothing selected, no outline";
}

TEST_F(Sidebar, PressesOnTheChevronZoneAndOnASelectedRow) {
    auto p = page();
    ui::SideRow& users = folder(*p, "User Presets");
    ASSERT_TRUE(users.toggle);
    // 10 px from the left edge is in the chevron zone, where a row with a toggle expands and does
    // not open.
    ASSERT_TRUE(users.press(at(users.rect.x + 10, users.rect.y + 10)));
    EXPECT_EQ(model->expanded.count(user()), 1u) << "expanded without opening";
    EXPECT_TRUE(model->folder.empty());

    // Assigning the new page destroys the old one, and row references such as users with it.
    p = page();
    ui::SideRow& root = folder(*p, "All Installed");
    ASSERT_FALSE(root.toggle);
    // Another folder is opened first, or pressing the root would leave no visible change.
    model->folder = user();
    p = page();
    ui::SideRow& root_again = folder(*p, "All Installed");
    EXPECT_TRUE(root_again.press(at(root_again.rect.x + 10, root_again.rect.y + 10)));
    // An empty folder and the presets path both stand for the library root, so either is accepted.
    EXPECT_EQ(model->folder.empty() ? presets() : model->folder, presets()) << "no sub-folders: opened";

    p = page();
    // Drafts is in the tree only because the chevron press above expanded the user folder.
    ui::SideRow& drafts = folder(*p, "Drafts");
    ASSERT_FALSE(drafts.selected);
    // 100 px in is past the chevron zone, so the first press opens the folder without expanding
    // it.
    drafts.press(at(drafts.rect.x + 100, drafts.rect.y + 10));
    EXPECT_EQ(model->folder, user() / "Drafts");
    EXPECT_EQ(model->expanded.count(user() / "Drafts"), 0u);
    p = page();
    ui::SideRow& selected_drafts = folder(*p, "Drafts");
    ASSERT_TRUE(selected_drafts.selected);
    selected_drafts.press(at(selected_drafts.rect.x + 100, selected_drafts.rect.y + 10));
    EXPECT_EQ(model->expanded.count(user() / "Drafts"), 1u) << "a second press toggles";

    int runs = 0;
    ui::SideRow plain;
    plain.rect = {0, 0, 200, 28};
    // The action adds 1 and the toggle adds 10, so the total would show which of them ran.
    plain.action = [&runs] { ++runs; };
    plain.toggle = [&runs] { runs += 10; };
    EXPECT_FALSE(plain.press(at(100, 10, ui::MouseButton::secondary)));
    EXPECT_EQ(runs, 0) << "the right button is not taken";
}

TEST_F(Sidebar, DepthTwoGeometryAndCounts) {
    // Expanding the factory folder brings BASS into the tree, two levels below the root.
    model->toggle_folder(factory());
    auto p = page();
    ui::SideRow& bass = folder(*p, "BASS");
    ASSERT_EQ(bass.depth, 2);
    ASSERT_TRUE(bass.toggle);
    const double x = bass.rect.x;
    // Half of the 28 px row height: the icons are centred on this line.
    const double cy = bass.rect.y + 14;

    r.clear_all();
    paint(bass);
    // A copy, because the recorder is cleared and reused for the reference icons below.
    const auto drawn = r.calls;
    // Looks for the given calls as one unbroken run within the row's drawing, comparing operation
    // and box but not colour. An empty run counts as not found, so an icon that draws nothing
    // cannot pass.
    auto contains = [&drawn](const std::vector<test::UiRecorder::Call>& part) {
        if (part.empty()) return false;
        // Adding on the left avoids an unsigned subtraction, which would wrap around if the run
        // were longer than the drawing.
        for (std::size_t i = 0; i + part.size() <= drawn.size(); ++i) {
            bool same = true;
            for (std::size_t k = 0; k < part.size() && same; ++k)
                same =
                    drawn[i + k].op == part[k].op && test::box(drawn[i + k].rect) == test::box(part[k].rect);
            if (same) return true;
        }
        return false;
    };
    const ui::Painter painter(r, skin);
    r.clear_all();
    // The reference icon is drawn alone at the expected place, and its calls must then turn up
    // inside the row's drawing. BASS is collapsed, so its chevron points right.
    ui::paint_icon(painter, "right", theme().text_dim, false, x + 35, cy, 10);
    EXPECT_TRUE(contains(r.calls)) << "chevron centred at x + 35";
    r.clear_all();
    ui::paint_icon(painter, "folder", theme().text_dim, false, x + 51, cy, 12);
    EXPECT_TRUE(contains(r.calls)) << "icon centred at x + 51";
    bool label_at = false;
    for (const auto& c : drawn)
        if (c.op == "text" && c.text == "BASS") label_at = c.rect.x == x + 66 && c.rect.y == cy + 4;
    EXPECT_TRUE(label_at) << "label from x + 66";

    ui::SideRow empty;
    empty.rect = {0, 0, 206, 28};
    empty.label = "Empty";
    empty.count = 0;
    r.clear_all();
    paint(empty);
    ASSERT_EQ(r.texts_of("0").size(), 1u) << "a count of 0 still shows";
    // The count is placed 10 px in from the row's right edge: 206 - 10 = 196.
    EXPECT_EQ(r.texts_of("0")[0].rect.x, 196.0);
    r.clear_all();
    paint(row(*p, "browser.feed.0"));
    EXPECT_EQ(r.texts.size(), 1u) << "a feed row shows no count";
}

TEST_F(Sidebar, SaveNeedsAUserFile) {
    struct Case {
        const char* what;
        fs::path file;
        bool enabled;
    };
    const Case cases[] = {
        {"no file", {}, false},
        {"a factory preset", factory() / "BASS" / "Wobble.vlmrt", false},
        {"a user preset", user() / "Drafts" / "Draft One.vlmrt", true},
    };
    for (const Case& c : cases) {
        // Set before the page is built, because the build decides whether SAVE gets an action.
        host.file = c.file;
        auto p = page();
        auto& save = dynamic_cast<ui::Chip&>(*p->find("browser.save"));
        auto& save_new = dynamic_cast<ui::Chip&>(*p->find("browser.save_new"));
        // A disabled button is one with an empty action, so the conversion to bool gives the
        // enabled state.
        EXPECT_EQ(static_cast<bool>(save.action), c.enabled) << c.what;
        EXPECT_EQ(test::box(save.rect), test::box(ui::Rect{30, 800 - 18 - 44, 66, 32}));
        // SAVE ends at 30 + 66 = 96, and after an 8 px gap this one runs from 104 to 244, level
        // with the right end of the feed rows.
        EXPECT_EQ(test::box(save_new.rect), test::box(ui::Rect{104, 800 - 18 - 44, 140, 32}));
        // Calling an empty std::function throws, so the test stops here if the action is missing.
        ASSERT_TRUE(save_new.action) << c.what;
        host.saves.clear();
        // The host records true for this button and false for SAVE, so the order of the two calls
        // gives {true, false} when both are enabled.
        save_new.action();
        if (save.action) save.action();
        EXPECT_EQ(host.saves, c.enabled ? (std::vector<bool>{true, false}) : (std::vector<bool>{true}))
            << c.what;
    }
}

} // namespace
