/*
 * Checks the browser's lists and what a user does with them: the folder tree, filtering, stepping
 * and loading, first on preset files in the temporary home and then on community cards from the
 * fake transport. The local tests have their files written before the model opens, then read its
 * lists or watch what the recording host was asked to load. The community tests start signed in,
 * with the first page request still open; they answer pages and downloads by hand, and a tick lets
 * the model take up the answers. The last test covers how forms are filled when they open.
 */
#include "browser/model/browser_lists.h"
#include "browser/model/browser_model.h"

#include "tests/browser/model/browser_fixture.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

namespace fs = std::filesystem;

// Root files, factory folders two deep and User Presets with sub-folders.
class BrowserLibrary : public BrowserFixture {
protected:
    // The files are written before open(), so that its scan finds them. They make 16 entries, 6
    // library presets, 3 user presets and 7 folders, and ARescanCutShortLogsOneLine sets its
    // bounds of 16 and 15 by that figure.
    void SetUp() override {
        BrowserFixture::SetUp();
        write_preset(presets() / "Root A.vlmrt", 60, "Ann");
        write_preset(presets() / "root b.vlmrt");
        write_preset(factory() / "BASS" / "Sub Deep.vlmrt", 36);
        write_preset(factory() / "BASS" / "Wobble.vlmrt");
        write_preset(factory() / "BASS" / "DEEP" / "Abyss.vlmrt");
        // The name is split because a hex escape takes in every hex digit that follows it: written
        // in one piece, the "c" of "clat" would become part of the escape.
        write_preset(factory() / "KEYS" /
                     "\xC3\x89"
                     "clat.vlmrt");
        write_preset(user() / "Mine.vlmrt");
        write_preset(user() / "Drafts" / "Draft One.vlmrt");
        write_preset(user() / "Drafts" / "Sub" / "Deepest.vlmrt");
        make();
        model->open();
    }

    fs::path factory() const { return presets() / "Factory Presets"; }

    // Gives "name|folder", with nothing after the bar for a file that lies directly in the folder
    // shown.
    std::vector<std::string> file_names() const {
        std::vector<std::string> out;
        for (ui::LocalEntry const& e : model->local_files()) out.push_back(e.name + "|" + e.folder);
        return out;
    }

    // Replaces the whole input, so earlier text and caret do not matter. The lists are filtered
    // when they are asked for, so the change shows in the next call without a key or a tick.
    void type(std::string const& text) {
        model->search = ui::TextInput{};
        model->search.max = 60;
        model->search.insert(text);
    }
};

TEST_F(BrowserLibrary, TreeRowsAndCounts) {
    struct Row {
        std::string label;
        int depth, count;
        bool children, open;
    };
    auto rows_of = [&] {
        std::vector<Row> out;
        for (ui::TreeRow const& r : model->tree())
            out.push_back({r.label, r.depth, r.count, r.has_children, r.expanded});
        return out;
    };
    auto expect_rows = [&](std::vector<Row> const& want, const char* what) {
        std::vector<Row> const got = rows_of();
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].label, want[i].label) << what << " row " << i;
            EXPECT_EQ(got[i].depth, want[i].depth) << what << " " << want[i].label;
            EXPECT_EQ(got[i].count, want[i].count) << what << " " << want[i].label;
            EXPECT_EQ(got[i].children, want[i].children) << what << " " << want[i].label;
            EXPECT_EQ(got[i].open, want[i].open) << what << " " << want[i].label;
        }
    };
    expect_rows({{"All Installed", 0, 6, false, true},
                 {"Factory Presets", 1, 4, true, false},
                 {"User Presets", 0, 3, true, false}},
                "collapsed");

    // Expansion is remembered per folder, even while the folder's own row is hidden.
    model->toggle_folder(factory() / "BASS" / "DEEP"); // its parent is still collapsed
    model->toggle_folder(factory());
    model->toggle_folder(user());
    // A count covers the presets at any depth below a row: BASS has 3, its own two and Abyss in
    // DEEP. All Installed has 6, two root files plus four factory ones, and leaves out the 3 in
    // User Presets. KEYS holds a file but no folder, so it has no children to expand.
    expect_rows({{"All Installed", 0, 6, false, true},
                 {"Factory Presets", 1, 4, true, true},
                 {"BASS", 2, 3, true, false},
                 {"KEYS", 2, 1, false, false},
                 {"User Presets", 0, 3, true, true},
                 {"Drafts", 1, 2, true, false}},
                "expanded");
    model->toggle_folder(factory() / "BASS");
    EXPECT_EQ(rows_of().size(), 7u); // DEEP shows up now, already expanded
    model->toggle_folder(factory());
    EXPECT_EQ(rows_of().size(), 4u);
}

