/*
 * Drives the browser model's card, folder and save actions through a fake transport and host. A
 * test calls an action, looks at the request that was sent or the confirmation, link or copy that
 * the host received, then supplies the server's answer and checks the toast and the model's state.
 * Most tests begin with show(), which has to finish signing in and filling the card list before
 * actions can find a card by its id. The saving tests go on to the disk and compare the written
 * files byte for byte with a preset encoded on the spot.
 */
#include "browser/model/browser_model.h"

#include "tests/browser/model/browser_fixture.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmorant::test {
namespace {

namespace fs = std::filesystem;
using community::Feed;
using ui::Form;

struct CardText {
    long long id;
    std::string title;
    std::string extra; // further members, each led by a comma
};

// Builds the server's answer for a list of cards, with "more" false so that the page is the last
// one. Titles go in unescaped, so they must not contain quotes or backslashes. One card {1, "A",
// ""} gives an item with id 1, title "A" and creator "maker".
std::string page_of(std::vector<CardText> const& cards) {
    std::string text = "{\"items\":[";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i) text += ',';
        text += "{\"id\":" + std::to_string(cards[i].id) + ",\"title\":\"" + cards[i].title +
                "\",\"creator\":\"maker\"" + cards[i].extra + "}";
    }
    return text + "],\"more\":false}";
}

// Encodes a patch that differs from the default in its name alone, plus the pitch class. The
// saving tests use it as the body of a download.
std::string preset_bytes(std::string const& name, int pitch_class) {
    ui::Patch patch;
    patch.name = fxp::detail::stable_name(name);
    std::vector<std::uint8_t> const bytes = fxp::encode(patch, pitch_class);
    return std::string(bytes.begin(), bytes.end());
}

