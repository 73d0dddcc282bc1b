// The browser's keyboard: Escape's chain, typing into the search box, list moves, the form keys
// with the tag field's filter, and the sidebar. All traffic stays on the fake transport.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace velmorant::test {
namespace {

namespace fs = std::filesystem;
using community::Feed;
using ui::KeyEvent;
using ui::KeyKind;

KeyEvent press(KeyKind code, bool shift = false) {
    return KeyEvent{code, 0, shift, false, {}};
}
// Takes an int so that codes outside the range of a plain char, such as 0xE9, can be sent as well.
// The ctrl flag is what the tests read back as command.
KeyEvent letter(int c, bool ctrl = false) {
    return KeyEvent{KeyKind::character, c, false, ctrl, {}};
}
KeyEvent paste(std::string text) {
    return KeyEvent{KeyKind::paste, 0, false, false, std::move(text)};
}

// Writes the fields directly, without going through insert or the key handling. Caret and anchor
// are equal, which means that nothing is selected; the caller keeps the caret within the text.
void set_text(ui::TextInput& input, std::string const& text, std::size_t caret) {
    input.text = text;
    input.caret = input.anchor = caret;
    input.all_selected = false;
}

// Root files, a factory folder two deep and User Presets.
class BrowserKeys : public BrowserFixture {
protected:
    void library() {
        write_preset(presets() / "Root A.vlmrt");
        write_preset(presets() / "Root B.vlmrt");
        write_preset(factory() / "BASS" / "Sub.vlmrt");
        write_preset(factory() / "BASS" / "DEEP" / "Abyss.vlmrt");
        write_preset(factory() / "KEYS" / "Tine.vlmrt");
        write_preset(user() / "Mine.vlmrt");
    }
    fs::path factory() const { return presets() / "Factory Presets"; }

    void local() {
        library();
        make();
        model->open();
    }