TEST_F(BrowserLibrary, ListsWithAndWithoutASearch) {
    // Folders come first. User Presets has a tree row of its own and is not listed in the library
    // root.
    std::vector<ui::BrowserEntry> const root = model->entries();
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0].kind, 0);
    EXPECT_EQ(root[0].path, factory());
    EXPECT_EQ(root[1].name, "Root A");
    EXPECT_EQ(root[2].name, "root b");
    std::vector<ui::LocalEntry> const files = model->local_files();
    EXPECT_EQ(files[0].ideal_note, 60);
    EXPECT_EQ(files[0].author, "Ann");
    EXPECT_EQ(files[1].ideal_note, -1);

    // A search drops the folder entries and looks through the sub-folders as well. Files of a
    // folder come before those of its sub-folders, which is why Abyss is last.
    type("B");
    EXPECT_TRUE(model->local_folders().empty());
    EXPECT_EQ(file_names(), (std::vector<std::string>{"root b|", "Sub Deep|Factory Presets / BASS",
                                                      "Wobble|Factory Presets / BASS",
                                                      "Abyss|Factory Presets / BASS / DEEP"}));

    model->show_folder(factory());
    // The folder part is relative to the folder shown, so it is "BASS" here and "Factory Presets /
    // BASS" from the root.
    type("e");
    // The capital É is no "e": only A to Z are lowered.
    EXPECT_EQ(file_names(), (std::vector<std::string>{"Sub Deep|BASS", "Wobble|BASS"}));
    type("");
    model->show_folder(factory() / "BASS");
    EXPECT_EQ(model->entries().size(), 3u); // DEEP, then its two files
}

TEST_F(BrowserLibrary, ARescanCutShortLogsOneLine) {
    struct Case {
        std::size_t bound;
        std::vector<std::string> logs;
    };
    for (Case const& c : std::vector<Case>{{16, {}}, {15, {"preset library scan stopped at 15 entries"}}}) {
        host.logs.clear();
        model->library_bound = c.bound;
        model->rescan();
        EXPECT_EQ(host.logs, c.logs) << c.bound;
    }
}

TEST_F(BrowserLibrary, SearchInsideUserPresetsStaysInItsSubtree) {
    model->show_folder(user());
    EXPECT_TRUE(model->in_user_presets());
    EXPECT_EQ(model->local_folders().size(), 1u);
    type("d");
    EXPECT_TRUE(model->local_folders().empty());
    EXPECT_EQ(file_names(), (std::vector<std::string>{"Draft One|Drafts", "Deepest|Drafts / Sub"}));
    // The search text "d" stays in force when the folder changes. From the root it finds Sub Deep
    // but neither Draft One nor Deepest, since User Presets is outside the library's scope.
    model->show_folder(model->library.path);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"Sub Deep|Factory Presets / BASS"})); // not Deepest
}

TEST_F(BrowserLibrary, NonAsciiCapitalsMatchOnlyThemselves) {
    struct Case {
        std::string search;
        std::size_t hits;
    };
    // The capital É is the bytes C3 89 and the small é is C3 A9. Lowering turns "CLAT" into "clat"
    // but leaves these bytes alone, so the first two searches match the file name and the last
    // does not.
    for (Case const& c : std::vector<Case>{{"\xC3\x89"
                                            "CLAT",
                                            1},
                                           {"\xC3\x89"
                                            "clat",
                                            1},
                                           {"\xC3\xA9"
                                            "clat",
                                            0}}) {
        type(c.search);
        EXPECT_EQ(model->local_files().size(), c.hits) << c.search;
    }
}

