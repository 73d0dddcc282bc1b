#include "browser/model/browser_model.h"

#include "tests/browser/model/browser_fixture.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

namespace fs = std::filesystem;
using community::Feed;
using ui::Form;

// Binary mode keeps line ends as stored, so the settings can be compared byte for byte. A missing
// file gives an empty string, because an unopened stream has nothing to copy.
std::string read_text(fs::path const& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folders come first, since ofstream creates a file but not its parents. The unnamed stream is
// destroyed at the end of its statement, which closes the file before a model reads it.
void write_text(fs::path const& file, std::string const& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

using BrowserSettings = BrowserFixture;

// The marks are found as plain text anywhere in the file, not line by line, so "list=10" counts as
// "list=1". Length decides too: 16 bytes of marks plus 240 spaces make 256 and are read, while 284
// spaces make 300 and the file is ignored. Without a mark the defaults stay, list_view false and
// motion true.
TEST_F(BrowserSettings, BrowserTxtIsReadByItsTwoMarks) {
    struct Case {
        const char* what;
        std::string text; // "(missing)": no file
        bool list_view;
        bool motion;
    };
    for (Case const& c : std::vector<Case>{
             {"both marks run together", "motion=0list=1", true, false},
             {"a further digit after the mark", "list=10", true, true},
             {"300 bytes are ignored", "list=1\nmotion=0\n" + std::string(284, ' '), false, true},
             {"exactly 256 bytes are read", "list=1\nmotion=0\n" + std::string(240, ' '), true, false},
             {"5 bytes keep the defaults", "list=", false, true},
             {"other content changes nothing", "list=0\nmotion=1\nzoom=3\n", false, true},
             {"missing", "(missing)", false, true},
         }) {
        fs::path const file = ui::config_dir() / "browser.txt";
        // Without this, the "missing" case would read the text left by the case before it.
        fs::remove(file);
        if (c.text != "(missing)") write_text(file, c.text);
        make();
        EXPECT_EQ(model->list_view, c.list_view) << c.what;
        EXPECT_EQ(model->motion, c.motion) << c.what;
    }
}

// Each toggle writes both values, so the list=1 of the first is still there after the second, and
// each adds exactly one to changes.
TEST_F(BrowserSettings, TogglesWriteTheExactText) {
    make();
    int const before = model->changes;
    model->toggle_view();
    EXPECT_EQ(read_text(ui::config_dir() / "browser.txt"), "list=1\nmotion=1\n");
    EXPECT_TRUE(model->reveal_selection);
    model->toggle_motion();
    EXPECT_EQ(read_text(ui::config_dir() / "browser.txt"), "list=1\nmotion=0\n");
    EXPECT_EQ(model->changes, before + 2);
    make();
    EXPECT_TRUE(model->list_view);
    EXPECT_FALSE(model->motion);
}

// An empty folder path turns persistence off as a whole. The derived paths stay empty too, instead
// of becoming relative names in the working directory.
TEST_F(BrowserSettings, NoConfigurationFolderPersistsNothing) {
    model = std::make_unique<ui::BrowserModel>(host, transport, kBase, fs::path());
    EXPECT_TRUE(model->community.session_file.empty());
    EXPECT_TRUE(model->previews.dir.empty());
    model->toggle_view();
    EXPECT_FALSE(fs::exists(ui::config_dir() / "browser.txt"));
}

// changes is already 1 after construction, so other tests compare it with a value taken
// beforehand. form_opened_at starts at -1.0, which cannot be mistaken for a form opened at 0.0.
TEST_F(BrowserSettings, ConstructionDefaults) {
    make();
    EXPECT_EQ(model->search.max, 60u);
    for (ui::TextInput const& field : model->form_fields) EXPECT_EQ(field.max, 200u);
    EXPECT_EQ(model->selection.kind, 1);
    EXPECT_EQ(model->changes, 1);
    EXPECT_EQ(model->community.session_file, ui::config_dir() / "community-session");
    EXPECT_EQ(model->previews.dir, ui::config_dir() / "previews");
    EXPECT_EQ(model->form_opened_at, -1.0);
    EXPECT_EQ(model->shape_budget, 6);
}

// The link points to a session that save_session wrote successfully, so it is the link that gets
// refused, not the content. The whole log is compared after construction and open(), so the
// refusal must be reported once, not by both.
TEST_F(BrowserSettings, ALinkedSessionFileIsNoSessionAndIsLogged) {
    fs::path const planted = home.root() / "planted-session";
    ASSERT_TRUE(community::save_session(planted, community::Session{kBase, "mallory", std::string(64, 'e')}));
    fs::create_directories(ui::config_dir());
    fs::create_symlink(planted, ui::config_dir() / "community-session");
    make();
    model->open();
    EXPECT_EQ(model->community.user, "");
    EXPECT_NE(model->community.session_token, std::string(64, 'e'));
    EXPECT_EQ(host.logs,
              std::vector<std::string>{"session file community-session not loaded: it is a symbolic link"});
}

// ---- views ----

using BrowserViews = BrowserFixture;

TEST_F(BrowserViews, MyPresetsSignedOutAsksForAnAccountAndComesBackAfterSignIn) {
    start_as_guest();
    model->show_feed(Feed::my_presets);
    EXPECT_TRUE(model->community_view);
    EXPECT_EQ(model->feed, Feed::my_presets);
    EXPECT_EQ(model->community.feed, Feed::my_presets);
    EXPECT_EQ(model->form, Form::sign_in);
    EXPECT_EQ(model->form_message, "Sign in to browse and download community presets.");
    ASSERT_TRUE(model->after_sign_in);
    EXPECT_TRUE(transport->open("presets").empty()); // the client refuses guests that feed

    // Somewhere else meanwhile, then a successful sign-in runs the kept action.
    model->show_feed(Feed::trending);
    // The session must be in place before the kept action runs. For a guest the same feed would
    // open the sign-in form again and send no request.
    model->community.set_session("ada", std::string(64, 'e'));
    grant_access();
    // A moved-from std::function has an unspecified value, hence the explicit null. Clearing the
    // member and closing the form before the call also means that whatever the action sets
    // afterwards is kept.
    std::function<void()> const action = std::move(model->after_sign_in);
    model->after_sign_in = nullptr;
    model->close_form();
    action();
    EXPECT_EQ(model->feed, Feed::my_presets);
    EXPECT_EQ(model->community.feed, Feed::my_presets);
    EXPECT_EQ(model->form, Form::none);
    // The visit to trending may have left an older request open, so the newest one is examined.
    EXPECT_NE(transport->query(transport->open("presets").back()).find("creator=ada"), std::string::npos);
}

TEST_F(BrowserViews, TrendingAndTopOpenNoForm) {
    start_as_guest();
    for (Feed f : {Feed::trending, Feed::top}) {
        model->show_feed(f);
        EXPECT_EQ(model->form, Form::none) << ui::BrowserModel::feed_name(f);
        EXPECT_FALSE(model->after_sign_in);
    }
    EXPECT_STREQ(ui::BrowserModel::feed_name(static_cast<Feed>(9)), "MY PRESETS");
    EXPECT_STREQ(ui::BrowserModel::feed_name(Feed::my_library), "MY LIBRARY");
}

// Changing the feed reads the search box as it stands, so "warm" is applied without a call to
// apply_search. The tag and the selection do not carry over to the new list.
TEST_F(BrowserViews, ShowFeedAppliesTheTypedSearchAndClearsFilters) {
    start_as_user();
    model->set_tag("bass");
    model->search.insert("warm");
    model->select(ui::BrowserEntry{2, "x", {}, 5});
    model->show_feed(Feed::newest);
    EXPECT_EQ(model->applied_search, "warm");
    EXPECT_TRUE(model->tag.empty());
    EXPECT_FALSE(model->has_selection);
    EXPECT_EQ(model->community.search, "warm");
}

// The same tag again switches the filter off, while a different one replaces it in one step. The
// model's tag and the client's must change together.
TEST_F(BrowserViews, SetTagTwiceClearsTheFilterAndAnotherReplacesIt) {
    start_as_user();
    model->show_feed(Feed::newest);
    model->set_tag("bass");
    EXPECT_EQ(model->community.tag, "bass");
    model->set_tag("bass");
    EXPECT_EQ(model->tag, "");
    EXPECT_EQ(model->community.tag, "");
    model->set_tag("pad");
    model->set_tag("keys");
    EXPECT_EQ(model->community.tag, "keys");
    EXPECT_TRUE(model->community_view);
    EXPECT_EQ(model->feed, Feed::newest);
}

// show_feed has already applied "lead", so apply_search finds nothing new, sends nothing and
// leaves the selection alone. One more letter makes the text differ, and then the selection goes
// with the old list.
TEST_F(BrowserViews, ApplyingTheShownSearchKeepsTheSelection) {
    start_as_user();
    model->search.insert("lead");
    model->show_feed(Feed::newest);
    answer_page({1, 2}, false);
    model->select(ui::BrowserEntry{2, "Card 2", {}, 2});
    std::size_t const sent = transport->sent.size();
    model->apply_search();
    EXPECT_TRUE(model->has_selection);
    EXPECT_EQ(transport->sent.size(), sent);

    model->search.insert("s");
    model->apply_search();
    EXPECT_FALSE(model->has_selection);
    EXPECT_EQ(model->community.search, "leads");
}

// search_due is a clock time, and 0.0 means that no search is waiting. The due moment itself
// counts: 4.9 does nothing, 5.0 runs the search and resets the field.
TEST_F(BrowserViews, DebouncedSearchRunsFromTheTick) {
    start_as_user();
    model->show_feed(Feed::newest);
    model->search.insert("pad");
    model->search_due = 5.0;
    tick(4.9);
    EXPECT_EQ(model->community.search, "");
    tick(5.0);
    EXPECT_EQ(model->community.search, "pad");
    EXPECT_EQ(model->search_due, 0.0);
}

// The caret has to go back with the text, since one kept from "abc" would point past the end of an
// empty string.
TEST_F(BrowserViews, ShowCreatorEmptiesTheSearchBox) {
    start_as_user();
    model->search.insert("abc");
    model->search.key(ui::KeyEvent{ui::KeyKind::character, 'a', false, true, {}});
    model->pending_step = 1;
    model->show_creator("zed");
    EXPECT_EQ(model->feed, Feed::newest);
    EXPECT_EQ(model->community.creator, "zed");
    EXPECT_TRUE(model->search.text.empty());
    EXPECT_FALSE(model->search.all_selected);
    EXPECT_EQ(model->search.caret, 0u);
    EXPECT_EQ(model->pending_step, 0);
}

// expanded holds the folders between the presets root and the file, without the root: two for
// "Factory Presets/BASS/Sub 1.vlmrt", none for a file directly in the root. A file outside the
// root selects nothing.
TEST_F(BrowserViews, OpenSelectsTheEditorsFileAndExpandsItsFolders) {
    make();
    fs::path const deep = presets() / "Factory Presets" / "BASS" / "Sub 1.vlmrt";
    fs::path const top = presets() / "Root%2FOne.vlmrt";
    write_preset(deep);
    write_preset(top);

    host.file = deep;
    model->open();
    EXPECT_EQ(model->folder, deep.parent_path());
    EXPECT_EQ(model->expanded, (std::set<fs::path>{presets() / "Factory Presets", deep.parent_path()}));
    EXPECT_TRUE(model->has_selection);
    EXPECT_TRUE(model->reveal_selection);
    EXPECT_EQ(model->selection.path, deep);
    EXPECT_EQ(model->selection.name, "Sub 1");

    make();
    host.file = top;
    model->open();
    EXPECT_TRUE(model->folder.empty());
    EXPECT_TRUE(model->expanded.empty());
    EXPECT_EQ(model->selection.name, "Root%2FOne"); // the raw stem
    EXPECT_TRUE(fs::is_directory(user()));          // the scan made it

    make();
    host.file = home.root() / "elsewhere" / "x.vlmrt";
    model->open();
    EXPECT_FALSE(model->has_selection);
}

// An empty folder path stands for the root. Both asking for the root and losing the shown folder
// in a rescan end there.
TEST_F(BrowserViews, ShowFolderOfTheRootAndAVanishedFolder) {
    make();
    write_preset(presets() / "Pads" / "A.vlmrt");
    model->open();
    model->show_folder(presets());
    EXPECT_TRUE(model->folder.empty());
    model->show_folder(presets() / "Pads");
    EXPECT_EQ(model->folder, presets() / "Pads");
    fs::remove_all(presets() / "Pads");
    model->rescan();
    EXPECT_TRUE(model->folder.empty());
}

// ---- tick ----

using BrowserTick = BrowserFixture;

// Closing keeps the text while the form fades out, and a later tick wipes it. Closed at 2.0, the
// form still has its text at 2.1 and has lost it at 2.17.
TEST_F(BrowserTick, ClosedFormFieldsAreWipedAtTheFirstTickAfterTheFade) {
    make();
    tick(1.0);
    model->open_form(Form::sign_in, 0);
    model->form_fields[1].insert("hunter22");
    tick(2.0);
    model->close_form();
    EXPECT_EQ(model->closing_form, Form::sign_in);
    EXPECT_EQ(model->form_closed_at, 2.0);
    tick(2.1);
    EXPECT_EQ(model->form_fields[1].text, "hunter22");
    int const before = model->changes;
    tick(2.17);
    EXPECT_TRUE(model->form_fields[1].text.empty());
    EXPECT_EQ(model->closing_form, Form::none);
    EXPECT_GT(model->changes, before);

    // A form opened before the wipe keeps its own fields.
    model->open_form(Form::rename, 0);
    model->close_form();
    tick(2.2);
    // Both forms use the same form_fields, and the first form's wipe would be due by 3.0. Opening
    // a form has to cancel it, or "Keys" would be lost.
    model->open_form(Form::new_local_folder, 0);
    model->form_fields[0].insert("Keys");
    tick(3.0);
    EXPECT_EQ(model->form_fields[0].text, "Keys");
    EXPECT_EQ(model->form, Form::new_local_folder);
}

// The wipe after close_form needs a later tick, so closed() clears the fields, the form and the
// focus itself.
TEST_F(BrowserTick, ClosedWipesAtOnce) {
    make();
    model->open_form(Form::delete_account, 0);
    model->form_fields[0].insert("secret12");
    model->focus_on("field.0");
    model->closed();
    EXPECT_EQ(model->form, Form::none);
    EXPECT_TRUE(model->form_fields[0].text.empty());
    EXPECT_TRUE(model->focus.empty());
}

// A guest can open these forms, and the next tick closes them. sign_in must survive the same tick,
// or a guest could not use it.
TEST_F(BrowserTick, AccountFormsCloseForAGuest) {
    start_as_guest();
    for (Form f : {Form::account, Form::change_password, Form::delete_account}) {
        model->open_form(f, 0);
        tick(clock + 0.01);
        EXPECT_EQ(model->form, Form::none) << int(f);
    }
    model->open_form(Form::sign_in, 0);
    tick(clock + 0.01);
    EXPECT_EQ(model->form, Form::sign_in);
}

TEST_F(BrowserTick, AccountFormsStayForAUser) {
    start_as_user();
    model->open_form(Form::account, 0);
    tick(clock + 0.01);
    EXPECT_EQ(model->form, Form::account);
}

// The end is the last tick's time plus 4.5, here 10.0 + 4.5 = 14.5, and at that moment the text is
// already gone.
TEST_F(BrowserTick, ToastEndsAfterItsTime) {
    make();
    tick(10.0);
    model->toast("Hello.");
    EXPECT_EQ(model->toast_until, 14.5);
    tick(14.4);
    EXPECT_EQ(model->toast_text, "Hello.");
    tick(14.5);
    EXPECT_TRUE(model->toast_text.empty());
}

// shapes_pending records that a shape was refused for lack of budget. The tick counts one change
// so that the page is built again and asks once more.
TEST_F(BrowserTick, ARefusedShapeRebuildsThePageAndRefillsTheBudget) {
    make();
    model->shape_budget = 0;
    model->shapes_pending = true;
    int const before = model->changes;
    tick(1.0);
    EXPECT_EQ(model->shape_budget, 6);
    EXPECT_FALSE(model->shapes_pending);
    EXPECT_EQ(model->changes, before + 1);
    tick(1.1);
    EXPECT_EQ(model->changes, before + 1); // an idle tick changes nothing
}

TEST_F(BrowserViews, OpeningTheCommunityViewRefreshesItsList) {
    start_as_user();
    model->show_feed(Feed::newest);
    answer_page({1}, false);
    model->closed();
    std::size_t const open_before = transport->open("presets").size();
    model->open();
    EXPECT_EQ(transport->open("presets").size(), open_before + 1);
    EXPECT_TRUE(model->community_view);
}

TEST_F(BrowserTick, NoPlayerDropsThePlayingMark) {
    make();
    model->playing_card = 7;
    int const before = model->changes;
    tick(1.0);
    EXPECT_EQ(model->playing_card, 0);
    EXPECT_GT(model->changes, before);
}

// A constant level will do, since only the length matters: 4800 frames at 48000 Hz last 0.1 s.
std::shared_ptr<const dsp::SampleWav> clip_of(std::size_t frames) {
    auto wav = std::make_shared<dsp::SampleWav>();
    wav->sample_rate = 48000;
    wav->channels = 1;
    wav->samples.assign(frames, 0.5f);
    return wav;
}

// What starting a clip does to the model, with the player fed directly.
void hand_over(ui::BrowserModel& model, ui::PreviewPlayer& player, std::filesystem::path const& preset) {
    player.publish(clip_of(4800), false);
    model.playing_file = preset;
    // The delay of the engine warning runs from this time, so it has to come from the model's own
    // clock.
    model.clip_started = model.now;
}

// The clip starts at 1.0, so 2.1 is 1.1 s later and too early for the warning, while 2.3 is 1.3 s
// later and past the delay. No engine has taken the clip, so it counts as playing throughout.
TEST_F(BrowserTick, AStoppedEngineWarnsOnceAfterItsDelay) {
    ui::PreviewPlayer player;
    host.player = &player;
    make();
    tick(1.0);
    hand_over(*model, player, "a.vlmrt");
    tick(2.1);
    EXPECT_TRUE(model->toast_text.empty());
    tick(2.3);
    EXPECT_EQ(model->toast_text, "To hear previews, the host's audio engine must be running.");
    EXPECT_TRUE(model->engine_warned);
    EXPECT_EQ(model->playing_file, "a.vlmrt");

    // A second preview, still without an engine: it waits in the player, and nobody warns again.
    model->stop_preview();
    tick(3.0);
    hand_over(*model, player, "b.vlmrt");
    // With the first toast cleared by hand, any text found at 9.0, 6 s after the second start,
    // would be a new warning.
    model->toast_text.clear();
    tick(9.0);
    EXPECT_EQ(model->playing_file, "b.vlmrt");
    EXPECT_TRUE(model->toast_text.empty());
}

// One mixed block shows that the engine runs, so nothing warns at 3.0. By then 256 of 4800 frames
// are done; 30 more blocks make 31 x 256 = 7936, past the end, and the next tick clears
// playing_file.
TEST_F(BrowserTick, ARunningEngineNeitherWarnsNorKeepsAFinishedClip) {
    ui::PreviewPlayer player;
    host.player = &player;
    make();
    tick(1.0);
    hand_over(*model, player, "a.vlmrt");
    std::vector<float> out(256, 0.0f);
    player.mix(out.data(), out.data(), 256, 48000.0, 1.0f);
    tick(3.0);
    EXPECT_FALSE(model->engine_warned);
    EXPECT_EQ(model->playing_file, "a.vlmrt");
    for (int block = 0; block < 30; ++block) player.mix(out.data(), out.data(), 256, 48000.0, 1.0f);
    tick(3.1);
    EXPECT_TRUE(model->playing_file.empty());
}

// The waiting clip gets its generation when it is handed over, not when it is asked for, which is
// why it becomes 3 after the stop's 2. playing_file names it all along.
TEST_F(BrowserTick, TheWaitingClipIsHandedOverOnceTheEngineTookTheNewest) {
    ui::PreviewPlayer player;
    host.player = &player;
    make();
    tick(1.0);
    hand_over(*model, player, "a.vlmrt"); // generation 1, not taken
    model->stop_preview();                // generation 2, a stop
    hand_over(*model, player, "b.vlmrt"); // waits
    ASSERT_TRUE(player.waiting);
    std::vector<float> out(64, 0.0f);
    player.mix(out.data(), out.data(), 64, 48000.0, 1.0f); // takes the stop
    tick(1.1);
    EXPECT_FALSE(player.waiting);
    EXPECT_EQ(player.clips.back()->generation, 3u);
    EXPECT_EQ(model->playing_file, "b.vlmrt");
}

// A stop is published as a clip without audio, so clips.back() exists but holds none. The playing
// file and the pending fetch are cleared as one change, and a stop with nothing to clear adds no
// change.
TEST_F(BrowserTick, StopPreviewSilencesThePlayer) {
    ui::PreviewPlayer player;
    host.player = &player;
    make();
    hand_over(*model, player, "a.vlmrt");
    std::vector<float> out(64, 0.0f);
    player.mix(out.data(), out.data(), 64, 48000.0, 1.0f);
    int const before = model->changes;
    model->preview_pending = 4;
    model->stop_preview();
    EXPECT_TRUE(model->playing_file.empty());
    EXPECT_EQ(model->preview_pending, 0);
    EXPECT_FALSE(player.clips.back()->audio);
    EXPECT_EQ(model->changes, before + 1);
    model->stop_preview(); // nothing left to stop
    EXPECT_EQ(model->changes, before + 1);
}

} // namespace
} // namespace velmorant::test