    // A guest on TRENDING with cards 1..n listed.
    void cards(int n) {
        start_as_guest();
        model->show_feed(Feed::trending);
        // Ids equal the place in the list, so an expected id can be read as a position. No further
        // page is offered, so the last card is a real end.
        std::vector<long long> ids;
        for (int i = 1; i <= n; ++i) ids.push_back(i);
        answer_page(ids, false);
    }
};

// One Escape undoes one thing, and the result says whether the key was used: false means that
// nothing was left to undo. The table's rows build on each other, each starting from the state the
// row before it left.
TEST_F(BrowserKeys, EscapeChain) {
    local();
    // The first field of a BrowserEntry is the kind: 0 is a folder, 1 a local file and 2 a
    // community card, which is identified by the id in the last field.
    model->select(ui::BrowserEntry{1, "Root A", presets() / "Root A.vlmrt", 0});
    model->focus_on("search");
    set_text(model->search, "bass", 4);
    struct Step {
        char const* what;
        bool result;
        char const* focus;
        char const* text;
    };
    Step const steps[] = {
        {"clears the search text", true, "search", ""},
        {"drops the focus", true, "", ""},
        {"a local file does not keep the browser open", false, "", ""},
    };
    for (Step const& step : steps) {
        EXPECT_EQ(model->key(press(KeyKind::escape)), step.result) << step.what;
        EXPECT_EQ(model->focus, step.focus) << step.what;
        EXPECT_EQ(model->search.text, step.text) << step.what;
    }
    EXPECT_TRUE(model->has_selection);

    // A form closes first; a field's focus left over is dropped next.
    model->open_form(ui::Form::new_local_folder, 0);
    model->focus_on("field.0");
    EXPECT_TRUE(model->escape());
    EXPECT_EQ(model->form, ui::Form::none);
    model->focus = "field.0"; // left over
    EXPECT_TRUE(model->escape());
    EXPECT_EQ(model->focus, "");
}

// A selected card, unlike a selected local file, uses up an Escape, so only the second press
// reports false. With nothing selected, move_selection(0) picks the first card.
TEST_F(BrowserKeys, EscapeClearsACommunitySelectionFirst) {
    cards(3);
    model->move_selection(0);
    ASSERT_NE(model->selected_card(), nullptr);
    EXPECT_TRUE(model->key(press(KeyKind::escape)));
    EXPECT_FALSE(model->has_selection);
    EXPECT_FALSE(model->key(press(KeyKind::escape)));
}

TEST_F(BrowserKeys, TypingReplacesAnOldSearchAndPastingInsertsAtTheCaret) {
    local();
    struct Case {
        char const* what;
        KeyEvent event;
        char const* text;
    };
    // Caret 1 in "old" separates the two outcomes: the letter discards the old text and leaves
    // "x", while the paste puts "AB" between "o" and "ld".
    Case const cases[] = {
        {"a letter starts a new search", letter('x'), "x"},
        {"a paste inserts at the caret", paste("AB"), "oABld"},
        {"\"/\" only focuses", letter('/'), "old"},
        {"Ctrl with a letter does nothing", letter('x', true), "old"},
    };
    for (Case const& c : cases) {
        // Focus is cleared for each case because these rules apply to keys that arrive outside the
        // box. In a focused box a letter is added to the text instead.
        model->focus.clear();
        set_text(model->search, "old", 1);
        EXPECT_TRUE(model->key(c.event)) << c.what;
        EXPECT_EQ(model->search.text, c.text) << c.what;
        EXPECT_EQ(model->focus, std::string(c.event.command ? "" : "search")) << c.what;
    }
    // Ctrl+F selects the whole search text.
    model->focus.clear();
    set_text(model->search, "old", 1);
    model->key(letter('f', true));
    EXPECT_EQ(model->focus, "search");
    EXPECT_EQ(model->search.anchor, 0u);
    EXPECT_EQ(model->search.caret, 3u);
    EXPECT_TRUE(model->search.all_selected);
}

TEST_F(BrowserKeys, LocalTypingFiltersAtOnceAndDropsTheSelection) {
    local();
    model->select(ui::BrowserEntry{1, "Root A", presets() / "Root A.vlmrt", 0});
    model->key(letter('r'));
    EXPECT_FALSE(model->has_selection);
    // Zero means that no search is waiting: the local filter needs no request, so there is nothing
    // to postpone.
    EXPECT_EQ(model->search_due, 0.0);
    EXPECT_EQ(model->search.text, "r");
    // Down leaves the box and selects the first entry the filter lists.
    model->key(press(KeyKind::down));
    EXPECT_EQ(model->focus, "");
    ASSERT_TRUE(model->has_selection);
    EXPECT_EQ(model->selection.name, "Root A");
}

// The wait after a keystroke is 0.45: at 1.0 it sets the deadline to 1.45, and at 1.3 it starts
// over and sets 1.75. The tick at 1.5 is past the first deadline and must send nothing; the one at
// 1.8 sends a single request for "ab".
TEST_F(BrowserKeys, CommunitySearchIsPostponedByEachKeystroke) {
    cards(3);
    tick(1.0);
    model->focus_on("search");
    std::size_t const sent = transport->open("presets").size();
    model->key(letter('a'));
    EXPECT_DOUBLE_EQ(model->search_due, 1.45);
    tick(1.3);
    model->key(letter('b'));
    EXPECT_DOUBLE_EQ(model->search_due, 1.75);
    tick(1.5);
    EXPECT_EQ(transport->open("presets").size(), sent);
    tick(1.8);
    EXPECT_EQ(transport->open("presets").size(), sent + 1);
    EXPECT_EQ(model->applied_search, "ab");
    answer_page({4, 5}, false);

    // Enter sends at once; the new page is still loading, so nothing is selected.
    model->key(letter('c'));
    model->key(press(KeyKind::enter));
    EXPECT_EQ(model->search_due, 0.0);
    EXPECT_EQ(model->focus, "");
    EXPECT_EQ(model->applied_search, "abc");
    EXPECT_EQ(transport->open("presets").size(), 1u);
    EXPECT_FALSE(model->has_selection);
    answer_page({6, 7}, false);

    // Enter on an unchanged query selects the first card listed.
    model->focus_on("search");
    model->key(press(KeyKind::enter));
    ASSERT_TRUE(model->has_selection);
    EXPECT_EQ(model->selection.id, 6);
    // Tab leaves the box and the selection alone.
    model->clear_selection();
    model->focus_on("search");
    model->key(press(KeyKind::tab));
    EXPECT_EQ(model->focus, "");
    EXPECT_FALSE(model->has_selection);
    // Tab in the search box only leaves the box; pressed on the list, the same key moves the
    // keyboard to the sidebar.
    EXPECT_FALSE(model->sidebar_focus);
}

TEST_F(BrowserKeys, ListMovesByRowsOfTheGrid) {
    cards(30);
    model->columns = 4;
    model->move_selection(0);
    struct Step {
        KeyKind key;
        bool list_view;
        long long id;
    };
    // With 4 columns a row step is 4 and a page step is 4 rows, or 16: from 1, down gives 5 and
    // page down 21, and the next page down would be 37 but is held at 30. Page up from 30 gives
    // 14. In the list view a row is one card, so down gives 15 and page down 19. Forward delete
    // moves nothing, yet it still counts as used.
    Step const steps[] = {
        {KeyKind::down, false, 5},           {KeyKind::page_down, false, 21},
        {KeyKind::page_down, false, 30},     {KeyKind::up, false, 26},
        {KeyKind::left, false, 25},          {KeyKind::right, false, 26},
        {KeyKind::home, false, 1},           {KeyKind::end, false, 30},
        {KeyKind::page_up, false, 14},       {KeyKind::down, true, 15},
        {KeyKind::page_down, true, 19},      {KeyKind::up, true, 18},
        {KeyKind::forward_delete, true, 18},
    };
    for (Step const& step : steps) {
        model->list_view = step.list_view;
        EXPECT_TRUE(model->key(press(step.key)));
        EXPECT_EQ(model->selection.id, step.id) << static_cast<int>(step.key);
    }
}

TEST_F(BrowserKeys, EnterActivatesTheSelection) {
    local();
    // A local file loads and the browser closes.
    model->select(ui::BrowserEntry{1, "Root A", presets() / "Root A.vlmrt", 0});
    model->key(press(KeyKind::enter));
    ASSERT_EQ(host.loaded_files.size(), 1u);
    EXPECT_EQ(host.loaded_files[0], presets() / "Root A.vlmrt");
    EXPECT_EQ(host.closes, 1);
    // A folder opens.
    model->select(ui::BrowserEntry{0, "Factory Presets", factory(), 0});
    model->key(press(KeyKind::enter));
    EXPECT_EQ(model->folder, factory());
    // The count stays at the 1 from the file above, because opening a folder keeps the browser
    // open.
    EXPECT_EQ(host.closes, 1);
}

// A card has to be fetched first, so Enter starts one download and, unlike with a local file, does
// not close the browser.
TEST_F(BrowserKeys, EnterOnACardLoadsItAndStaysOpen) {
    cards(2);
    model->move_selection(0);
    model->key(press(KeyKind::enter));
    EXPECT_EQ(transport->open("download").size(), 1u);
    EXPECT_EQ(host.closes, 0);
}

TEST_F(BrowserKeys, BackspaceGoesOneLevelUp) {
    local();
    model->show_folder(factory() / "BASS");
    model->key(press(KeyKind::backspace));
    EXPECT_EQ(model->folder, factory());
    model->key(press(KeyKind::backspace));
    // The library root is held as an empty path, not as the path of the presets folder.
    EXPECT_EQ(model->folder, fs::path());
    int const before = model->changes;
    model->key(press(KeyKind::backspace));
    EXPECT_EQ(model->folder, fs::path());
    EXPECT_EQ(model->changes, before);
}

TEST_F(BrowserKeys, KeysRightAfterAFormClosedAreSwallowed) {
    local();
    tick(1.0);
    model->open_form(ui::Form::new_local_folder, 0);
    model->close_form();
    // The key reports true although it has no effect, so it is not handed on as unused. The
    // interval began with close_form at 1.0 and is over by the tick at 1.2.
    EXPECT_TRUE(model->key(letter('a')));
    EXPECT_EQ(model->focus, "");
    EXPECT_EQ(model->search.text, "");
    tick(1.2);
    model->key(letter('a'));
    EXPECT_EQ(model->search.text, "a");
}

TEST_F(BrowserKeys, TabMovesOverTheFormsFields) {
    local();
    model->open_form(ui::Form::sign_in, 0);
    // open_form puts the focus in field.0; clearing it checks that Tab finds the first field from
    // no focus at all.
    model->focus.clear();
    struct Step {
        bool shift;
        char const* focus;
    };
    // The sign-in form has two fields, so Tab wraps from field.1 to field.0 and Shift+Tab from
    // field.0 back to field.1.
    Step const steps[] = {
        {false, "field.0"}, {false, "field.1"}, {false, "field.0"}, {true, "field.1"}, {true, "field.0"}};
    for (Step const& step : steps) {
        EXPECT_TRUE(model->key(press(KeyKind::tab, step.shift)));
        EXPECT_EQ(model->focus, step.focus);
    }
    model->close_form();
    model->open_form(ui::Form::account, 0); // buttons only
    model->focus.clear();
    model->key(press(KeyKind::tab));
    EXPECT_EQ(model->focus, "");
}

TEST_F(BrowserKeys, TheTagFieldTakesOnlyTagCharacters) {
    local();
    model->open_form(ui::Form::edit, 0);
    model->focus_on("field.2");
    set_text(model->form_fields[2], "", 0);
    model->form_error = "Old error.";
    // Capital A is stored as "a", while "#", "5", "!" and the code 0xE9 are dropped. The dropped
    // ones still return true, so a refused key counts as used and is not treated as a key for the
    // list.
    for (int c : {int{'A'}, int{'-'}, int{' '}, int{','}, int{'#'}, int{'5'}, int{'!'}, 0xE9, int{'b'}})
        EXPECT_TRUE(model->key(letter(c)));
    EXPECT_EQ(model->form_fields[2].text, "a- ,b");
    EXPECT_EQ(model->form_error, "");
    // The paste goes through the same filter: " Hi #Tag!" becomes " hi tag" before it is inserted
    // at the caret.
    model->key(paste(" Hi #Tag!"));
    EXPECT_EQ(model->form_fields[2].text, "a- ,b hi tag");
    model->key(paste("#!1"));
    EXPECT_EQ(model->form_fields[2].text, "a- ,b hi tag");
    // Ctrl keys reach the field: Ctrl+A then a letter replaces everything.
    model->key(letter('a', true));
    model->key(letter('Z'));
    EXPECT_EQ(model->form_fields[2].text, "z");

    // Backspace removes the final space, then the whole last tag with its comma.
    set_text(model->form_fields[2], "a, b, ", 6);
    model->key(press(KeyKind::backspace));
    EXPECT_EQ(model->form_fields[2].text, "a, b,");
    EXPECT_EQ(model->form_fields[2].caret, 5u);
    model->key(press(KeyKind::backspace));
    EXPECT_EQ(model->form_fields[2].text, "a, ");
    EXPECT_EQ(model->form_fields[2].caret, 3u);
    EXPECT_EQ(model->form_fields[2].anchor, 3u);
    // Not at the end of a separator: an ordinary backspace.
    model->key(press(KeyKind::left));
    model->key(press(KeyKind::backspace));
    EXPECT_EQ(model->form_fields[2].text, "a ");
    // Other fields take any character.
    model->focus_on("field.0");
    set_text(model->form_fields[0], "", 0);
    model->key(letter('#'));
    model->key(letter('7'));
    EXPECT_EQ(model->form_fields[0].text, "#7");
}

TEST_F(BrowserKeys, NothingReachesAFieldWhileBusy) {
    local();
    model->open_form(ui::Form::edit, 0);
    // Both kinds of field are tried, since the tag field treats letters, pastes and Backspace in
    // its own way and has to respect form_busy there too.
    for (char const* field : {"field.0", "field.2"}) {
        model->focus_on(field);
        std::size_t const f = static_cast<std::size_t>(field[6] - '0');
        set_text(model->form_fields[f], "ab, ", 4);
        model->form_busy = true;
        model->key(letter('c'));
        model->key(paste("d"));
        model->key(press(KeyKind::backspace));
        EXPECT_EQ(model->form_fields[f].text, "ab, ") << field;
        model->form_busy = false;
    }
}

TEST_F(BrowserKeys, SidebarKeys) {
    library();
    start_as_guest();
    model->open();
    fs::path const root = model->library.path;
    struct Case {
        char const* what;
        std::function<void()> setup;
        KeyEvent event;
        std::function<void()> check;
    };
    // The rows run from the feeds, with TRENDING at the top and MY PRESETS at the bottom, over All
    // Installed and the library's folders to User Presets. The first and the last row have no
    // neighbour beyond them, so Up and Down show the same row again.
    std::vector<Case> const cases = {
        {"Up from TRENDING shows TRENDING again without its tag",
         [&] {
             model->show_feed(Feed::trending);
             model->tag = "bass";
         },
         press(KeyKind::up),
         [&] {
             EXPECT_TRUE(model->community_view);
             EXPECT_EQ(model->feed, Feed::trending);
             EXPECT_EQ(model->tag, "");
         }},
        {"Down from MY PRESETS opens All Installed",
         [&] {
             model->show_feed(Feed::my_presets);
             // For a guest, MY PRESETS brings up the sign-in form. It is closed here so that the
             // key is tried on the sidebar alone.
             model->close_form();
         },
         press(KeyKind::down),
         [&] {
             EXPECT_FALSE(model->community_view);
             EXPECT_EQ(model->folder, fs::path());
         }},
        {"Up from All Installed reaches MY PRESETS without leaving the sign-in form open",
         [&] { model->show_folder(root); }, press(KeyKind::up),
         [&] {
             EXPECT_TRUE(model->community_view);
             EXPECT_EQ(model->feed, Feed::my_presets);
             EXPECT_EQ(model->form, ui::Form::none);
         }},
        {"Down from the last row shows it again", [&] { model->show_folder(ui::user_presets_dir()); },
         press(KeyKind::down), [&] { EXPECT_EQ(model->folder, ui::user_presets_dir()); }},
        {"Right on a collapsed row expands it", [&] { model->show_folder(factory()); }, press(KeyKind::right),
         [&] {
             EXPECT_TRUE(model->expanded.count(factory()));
             EXPECT_EQ(model->folder, factory());
         }},
        {"Left on an expanded row collapses it",
         [&] {
             model->show_folder(factory());
             model->expanded.insert(factory());
         },
         press(KeyKind::left),
         [&] {
             EXPECT_FALSE(model->expanded.count(factory()));
             EXPECT_EQ(model->folder, factory());
         }},
        {"Left on a collapsed depth-2 row shows its parent",
         [&] {
             model->expanded.insert(factory());
             model->show_folder(factory() / "BASS");
         },
         press(KeyKind::left), [&] { EXPECT_EQ(model->folder, factory()); }},
        {"Left at depth 0 does nothing", [&] { model->show_folder(root); }, press(KeyKind::left),
         [&] { EXPECT_EQ(model->folder, fs::path()); }},
        {"Enter goes back to the list", [&] { model->show_folder(root); }, press(KeyKind::enter),
         [&] {
             EXPECT_FALSE(model->sidebar_focus);
             EXPECT_TRUE(model->has_selection);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Folders left expanded by an earlier case would add rows and change what Left, Right and
        // Down do.
        model->expanded.clear();
        c.setup();
        // Set after setup, whose calls may move the keyboard elsewhere. The key then goes to
        // sidebar_key directly and does not pass through key().
        model->sidebar_focus = true;
        model->sidebar_key(c.event);
        c.check();
        if (c.event.code != KeyKind::enter) {
            EXPECT_TRUE(model->sidebar_focus);
        }
    }
    // Tab hands the keyboard between the list and the sidebar (once the closed form is wiped).
    tick(1.0);
    model->sidebar_focus = false;
    model->key(press(KeyKind::tab));
    EXPECT_TRUE(model->sidebar_focus);
    model->key(press(KeyKind::tab));
    EXPECT_FALSE(model->sidebar_focus);
}

} // namespace
} // namespace velmorant::test