TEST_F(BrowserLibrary, IdealNoteIsReadAgainOnlyAfterTheFileChanged) {
    fs::path const file = presets() / "Root A.vlmrt";
    EXPECT_EQ(model->ideal_note_of(file), 60);
    fs::file_time_type const stamp = fs::last_write_time(file);
    write_preset(file, 72, "Bo");
    // Writing the file moved its time. Putting the old one back hides the change, so the note
    // stays at 60 although the file now says 72; with a time five seconds later the file is read
    // again.
    fs::last_write_time(file, stamp);
    EXPECT_EQ(model->ideal_note_of(file), 60); // trusted while the time holds
    fs::last_write_time(file, stamp + std::chrono::seconds(5));
    EXPECT_EQ(model->ideal_note_of(file), 72);
    EXPECT_EQ(model->seen.at(file).author, "Bo");

    // The temporary stream is closed at the end of this statement, so no late write can move the
    // time that is set next.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "junk";
    fs::last_write_time(file, stamp + std::chrono::seconds(9));
    EXPECT_EQ(model->ideal_note_of(file), -1);
    EXPECT_EQ(model->seen.at(file).author, "");

    // The lists ask for the time another way; both must agree, or every rebuild would read again.
    model->local_files();
    for (auto const& [path, entry] : model->seen)
        EXPECT_EQ(entry.modified, fs::last_write_time(path)) << path;

    fs::path const missing = presets() / "nothing.vlmrt";
    EXPECT_EQ(model->ideal_note_of(missing), -1);
    EXPECT_EQ(model->seen.count(missing), 0u);
}

TEST_F(BrowserLibrary, MoveSelectionClampsAndActivatingAFolderOpensIt) {
    // With nothing selected a move lands on the first entry, here the Factory Presets folder.
    // Further moves are held at either end and do not wrap, unlike step_preset.
    model->move_selection(-1);
    EXPECT_EQ(model->selection.path, factory());
    model->move_selection(-1);
    EXPECT_EQ(model->selection.path, factory());
    model->move_selection(1000000);
    EXPECT_EQ(model->selection.name, "root b");
    EXPECT_TRUE(model->reveal_selection);

    ui::BrowserEntry const bass{0, "BASS", factory() / "BASS", 0};
    model->activate(bass);
    EXPECT_EQ(model->folder, factory() / "BASS");
    EXPECT_EQ(model->expanded.count(factory()), 1u);
    EXPECT_FALSE(model->has_selection);

    model->loaded_card = 9;
    model->activate(ui::BrowserEntry{1, "Wobble", factory() / "BASS" / "Wobble.vlmrt", 0});
    EXPECT_EQ(host.loaded_files.back(), factory() / "BASS" / "Wobble.vlmrt");
    // A local file takes the place of the loaded card, so the remembered card 9 must be forgotten.
    EXPECT_EQ(model->loaded_card, 0);
}

TEST_F(BrowserLibrary, LocalSteppingWrapsWithinItsScope) {
    fs::path const abyss = factory() / "BASS" / "DEEP" / "Abyss.vlmrt";
    fs::path const eclat = factory() / "KEYS" /
                           "\xC3\x89"
                           "clat.vlmrt";
    struct Case {
        const char* what;
        fs::path folder;
        fs::path file;
        int delta;
        fs::path loads;
    };
    // The library scope in order is Root A, root b, Sub Deep, Wobble, Abyss, Éclat; that of User
    // Presets is Mine, Draft One, Deepest. Only the sign of the delta counts: 3 from the last file
    // gives the first one, and -2 from the first gives the last. Inside User Presets the scope is
    // the whole of it, even when a sub-folder is shown.
    std::vector<Case> const cases = {
        {"forward without a file starts at the first", {}, {}, 1, presets() / "Root A.vlmrt"},
        {"backward without a file starts at the last", {}, {}, -1, eclat},
        {"forward from the last wraps", {}, eclat, 3, presets() / "Root A.vlmrt"},
        {"backward from the first wraps", {}, presets() / "Root A.vlmrt", -2, eclat},
        {"files come before sub-folders", {}, factory() / "BASS" / "Wobble.vlmrt", 1, abyss},
        {"a file that is not listed starts at the first",
         {},
         factory() / "KEYS" / "x.vlmrt",
         1,
         presets() / "Root A.vlmrt"},
        {"User Presets is out of the library's scope", {}, user() / "Mine.vlmrt", -1, eclat},
        {"a factory file outside User Presets starts at its first", user(), eclat, 1, user() / "Mine.vlmrt"},
        {"... or its last", user() / "Drafts", eclat, -1, user() / "Drafts" / "Sub" / "Deepest.vlmrt"},
        {"User Presets wraps in itself", user() / "Drafts" / "Sub",
         user() / "Drafts" / "Sub" / "Deepest.vlmrt", 1, user() / "Mine.vlmrt"},
    };
    for (Case const& c : cases) {
        model->show_folder(c.folder.empty() ? model->library.path : c.folder);
        host.file = c.file;
        host.loaded_files.clear();
        model->step_preset(c.delta);
        ASSERT_EQ(host.loaded_files.size(), 1u) << c.what;
        EXPECT_EQ(host.loaded_files[0], c.loads) << c.what;
        fs::path const parent = c.loads.parent_path();
        // The model moves to the folder of the file it loaded, with the root again held as an
        // empty path.
        EXPECT_EQ(model->folder, parent == presets() ? fs::path() : parent) << c.what;
        EXPECT_EQ(model->selection.path, c.loads) << c.what;
    }
    host.loaded_files.clear();
    model->step_preset(0);
    EXPECT_TRUE(host.loaded_files.empty());
}