std::string read_bytes(fs::path const& file) {
    // A file that can't be opened reads as an empty string, so a comparison with encoded bytes
    // fails instead of throwing.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A signed-in user on the NEW feed showing the given cards.
class BrowserActions : public BrowserFixture {
protected:
    void show(std::vector<CardText> const& cards) {
        start_as_user();
        model->show_feed(Feed::newest);
        // The feed asks for its tags as well as its presets, and both are answered so that no
        // request from the setup is left over.
        for (std::size_t i : transport->open("tags")) transport->answer(i, 200, "{\"tags\":[]}");
        reply("presets", 200, page_of(cards));
        // Confirms that the page was parsed in full; otherwise a later lookup by id would fail for
        // a reason unrelated to the test.
        ASSERT_EQ(model->community.list.cards.size(), cards.size());
    }

    std::string last_body(std::string const& route) const {
        // The transport hands out indexes into its sent list, and the last one is the newest
        // request. The "(none)" text contains no JSON, so a search for a member fails when nothing
        // was sent.
        std::vector<std::size_t> const open = transport->open(route);
        return open.empty() ? std::string("(none)") : transport->sent[open.back()].request.body;
    }

    void answer_download(long long id, std::string const& bytes) {
        // The query is compared as a whole, so answering id 1 does not also answer id 10.
        for (std::size_t i : transport->open("download"))
            if (transport->query(i) == "&id=" + std::to_string(id)) transport->answer(i, 200, bytes);
        tick(clock + 0.1);
    }
};

TEST_F(BrowserActions, LikingToggles) {
    show({{1, "Liked", ",\"liked\":true"}, {2, "Plain", ""}});
    model->like(1);
    // The request carries the wanted state, not a toggle command: card 1 was liked, so false is
    // sent.
    EXPECT_NE(last_body("like").find("\"value\":false"), std::string::npos);
    reply("like", 200, "{\"likes\":4}");
    EXPECT_TRUE(model->toast_text.empty()); // only a failure is toasted
    EXPECT_FALSE(model->community.find(1)->liked);

    model->like(2);
    EXPECT_NE(last_body("like").find("\"value\":true"), std::string::npos);
    reply("like", 500, "{}");
    EXPECT_FALSE(model->toast_text.empty());

    // An id that is not in the list must have no effect at all: no request, no confirmation and no
    // page opened.
    std::size_t const sent = transport->sent.size();
    model->like(99); // not in the list
    model->favorite(99);
    model->remove(99);
    model->open_web(99);
    model->copy_link(99);
    model->save_locally(99);
    EXPECT_EQ(transport->sent.size(), sent);
    EXPECT_TRUE(host.confirms.empty());
    EXPECT_TRUE(host.urls.empty());
}

TEST_F(BrowserActions, FavouritesToastBothWays) {
    // The two cards start in opposite states, so one call each covers adding and removing.
    show({{1, "A", ""}, {2, "B", ",\"favorited\":true"}});
    model->favorite(1);
    EXPECT_NE(last_body("favorite").find("\"value\":true"), std::string::npos);
    reply("favorite", 200, "{}");
    EXPECT_EQ(model->toast_text, "Added to favorites.");
    model->favorite(2);
    EXPECT_NE(last_body("favorite").find("\"value\":false"), std::string::npos);
    reply("favorite", 200, "{}");
    EXPECT_EQ(model->toast_text, "Removed from favorites.");
}

TEST_F(BrowserActions, LikingSignedOutSignsInFirstThenSetsTheLike) {
    make();
    tick(0);
    // A signed-out user works under a guest token, which is enough to list the feed.
    reply("guest.start", 200, "{\"token\":\"" + std::string(64, 'a') + "\"}");
    grant_access();
    model->show_feed(Feed::trending);
    for (std::size_t i : transport->open("tags")) transport->answer(i, 200, "{\"tags\":[]}");
    // The card already counts as liked for the guest. A plain toggle after signing in would send
    // false and take the like away, which is the case this test rules out.
    reply("presets", 200, page_of({{1, "Liked", ",\"liked\":true"}}));

    model->like(1);
    EXPECT_EQ(model->form, Form::sign_in);
    EXPECT_EQ(model->form_message, "Sign in or create an account to continue. No email needed.");
    // The like is held back, not sent under the guest session.
    EXPECT_TRUE(transport->open("like").empty());
    model->form_fields[0].text = "ada";
    model->form_fields[1].text = "12345678";
    model->submit();
    reply("login", 200, "{\"token\":\"" + std::string(64, 'c') + "\",\"user\":{\"username\":\"ada\"}}");
    EXPECT_EQ(model->toast_text, "Signed in as ada.");
    EXPECT_EQ(model->form, Form::none);
    grant_access(); // the like waited for the new session's access
    EXPECT_NE(last_body("like").find("\"value\":true"), std::string::npos); // set, not toggled
    reply("like", 200, "{\"likes\":1}");
    EXPECT_EQ(model->toast_text, "Liked.");
}

TEST_F(BrowserActions, RemovingAsksWhereFromAndDeletesOnlyOnConfirmation) {
    show({{1, "Mine", ",\"state\":\"private\""}, {2, "Out", ",\"state\":\"published\""}});
    // Selects the entry of card 1, so that the test can see when the selection is dropped.
    model->select(ui::BrowserEntry{2, "Mine", {}, 1});
    model->remove(1);
    model->remove(2);
    ASSERT_EQ(host.confirms.size(), 2u);
    // The state of the card picks the wording: the private card is deleted from the library, the
    // published one from the community.
    EXPECT_EQ(host.confirms[0].text, "Delete \"Mine\" from your library? This cannot be undone.");
    EXPECT_EQ(host.confirms[1].text, "Delete \"Out\" from the community? This cannot be undone.");
    EXPECT_EQ(host.confirms[0].label, "Delete");
    EXPECT_TRUE(transport->open("delete").empty());
    EXPECT_TRUE(model->has_selection);

    // Running the action stands for the user's click. The selection goes at once, before the
    // server has answered, and the second confirmation is left unanswered.
    host.confirms[0].action();
    EXPECT_FALSE(model->has_selection);
    EXPECT_NE(last_body("delete").find("\"id\":1"), std::string::npos);
    reply("delete", 200, "{}");
    EXPECT_EQ(model->toast_text, "Deleted.");
}

TEST_F(BrowserActions, StateChangesToastByRoute) {
    show({{1, "A", ""}});
    struct Case {
        std::string route;
        std::string toast;
    };
    for (Case const& c : std::vector<Case>{
             {"unpublish", "Unpublished. Only you can see it now."},
             {"republish", "Published again."},
             {"retry", "Trying the preview again."},
             {"delete", "Deleted."},
         }) {
        // Each request is answered before the next starts, so the toast compared belongs to this
        // route.
        model->change(1, c.route);
        reply(c.route, 200, "{}");
        EXPECT_EQ(model->toast_text, c.toast) << c.route;
    }
    model->change(7, "unpublish"); // not looked up: the id goes as it is
    reply("unpublish", 404, "{\"error\":\"Not found.\"}");
    EXPECT_NE(model->toast_text, "Unpublished. Only you can see it now.");
    EXPECT_FALSE(model->toast_text.empty());
}

TEST_F(BrowserActions, DeletingALibraryFolder) {
    show({{1, "A", ""}});
    model->show_feed(Feed::my_library);
    // Both an empty name and the bare root mean that no folder is chosen, so there is nothing to
    // ask about.
    for (std::string const none : {"", "/"}) {
        model->library_folder = none;
        model->delete_folder();
        EXPECT_TRUE(host.confirms.empty()) << none;
    }
    model->set_library_folder("Bass");
    model->delete_folder();
    ASSERT_EQ(host.confirms.size(), 1u);
    EXPECT_EQ(host.confirms[0].text, "Delete the folder \"Bass\"? Its presets are kept, without a folder.");
    EXPECT_EQ(host.confirms[0].label, "Delete");
    EXPECT_TRUE(transport->open("folder.remove").empty());
    // Asking changes nothing yet; the folder filter is dropped when the action runs.
    EXPECT_EQ(model->community.folder, "Bass");
    model->library_folder = "Other"; // what was asked about is deleted
    host.confirms[0].action();
    EXPECT_TRUE(model->library_folder.empty());
    EXPECT_EQ(model->community.folder, "");
    EXPECT_NE(last_body("folder.remove").find("\"name\":\"Bass\""), std::string::npos);
    reply("folder.remove", 200, "{}");
    EXPECT_EQ(model->toast_text, "Folder deleted.");
}

// Card 1 has a plain https address. The others have no address, a script scheme, and a user name
// in front of the host, and all three are answered as if the preset had no page.
TEST_F(BrowserActions, OnlyAPlainHttpsPageReachesTheHost) {
    std::string const page = "https://velmorant.invalid/p/1";
    show({{1, "A", ",\"url\":\"" + page + "\""},
          {2, "B", ""},
          {3, "C", ",\"url\":\"javascript:alert(1)\""},
          {4, "D", ",\"url\":\"https://user@velmorant.invalid/p\""}});
    ASSERT_EQ(model->community.find(1)->url, page);
    model->open_web(1);
    EXPECT_EQ(host.urls, std::vector<std::string>{page});
    EXPECT_EQ(model->toast_text, "Opening the preset's page in your browser.");
    model->copy_link(1);
    EXPECT_EQ(host.copies, std::vector<std::string>{page});
    EXPECT_EQ(model->toast_text, "Link copied.");

    for (long long id : {2, 3, 4}) {
        // Cleared before each call, because both actions give the same text and an old toast would
        // satisfy the check.
        model->toast_text.clear();
        model->open_web(id);
        EXPECT_EQ(model->toast_text, "This preset has no web page.") << id;
        model->toast_text.clear();
        model->copy_link(id);
        EXPECT_EQ(model->toast_text, "This preset has no web page.") << id;
    }
    EXPECT_EQ(host.urls.size(), 1u);
    EXPECT_EQ(host.copies.size(), 1u);
}

TEST_F(BrowserActions, SavingTheEditorsPresetAndReverting) {
    make();
    model->save(true);
    EXPECT_EQ(model->toast_text, "Preset saved.");
    host.save_ok = false;
    model->save(false);
    EXPECT_EQ(model->toast_text, "The preset could not be saved.");
    // The host notes the flag of both calls, including the one that failed.
    EXPECT_EQ(host.saves, (std::vector<bool>{true, false}));

    int const changes = model->changes;
    // With neither a current file nor a loaded card there is nothing to go back to: the call
    // returns false and the change counter stays put.
    EXPECT_FALSE(model->revert_current());
    EXPECT_TRUE(host.loaded_files.empty());
    EXPECT_TRUE(host.loaded_patches.empty());
    EXPECT_EQ(model->changes, changes);

    model->loaded_card = 5;
    EXPECT_FALSE(model->revert_current()); // no copy of its patch
    // The card's id is not enough; reverting needs the kept patch, which goes to the host together
    // with its pitch class.
    model->loaded_patch = std::make_unique<ui::Patch>();
    model->loaded_patch->bpm = 99;
    model->loaded_pitch_class = 4;
    EXPECT_TRUE(model->revert_current());
    ASSERT_EQ(host.loaded_patches.size(), 1u);
    EXPECT_EQ(host.loaded_patches[0].first.bpm, 99);
    EXPECT_EQ(host.loaded_patches[0].second, 4);

    host.file = presets() / "A.vlmrt"; // a current file wins
    EXPECT_TRUE(model->revert_current());
    EXPECT_EQ(host.loaded_files, std::vector<fs::path>{presets() / "A.vlmrt"});
    // Still one patch load from before, so the file was used instead of the patch, not in addition
    // to it.
    EXPECT_EQ(host.loaded_patches.size(), 1u);
}

// ---- saving community presets locally ----

TEST_F(BrowserActions, SavingLocallyWritesOnceThenSaysItIsThere) {
    show({{1, "Warm Pad", ""}});
    fs::path const file = presets() / "Community" / "Warm Pad.vlmrt";
    model->save_locally(1);
    // The downloaded preset has another name inside. The saved file must carry the card's title
    // and creator instead, while pitch class 3 is kept from the download.
    answer_download(1, preset_bytes("Their Name", 3));
    EXPECT_EQ(model->toast_text, "Saved to Installed > Community as Warm Pad.");
    ui::Patch expected;
    expected.name = "Warm Pad";
    expected.author = "maker";
    std::vector<std::uint8_t> const bytes = fxp::encode(expected, 3);
    EXPECT_EQ(read_bytes(file), std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(ui::find_folder(model->library, presets() / "Community"), nullptr); // rescanned

    std::size_t const sent = transport->sent.size();
    model->save_locally(1);
    EXPECT_EQ(transport->sent.size(), sent); // the held file is used
    EXPECT_EQ(model->toast_text, "Already saved in Installed > Community.");
    std::size_t files = 0;
    // Counting the files shows that the second save made no numbered copy and that no temporary
    // was left behind.
    for (auto const& entry : fs::directory_iterator(presets() / "Community"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A stem is limited to 237 bytes. With the six of ".vlmrt" that makes 243, leaving 12 of the 255
// bytes that common Linux file systems allow for a name. The limit counts bytes, not characters.
TEST_F(BrowserActions, ALongTitleIsSavedUnderANameThatFitsBesideItsTemporary) {
    std::string accents;
    // Each accented letter takes two bytes in UTF-8, so 120 of them make 240 bytes. A cut at 237
    // would split a letter, so 118 letters or 236 bytes remain.
    for (int i = 0; i < 120; ++i) accents += "\xC3\xA9";
    std::string accents_cut;
    for (int i = 0; i < 118; ++i) accents_cut += "\xC3\xA9";
    std::string escapes_cut;
    // A slash becomes the three bytes "%2F" in a file name. Eighty slashes need 240 bytes, and 79
    // whole escapes fill the 237 exactly.
    for (int i = 0; i < 79; ++i) escapes_cut += "%2F";
    struct Case {
        std::string title;
        std::string stem;       // of the first save
        std::string again_stem; // of a second card with the same title
    };
    // The second stem gives up two bytes for " 2", which leaves 235. Escapes then stop at 78 × 3 =
    // 234 and accents at 117 × 2 = 234, so neither is cut in the middle.
    std::vector<Case> const cases = {
        {std::string(237, 'a'), std::string(237, 'a'), std::string(235, 'a') + " 2"},
        {std::string(238, 'a'), std::string(237, 'a'), std::string(235, 'a') + " 2"},
        {std::string(256, 'b'), std::string(237, 'b'), std::string(235, 'b') + " 2"},
        {std::string(80, '/'), escapes_cut, escapes_cut.substr(0, 234) + " 2"},
        {accents, accents_cut, accents_cut.substr(0, 234) + " 2"},
    };
    std::vector<CardText> cards;
    for (Case const& c : cases) {
        // Two cards per case share a title, and the ids run from 1 in the order in which the loop
        // below walks them.
        cards.push_back({static_cast<long long>(cards.size() + 1), c.title, ""});
        cards.push_back({static_cast<long long>(cards.size() + 1), c.title, ""});
    }
    show(cards);
    long long id = 0;
    for (Case const& c : cases) {
        // The first two cases shorten to the same 237 letters, so without this the second case
        // would find its name taken and start at " 2".
        fs::remove_all(presets() / "Community");
        long long const first = id + 1;
        for (std::string const& stem : {c.stem, c.again_stem}) {
            ++id;
            model->save_locally(id);
            // Neighbouring ids give different pitch classes, so the two files of one title differ
            // and a mix-up shows in the byte comparison.
            answer_download(id, preset_bytes("x", static_cast<int>(id % 12)));
            EXPECT_EQ(model->toast_text, "Saved to Installed > Community as " + stem + ".")
                << c.title << " " << id;
            // The preset itself carries the whole title, not the cut file name.
            ui::Patch expected;
            expected.name = fxp::detail::stable_name(c.title);
            expected.author = "maker";
            std::vector<std::uint8_t> const bytes = fxp::encode(expected, static_cast<int>(id % 12));
            EXPECT_TRUE(read_bytes(presets() / "Community" / (stem + ".vlmrt")) ==
                        std::string(bytes.begin(), bytes.end()))
                << c.title << " " << id;
        }
        // The first card must still be recognised as saved after a second file with the same title
        // has joined it.
        model->save_locally(first);
        EXPECT_EQ(model->toast_text, "Already saved in Installed > Community.") << c.title;
    }
}

TEST_F(BrowserActions, AnotherPresetOfThatTitleKeepsItsFile) {
    show({{1, "Warm Pad", ""}, {2, "A/B", ""}, {3, "Broken", ""}});
    fs::path const dir = presets() / "Community";
    // Puts a different preset under the very name that card 1 would take.
    write_preset(dir / "Warm Pad.vlmrt", 60, "someone else");
    std::string const theirs = read_bytes(dir / "Warm Pad.vlmrt");
    model->save_locally(1);
    answer_download(1, preset_bytes("x", 0));
    EXPECT_EQ(model->toast_text, "Saved to Installed > Community as Warm Pad 2.");
    EXPECT_TRUE(fs::exists(dir / "Warm Pad 2.vlmrt"));
    EXPECT_EQ(read_bytes(dir / "Warm Pad.vlmrt"), theirs);

    model->save_locally(2);
    answer_download(2, preset_bytes("x", 0));
    // The slash is escaped, so the title names one file and not a folder "A" with a file "B".
    EXPECT_EQ(model->toast_text, "Saved to Installed > Community as A%2FB.");
    EXPECT_TRUE(fs::exists(dir / "A%2FB.vlmrt"));

    model->save_locally(3);
    // Bytes that don't decode are refused before anything is written.
    answer_download(3, "not a preset");
    EXPECT_EQ(model->toast_text, "This preset can't be read. It may need a newer plugin version.");
    EXPECT_FALSE(fs::exists(dir / "Broken.vlmrt"));
}

TEST_F(BrowserActions, WithoutALibraryRootNothingIsWrittenAnywhere) {
    show({{1, "Warm Pad", ""}});
    // The first save runs normally so that the model holds the preset's bytes; the later one can
    // then reach the writing step without a request.
    model->save_locally(1);
    answer_download(1, preset_bytes("x", 0));
    fs::remove_all(presets() / "Community");

    TempDir work;
    fs::path const was = fs::current_path();
    // With an empty root, a path built from it would be relative and land in the working folder.
    // An empty temporary folder makes such a stray file visible.
    fs::current_path(work.path());
    setenv("XDG_CONFIG_HOME", "", 1);
    unsetenv("HOME");
    model->save_locally(1); // held: no download
    // Goes back before the checks, so the process is not left inside a folder that is deleted when
    // the test ends.
    fs::current_path(was);
    EXPECT_EQ(model->toast_text, "The preset could not be saved.");
    EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST_F(BrowserActions, AnUnwritableCommunityFolderFailsWithoutLooping) {
    show({{1, "Warm Pad", ""}});
    fs::create_directories(presets());
    // A regular file with the folder's name makes creating the folder fail. No other number after
    // the title would help, so the search for a free name has to give up rather than go on.
    std::ofstream(presets() / "Community") << "a file where the folder should be";
    model->save_locally(1);
    answer_download(1, preset_bytes("x", 0));
    EXPECT_EQ(model->toast_text, "The preset could not be saved.");
}

} // namespace
} // namespace velmorant::test