TEST_F(BrowserFixture, SteppingWithNoPresetsDoesNothing) {
    make();
    model->step_preset(1);
    EXPECT_TRUE(host.loaded_files.empty());
}

// ---- community lists ----

class BrowserCommunity : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        start_as_user();
        // Leaves the request for the first page open; a test answers it with the cards it needs.
        model->show_feed(community::Feed::newest);
    }

    // Goes over all requests sent, answered ones included, since open() would miss a page that has
    // already been answered.
    std::size_t page_requests() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < transport->sent.size(); ++i) n += transport->route(i) == "presets";
        return n;
    }
};

TEST_F(BrowserCommunity, SteppingAcrossPages) {
    struct Case {
        const char* what;
        long long loaded;
        int delta;
        std::vector<std::vector<long long>> later; // pages answered after the first; {} fails
        long long activates;                       // 0: nothing
    };
    // Successful answers here claim that more pages follow, so only a page without a new card ends
    // the loading: {4, 5} or {6} for the second time. The step then wraps to the last card, 5 or
    // 6. Forward needs just the next page: from card 3 it lands on 4, the first new one.
    std::vector<Case> const cases = {
        {"forward inside the page", 1, 1, {}, 2},
        {"forward without a loaded card starts at the first", 0, 1, {}, 1},
        {"forward from the last card fetches the next page", 3, 1, {{4, 5}}, 4},
        {"a failed page ends the step silently", 3, 1, {{}}, 0},
        {"backward inside the page", 2, -1, {}, 1},
        {"backward from the first loads every page, then wraps to the last", 1, -1, {{4, 5}, {4, 5}}, 5},
        {"backward with the loaded card elsewhere also loads every page", 0, -1, {{4, 5}, {6}, {6}}, 6},
    };
    for (Case const& c : cases) {
        model->community.refresh();
        answer_page({1, 2, 3}, true);
        model->loaded_card = c.loaded;
        model->clear_selection();
        // Downloads started by earlier cases are not answered in this test, so only the difference
        // counts.
        std::size_t const downloads_before = transport->open("download").size();
        model->step_preset(c.delta);
        for (std::vector<long long> const& page : c.later) {
            // The step waits in pending_step while a page is missing. The last answer must clear
            // it even when that answer is a failure, or a later page would still trigger the step.
            ASSERT_EQ(model->pending_step, c.delta) << c.what;
            if (page.empty()) {
                reply("presets", 500, "{}");
            } else {
                answer_page(page, true);
            }
        }
        EXPECT_EQ(model->pending_step, 0) << c.what;
        if (c.activates == 0) {
            EXPECT_FALSE(model->has_selection) << c.what;
            EXPECT_EQ(transport->open("download").size(), downloads_before) << c.what;
        } else {
            EXPECT_TRUE(model->has_selection) << c.what;
            EXPECT_EQ(model->selection.id, c.activates) << c.what;
            EXPECT_EQ(model->loading_card, c.activates) << c.what;
        }
    }
}

TEST_F(BrowserCommunity, SteppingWithoutMorePagesWraps) {
    answer_page({1, 2, 3}, false);
    model->loaded_card = 3;
    model->step_preset(1);
    EXPECT_EQ(model->selection.id, 1);
    model->loaded_card = 1;
    model->step_preset(-1);
    EXPECT_EQ(model->selection.id, 3);
}

TEST_F(BrowserCommunity, MovingToTheLastCardAsksForTheNextPage) {
    answer_page({1, 2, 3}, true);
    std::size_t const before = page_requests();
    // Nothing is selected yet, so a move by 1 picks the first card, not the second. More cards
    // follow it in the list, so no page is asked for.
    model->move_selection(1);
    EXPECT_EQ(model->selection.id, 1);
    EXPECT_EQ(page_requests(), before);
    model->move_selection(1000000);
    EXPECT_EQ(model->selection.id, 3);
    EXPECT_EQ(page_requests(), before + 1);
    EXPECT_EQ(model->selected_card()->title, "Card 3");
}

// A preset file whose first oscillator is a sampler naming a sample of its maker's computer.
std::string sampler_preset(int pitch_class) {
    ui::Patch patch;
    patch.name = fxp::detail::stable_name("Their Name");
    patch.author = fxp::detail::stable_name("their author");
    patch.oscillators[0].kind = ui::OscKind::Sampler;
    patch.oscillators[0].on = 1;
    std::strcpy(patch.oscillators[0].sample, "/home/them/kick.wav");
    // This second sampler is not switched on here, but its sample name has to go as well when the
    // preset arrives as a download.
    patch.oscillators[2].kind = ui::OscKind::Sampler;
    std::strcpy(patch.oscillators[2].sample, "off.wav");
    patch.osc_order.count = 2;
    patch.osc_order.items[0] = 0;
    patch.osc_order.items[1] = 2;
    std::vector<std::uint8_t> const bytes = fxp::encode(patch, pitch_class);
    // Built from the byte range and not as a C string, because encoded bytes may contain zeros
    // that would cut the text short.
    return std::string(bytes.begin(), bytes.end());
}

void answer_download(FakeTransport& transport, long long id, std::string const& bytes) {
    // The query must match in full, so id 1 does not also answer id 10. Other downloads stay open,
    // and when none matches nothing happens.
    for (std::size_t i : transport.open("download"))
        if (transport.query(i) == "&id=" + std::to_string(id)) transport.answer(i, 200, bytes);
}

TEST_F(BrowserCommunity, ADownloadArrivesWithoutSampleNamesUnderTheCardsNames) {
    answer_page({1, 2}, false);
    model->activate(ui::BrowserEntry{2, "Card 1", {}, 1});
    answer_download(*transport, 1, sampler_preset(7));
    tick(clock + 0.1);
    ASSERT_EQ(host.loaded_patches.size(), 1u);
    ui::Patch const& patch = host.loaded_patches[0].first;
    EXPECT_EQ(host.loaded_patches[0].second, 7);
    EXPECT_STREQ(patch.name, "Card 1");
    EXPECT_STREQ(patch.author, "maker1");
    // The whole buffer is checked: a zero in the first place alone would look like an empty name
    // while the remaining letters were still stored behind it.
    for (int slot : {0, 2})
        for (char b : patch.oscillators[static_cast<std::size_t>(slot)].sample) ASSERT_EQ(b, 0) << slot;
    EXPECT_EQ(model->loaded_card, 1);
    ASSERT_TRUE(model->loaded_patch);
    EXPECT_STREQ(model->loaded_patch->name, "Card 1");
    EXPECT_EQ(model->loaded_pitch_class, 7);
    EXPECT_EQ(model->loading_card, 0);
    EXPECT_EQ(model->toast_text, "Loaded Card 1. Save it locally to keep it.");

    // Held now: loading it again needs no request.
    std::size_t const sent = transport->sent.size();
    model->load(1);
    EXPECT_EQ(transport->sent.size(), sent);
    EXPECT_EQ(host.loaded_patches.size(), 2u);
}

TEST_F(BrowserCommunity, TwoQuickLoadsLoadTheSecondAndKeepBothFiles) {
    answer_page({1, 2}, false);
    model->load(1);
    model->load(2);
    // Card 1 has been overtaken by the second load, so its file is kept but not passed to the
    // host.
    answer_download(*transport, 1, sampler_preset(1));
    answer_download(*transport, 2, sampler_preset(2));
    tick(clock + 0.1);
    ASSERT_EQ(host.loaded_patches.size(), 1u);
    EXPECT_STREQ(host.loaded_patches[0].first.name, "Card 2");
    EXPECT_EQ(model->downloads.size(), 2u);
    EXPECT_EQ(model->downloads.count(1), 1u);
}

TEST_F(BrowserCommunity, DownloadFailuresAndUnreadableFilesAreToasted) {
    answer_page({1, 2}, false);
    model->load(1);
    transport->answer(transport->open("download")[0], 200, "not a preset");
    tick(clock + 0.1);
    EXPECT_EQ(model->toast_text, "This preset can't be read. It may need a newer plugin version.");
    EXPECT_TRUE(host.loaded_patches.empty());

    model->load(2);
    transport->answer(transport->open("download")[0], 500, "{}");
    tick(clock + 0.1);
    EXPECT_FALSE(model->toast_text.empty());
    EXPECT_EQ(model->downloads.count(2), 0u);
    EXPECT_EQ(model->loading_card, 2);

    std::size_t const sent = transport->sent.size();
    model->load(99); // not in the list
    EXPECT_EQ(transport->sent.size(), sent);
}

TEST_F(BrowserCommunity, TheThirtyThirdDownloadDropsTheLowestId) {
    answer_page({50, 5}, false);
    // Ids 10 to 41 fill the store with its 32 entries without any traffic, so the next download is
    // one too many and pushes out 10.
    for (long long id = 10; id < 42; ++id) model->downloads.emplace(id, std::string(3, 'x'));
    model->load(50);
    answer_download(*transport, 50, sampler_preset(0));
    tick(clock + 0.1);
    EXPECT_EQ(model->downloads.size(), 32u);
    EXPECT_EQ(model->downloads.count(10), 0u);
    EXPECT_EQ(model->downloads.count(50), 1u);

    // Card 5 has the lowest id of all, yet it must survive its own arrival: 11, the lowest of the
    // older ones, goes instead.
    model->load(5);
    answer_download(*transport, 5, sampler_preset(0));
    tick(clock + 0.1);
    EXPECT_EQ(model->downloads.size(), 32u);
    EXPECT_EQ(model->downloads.count(11), 0u);
    EXPECT_EQ(model->downloads.count(5), 1u);
}

// ---- forms ----

TEST_F(BrowserCommunity, OpeningFormsSetsLimitsAndPrefills) {
    answer_page({1}, false);
    host.patch.name = "Init";
    struct Case {
        ui::Form form;
        long long item;
        int fields;
        std::array<std::size_t, 3> max;
        std::array<std::string, 3> text;
    };
    model->library_folder = "/";
    // Each form opens over the one before, with no close in between. Edit takes its title from the
    // listed card, so id 8, which is not listed, gives empty texts. Fields a form does not use go
    // back to a limit of 200 or keep a limit of their own, as in sign_in, but are empty either
    // way. The value 40 matches none of the forms above and gets no fields.
    for (Case const& c : std::vector<Case>{
             {ui::Form::sign_in, 0, 2, {32, 128, 128}, {"", "", ""}},
             {ui::Form::account, 0, 0, {200, 200, 200}, {"", "", ""}},
             {ui::Form::share, 0, 3, {60, 500, 130}, {"Init", "", ""}},
             {ui::Form::edit, 1, 3, {60, 500, 130}, {"Card 1", "", ""}},
             {ui::Form::edit, 8, 3, {60, 500, 130}, {"", "", ""}},
             {ui::Form::report, 1, 1, {500, 200, 200}, {"", "", ""}},
             {ui::Form::save_online, 0, 2, {60, 40, 200}, {"Init", "", ""}},
             {ui::Form::duplicate, 0, 1, {100, 200, 200}, {"Init copy", "", ""}},
             {ui::Form::rename, 0, 1, {100, 200, 200}, {"Init", "", ""}},
             {static_cast<ui::Form>(40), 0, 0, {200, 200, 200}, {"", "", ""}},
         }) {
        // Puts text into a field that the next form may not even use; open_form has to wipe it all
        // the same.
        model->form_fields[1].insert("left over");
        model->open_form(c.form, c.item);
        EXPECT_EQ(model->fields(), c.fields) << int(c.form);
        EXPECT_EQ(model->focus, c.fields > 0 ? "field.0" : "") << int(c.form);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(model->form_fields[i].max, c.max[i]) << int(c.form) << " " << i;
            EXPECT_EQ(model->form_fields[i].text, c.text[i]) << int(c.form) << " " << i;
            EXPECT_EQ(model->form_fields[i].caret, c.text[i].size()) << int(c.form) << " " << i;
        }
    }
    model->close_form();
    EXPECT_EQ(model->closing_form, static_cast<ui::Form>(40));
}

} // namespace
} // namespace velmorant::test
