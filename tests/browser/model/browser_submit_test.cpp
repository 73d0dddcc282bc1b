#include "browser/model/browser_model.h"

#include "browser/model/form_tags.h"
#include "community/text_encoding.h"
#include "tests/browser/model/browser_fixture.h"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

namespace fs = std::filesystem;
using community::Feed;
using ui::Form;

const std::string kUserToken(64, 'c');

// The name is pasted into the JSON without escaping, so pass plain names with no quotes or
// backslashes.
std::string sign_in_answer(std::string const& user) {
    return "{\"token\":\"" + kUserToken + "\",\"user\":{\"username\":\"" + user + "\"}}";
}

// A signed-in user on the NEW feed with card 1 open.
class BrowserSubmit : public BrowserFixture {
protected:
    // The order matters: the user is signed in first, then the feed is chosen, and then its page
    // is supplied with card 1, the item that most cases below act on.
    void SetUp() override {
        BrowserFixture::SetUp();
        start_as_user();
        model->show_feed(Feed::newest);
        answer_page({1}, false);
    }

    // Text is written after open_form, so it replaces whatever the opening put there. All three
    // fields are overwritten, also for forms that use fewer. Caret and anchor both land at the
    // end, which means no selection; they are byte offsets, so a two-byte letter moves them by 2.
    void fill(Form form, long long item, std::array<std::string, 3> const& text) {
        model->open_form(form, item);
        for (std::size_t i = 0; i < 3; ++i) {
            model->form_fields[i].text = text[i];
            model->form_fields[i].caret = model->form_fields[i].anchor = text[i].size();
        }
    }

    // The index of the only request sent since `before`, or -1 with a failure.
    long sent_since(std::size_t before) const {
        // ASSERT_EQ cannot be used in a function that returns a value, so the failure is recorded
        // here and the caller learns from -1 that there is no request to look at.
        EXPECT_EQ(transport->sent.size(), before + 1);
        return transport->sent.size() == before + 1 ? static_cast<long>(before) : -1;
    }
};

TEST_F(BrowserSubmit, EachFormChecksInOrderOrSendsItsRequest) {
    // One character over the limit of 32. The same string less its first character is 32 long and
    // has to be accepted further down.
    std::string const is33(33, 'a');
    struct Case {
        // The form's number is also what the failure messages print first, ahead of the three
        // texts.
        Form form;
        std::array<std::string, 3> text;
        std::string error; // empty: the request below goes out
        std::string route;
        std::vector<std::string> body; // fragments of the request body
    };
    std::string const name_rule = "Usernames are 3 to 32 letters, numbers or underscores.";
    // Seven characters fail and eight pass. The short password is typed twice alike, so only its
    // length can be at fault, while the mismatch cases use two passwords of eight characters. An
    // empty current password is not refused locally: it goes out as "current":"".
    std::string const short_password = "Passwords are at least 8 characters.";
    // A title made of spaces counts as missing, but an accepted title is not trimmed: "  Pad  " is
    // sent with its spaces.
    std::string const title = "Give the preset a title.";
    // Folder names are trimmed, unlike titles: " Bass " is sent as "Bass". Saving and moving
    // accept a blank folder and send "", whereas new_folder refuses a blank name and a slash with
    // one shared message.
    std::string const slash = "Folder names cannot contain a slash.";
    // The edit case "ab cd ef gh ij k" breaks two rules, with six tags and a last one that is too
    // short. It expects the message about the count, which fixes which error wins.
    std::string const tag_rule = "Tags are 2 to 24 lowercase letters or dashes.";
    // Refused and accepted inputs sit close together to pin the limits. "ad\xC3\xA9" is three
    // characters in four bytes, a valid length either way, so it is the accented letter that
    // fails. For a report, two such letters are refused although they take four bytes and three
    // are accepted, so the minimum of three counts characters, not bytes.
    std::vector<Case> const cases = {
        {Form::sign_in, {"ab", "12345678", ""}, name_rule, "", {}},
        {Form::sign_in, {is33, "12345678", ""}, name_rule, "", {}},
        {Form::sign_in, {"a-b", "12345678", ""}, name_rule, "", {}},
        {Form::sign_in, {"ad\xC3\xA9", "12345678", ""}, name_rule, "", {}},
        {Form::sign_in, {"ada", "1234567", ""}, short_password, "", {}},
        {Form::sign_in,
         {"a_1", "12345678", "ignored"},
         "",
         "login",
         {"\"username\":\"a_1\"", "\"password\":\"12345678\""}},
        {Form::sign_in, {is33.substr(1), "12345678", ""}, "", "login", {}},
        {Form::create_account, {"ada", "12345678", "12345679"}, "The passwords do not match.", "", {}},
        {Form::create_account, {"ada", "1234567", "1234567"}, short_password, "", {}},
        {Form::create_account, {"ada", "12345678", "12345678"}, "", "register", {"\"username\":\"ada\""}},
        {Form::change_password, {"", "1234567", "1234567"}, short_password, "", {}},
        {Form::change_password, {"old", "12345678", "12345679"}, "The new passwords do not match.", "", {}},
        {Form::change_password,
         {"", "12345678", "12345678"},
         "",
         "account.password",
         {"\"current\":\"\"", "\"new\":\"12345678\""}},
        {Form::delete_account, {"", "", ""}, "Enter your password.", "", {}},
        {Form::delete_account, {"pw", "", ""}, "", "account.delete", {"\"password\":\"pw\""}},
        {Form::share, {"   ", "", ""}, title, "", {}},
        {Form::share, {"Pad", "", "a"}, tag_rule, "", {}},
        {Form::share,
         {"  Pad  ", "Warm", ""},
         "",
         "publish",
         {"\"title\":\"  Pad  \"", "\"description\":\"Warm\"", "\"tags\":[]"}},
        {Form::share, {"Pad", "", "Kick, kick #bass"}, "", "publish", {"\"tags\":[\"kick\",\"bass\"]"}},
        {Form::edit, {" ", "", ""}, title, "", {}},
        {Form::edit, {"T", "", "ab cd ef gh ij k"}, "Use at most 5 tags.", "", {}},
        {Form::edit,
         {"T", "d", "lo-fi"},
         "",
         "edit",
         {"\"id\":1", "\"title\":\"T\"", "\"tags\":[\"lo-fi\"]"}},
        {Form::share_copy, {"", "", ""}, title, "", {}},
        {Form::share_copy, {"T", "", "-ab"}, tag_rule, "", {}},
        {Form::share_copy, {"T", "", ""}, "", "share", {"\"id\":1"}},
        {Form::report, {"\xC3\xA9\xC3\xA9", "", ""}, "Say what is wrong.", "", {}},
        {Form::report,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "", ""},
         "",
         "report",
         {"\"id\":1", "\"creator\":false", "\"reason\":\"\xC3\xA9\xC3\xA9\xC3\xA9\""}},
        {Form::save_online, {"  ", " Bass ", ""}, title, "", {}},
        {Form::save_online, {"T", "a/b", ""}, slash, "", {}},
        {Form::save_online, {"T", " Bass ", ""}, "", "save", {"\"title\":\"T\"", "\"folder\":\"Bass\""}},
        {Form::save_online, {"T", "", ""}, "", "save", {"\"folder\":\"\""}},
        {Form::move_to_folder, {"a/b", "", ""}, slash, "", {}},
        {Form::move_to_folder, {"  ", "", ""}, "", "move", {"\"id\":1", "\"folder\":\"\""}},
        {Form::new_folder, {"   ", "", ""}, "Give the folder a name without slashes.", "", {}},
        {Form::new_folder, {" a/b ", "", ""}, "Give the folder a name without slashes.", "", {}},
        {Form::new_folder, {" Keys ", "", ""}, "", "folder.make", {"\"name\":\"Keys\""}},
    };
    for (Case const& c : cases) {
        std::string const what =
            std::to_string(int(c.form)) + " " + c.text[0] + "|" + c.text[1] + "|" + c.text[2];
        fill(c.form, 1, c.text);
        // Counted after fill(), so a request sent by opening the form would not be mistaken for
        // one sent by submit(). The transport keeps the requests of earlier cases, hence the
        // comparison with a running total.
        std::size_t const before = transport->sent.size();
        model->submit();
        // A refusal has to leave the form open and idle so the user can correct it. No
        // close_form() is needed here, because the next fill() opens its form over this one.
        if (!c.error.empty()) {
            EXPECT_EQ(model->form_error, c.error) << what;
            EXPECT_FALSE(model->form_busy) << what;
            EXPECT_EQ(transport->sent.size(), before) << what;
            EXPECT_EQ(model->form, c.form) << what;
            EXPECT_EQ(model->form_fields[0].text, c.text[0]) << what; // the typed text stays
            continue;
        }
        EXPECT_TRUE(model->form_error.empty()) << what;
        EXPECT_TRUE(model->form_busy) << what;
        long const sent = sent_since(before);
        // Casting -1 to std::size_t would index far past the end of the sent list.
        if (sent < 0) continue;
        EXPECT_EQ(transport->route(static_cast<std::size_t>(sent)), c.route) << what;
        std::string const& body = transport->sent[static_cast<std::size_t>(sent)].request.body;
        // Fragments are searched for instead of comparing the whole body, so neither the order of
        // the members nor extra members such as the encoded file matter.
        for (std::string const& fragment : c.body)
            EXPECT_NE(body.find(fragment), std::string::npos) << what << "\n" << body;

        // Busy: a second click sends nothing.
        model->submit();
        EXPECT_EQ(transport->sent.size(), before + 1) << what;
        // The request is left unanswered on purpose; closing the form is enough for the next case
        // to start idle.
        model->close_form();
        // A sign-in drops the session at once; the next case starts signed in again.
        if (c.route == "login" || c.route == "register") {
            model->community.set_session("ada", std::string(64, 'e'));
            grant_access();
        }
    }
}

// These forms have nothing to submit, so the call must leave no trace, not even a change notice.
// The cast value reaches submit() as a raw number, not a named enumerator.
TEST_F(BrowserSubmit, NothingIsSentWithoutAFormOrFromTheAccountSheet) {
    for (Form f : {Form::none, Form::account, static_cast<Form>(40)}) {
        model->open_form(f, 0);
        std::size_t const before = transport->sent.size();
        // Read after open_form(), so that a difference can only come from submit().
        int const changes = model->changes;
        model->submit();
        EXPECT_EQ(transport->sent.size(), before) << int(f);
        EXPECT_EQ(model->changes, changes) << int(f);
        EXPECT_FALSE(model->form_busy) << int(f);
    }
}

TEST_F(BrowserSubmit, AnUploadCarriesTheTitleAsItsNameAndTheHostsBase) {
    host.patch.name = "Old";
    fill(Form::share, 0, {" New ", "", ""});
    std::size_t const before = transport->sent.size();
    model->submit();
    // An ASSERT, because the lines below index the new request and could not do so if none was
    // sent.
    ASSERT_EQ(transport->sent.size(), before + 1);
    // The expected file is rebuilt from a copy: same patch, name taken from the title through
    // stable_name(), then encoded and turned into base64. The complete string has to occur in the
    // body, so a difference anywhere in the patch fails the test.
    ui::Patch copy = host.patch;
    copy.name = fxp::detail::stable_name(" New ");
    std::string const body = transport->sent[before].request.body;
    EXPECT_NE(body.find("\"file\":\"" + community::base64_encode(fxp::encode(copy, 0)) + "\""),
              std::string::npos);
    EXPECT_STREQ(host.patch.name, "Old"); // the editor's patch is not renamed
}

TEST_F(BrowserSubmit, SuccessActionsCloseTheFormAndToast) {
    struct Case {
        Form form;
        std::array<std::string, 3> text;
        std::string route;
        std::string answer;
        std::string toast;
    };
    // The order is deliberate in effect: a successful share switches the view to my_presets, and
    // deleting the account comes last so that no later case depends on that account.
    std::vector<Case> const cases = {
        {Form::sign_in, {"ada", "12345678", ""}, "login", sign_in_answer("ada"), "Signed in as ada."},
        {Form::create_account,
         {"bob", "12345678", "12345678"},
         "register",
         sign_in_answer("bob"),
         "Welcome, bob."},
        {Form::change_password,
         {"old", "12345678", "12345678"},
         "account.password",
         "{}",
         "Password changed. Other sign-ins have ended."},
        {Form::edit, {"T", "", ""}, "edit", "{}", "Changes saved."},
        {Form::share_copy,
         {"T", "", ""},
         "share",
         "{}",
         "Shared a copy. It appears for everyone once its preview is rendered."},
        {Form::report, {"spam", "", ""}, "report", "{}", "Report sent to the moderators."},
        {Form::move_to_folder, {"x", "", ""}, "move", "{}", "Moved."},
        {Form::new_folder, {" Keys ", "", ""}, "folder.make", "{}", "Folder \"Keys\" made."},
        {Form::share,
         {"Pad", "", ""},
         "publish",
         "{}",
         "Shared. It appears for everyone once its preview is rendered."},
        {Form::delete_account,
         {"pw", "", ""},
         "account.delete",
         "{}",
         "Your account and shared presets were deleted."},
    };
    for (Case const& c : cases) {
        fill(c.form, 1, c.text);
        model->submit();
        // Stops the test when the form was refused, since reply() would then have no request to
        // answer. The printed form_error tells which check refused it.
        ASSERT_TRUE(model->form_busy) << c.route << ": " << model->form_error;
        reply(c.route, 200, c.answer);
        EXPECT_EQ(model->form, Form::none) << c.route;
        EXPECT_FALSE(model->form_busy) << c.route;
        EXPECT_EQ(model->toast_text, c.toast) << c.route;
        // Sharing also changes what is on screen: the community view opens on the user's own
        // presets.
        if (c.form == Form::share) {
            EXPECT_TRUE(model->community_view);
            EXPECT_EQ(model->feed, Feed::my_presets);
        }
        if (c.route == "login" || c.route == "register") grant_access();
    }
}

TEST_F(BrowserSubmit, SavingOnlineShowsTheLibraryFolderItWentTo) {
    fill(Form::save_online, 0, {"T", " Bass ", ""});
    model->submit();
    reply("save", 200, "{}");
    EXPECT_EQ(model->form, Form::none);
    EXPECT_EQ(model->feed, Feed::my_library);
    // The trimmed name is used, not " Bass " as typed. The model's own library_folder and the
    // community side's folder have to agree, or the view would name one folder and list another.
    EXPECT_EQ(model->library_folder, "Bass");
    EXPECT_EQ(model->community.folder, "Bass");
    EXPECT_EQ(model->toast_text, "Saved to your library. Only you can see it.");
}

// Covers both kinds of failure on one form: first a local refusal that sends nothing, then a
// refusal by the server. The second submit has to clear the first message, and the server's 403
// must leave the typed text in place and show no toast.
TEST_F(BrowserSubmit, AFailedRequestStaysOnTheFormIdle) {
    fill(Form::move_to_folder, 1, {"a/b", "", ""});
    model->submit();
    EXPECT_EQ(model->form_error, "Folder names cannot contain a slash.");
    model->form_fields[0].text = "ab"; // corrected, submitted again
    model->submit();
    ASSERT_TRUE(model->form_busy);
    EXPECT_TRUE(model->form_error.empty());
    reply("move", 403, "{\"error\":\"That folder is full.\"}");
    EXPECT_EQ(model->form, Form::move_to_folder);
    EXPECT_FALSE(model->form_busy);
    EXPECT_FALSE(model->form_error.empty());
    EXPECT_EQ(model->form_fields[0].text, "ab");
    EXPECT_TRUE(model->toast_text.empty());
}

// The reopened form is of the same kind as the one that sent the request, so comparing form kinds
// is not enough to spot a stale answer. An answer has to belong to the particular opening that
// submitted it.
TEST_F(BrowserSubmit, ALateSignInAnswerIsDroppedByTheReopenedForm) {
    fill(Form::sign_in, 0, {"ada", "12345678", ""});
    model->submit();
    model->close_form();
    model->open_form(Form::sign_in, 0);
    reply("login", 200, sign_in_answer("ada"));
    EXPECT_EQ(model->form, Form::sign_in);
    EXPECT_FALSE(model->form_busy);
    EXPECT_TRUE(model->form_error.empty());
    EXPECT_TRUE(model->toast_text.empty());

    // A failure is dropped alike.
    fill(Form::sign_in, 0, {"ada", "12345678", ""});
    model->submit();
    // This time the form is reopened without close_form(); opening over a busy form must also cut
    // it off from its pending request.
    model->open_form(Form::sign_in, 0);
    reply("login", 401, "{}");
    EXPECT_TRUE(model->form_error.empty());
    EXPECT_FALSE(model->form_busy);
}

TEST_F(BrowserSubmit, TheSignInRunsTheKeptActionAfterItsWelcome) {
    model->community.sign_out();
    std::vector<std::string> seen;
    // need_account() returns true when it has stopped a guest: it opens the sign-in form and keeps
    // the callback in after_sign_in. The callback records the toast at the moment it runs, which
    // proves that the welcome was already set, and the single entry proves that it ran once.
    ASSERT_TRUE(model->need_account([&] { seen.push_back(model->toast_text); }));
    EXPECT_EQ(model->form, Form::sign_in);
    EXPECT_EQ(model->form_message, "Sign in or create an account to continue. No email needed.");
    // Switching to the create-account sheet keeps the action.
    std::function<void()> kept = std::move(model->after_sign_in);
    // The action is held in a local variable while the other form opens and is put back
    // afterwards, so the opening cannot discard it. A moved-from std::function has no specified
    // content, so the member must be assigned again before it is used.
    model->open_form(Form::create_account, 0);
    model->after_sign_in = std::move(kept);
    model->form_fields[0].text = "eve";
    model->form_fields[1].text = model->form_fields[2].text = "12345678";
    model->submit();
    reply("register", 200, sign_in_answer("eve"));
    EXPECT_EQ(seen, std::vector<std::string>{"Welcome, eve."});
    // The kept action must be gone after it has run, or a later sign-in would repeat it.
    EXPECT_FALSE(model->after_sign_in);
    EXPECT_EQ(model->community.user, "eve");
}

TEST_F(BrowserSubmit, TheAccountGateAndTheAccountButton) {
    bool ran = false;
    // For a signed-in user the gate returns false and neither runs nor stores the callback; the
    // caller carries on by itself.
    EXPECT_FALSE(model->need_account([&] { ran = true; }));
    EXPECT_EQ(model->form, Form::none);
    EXPECT_FALSE(model->after_sign_in);

    model->account();
    EXPECT_EQ(model->form, Form::account);
    model->community.sign_out();
    // Plants a leftover action. Signing in through the account button is a fresh start, so
    // account() has to drop it instead of running it after the sign-in.
    model->after_sign_in = [&] { ran = true; };
    model->account();
    EXPECT_EQ(model->form, Form::sign_in);
    EXPECT_FALSE(model->after_sign_in);
    EXPECT_FALSE(ran);

    // Gated openers open the sign-in form for a guest and come back to their own form afterwards.
    model->report(1);
    EXPECT_EQ(model->form, Form::sign_in);
    ASSERT_TRUE(model->after_sign_in);
    // The session must exist before the kept action runs, because that action passes through the
    // same gate and would otherwise end at the sign-in form again.
    model->community.set_session("ada", std::string(64, 'e'));
    std::function<void()> const action = std::move(model->after_sign_in);
    action();
    EXPECT_EQ(model->form, Form::report);
    EXPECT_EQ(model->form_item, 1);
    // From here the user is signed in, so each opener goes straight to its own form, replacing the
    // one already open.
    model->save_online();
    EXPECT_EQ(model->form, Form::save_online);
    model->move_to_folder(1);
    EXPECT_EQ(model->form, Form::move_to_folder);
    model->share_copy(1);
    EXPECT_EQ(model->form, Form::share_copy);
    model->new_folder();
    EXPECT_EQ(model->form, Form::new_folder);
}

TEST_F(BrowserSubmit, ShareTakesAValidHostTempoOnlyForAPatchWithout) {
    struct Case {
        int patch_bpm;
        float host_bpm;
        std::vector<int> sent;
    };
    // The host tempo is rounded before its range is checked: 119.6 gives 120, and 400.4 gives 400
    // and passes, while 19.4 gives 19 and is ignored. Values out of range are dropped, not
    // clamped, so 500 sends nothing. NaN is ignored too, and a patch that has its own tempo, here
    // 90, keeps it. The share form opens in every case.
    for (Case const& c : std::vector<Case>{
             {0, 119.6f, {120}},
             {0, 0.0f, {}},
             {0, 500.0f, {}},
             {0, 400.4f, {400}},
             {0, 19.4f, {}},
             {0, __builtin_nanf(""), {}},
             {90, 119.6f, {}},
         }) {
        host.set_bpms.clear();
        host.patch.bpm = c.patch_bpm;
        host.host_bpm = c.host_bpm;
        model->share();
        EXPECT_EQ(host.set_bpms, c.sent) << c.patch_bpm << " " << c.host_bpm;
        EXPECT_EQ(model->form, Form::share);
    }
}

TEST_F(BrowserSubmit, TempoStepsAndTheSharePreviewStayInRange) {
    struct Step {
        int patch_bpm;
        int delta;
        int sent;
    };
    // A tempo of zero or less counts as unset and steps from 150, so 0 with +1 gives 151 and -3
    // with -1 gives 149. Results are clamped to 20 through 400, and the host is still called when
    // the clamp leaves the value unchanged, as with 400 plus 1.
    for (Step const& s :
         std::vector<Step>{{400, 1, 400}, {0, 1, 151}, {-3, -1, 149}, {20, -5, 20}, {120, -1, 119}}) {
        host.set_bpms.clear();
        host.patch.bpm = s.patch_bpm;
        model->step_bpm(s.delta);
        EXPECT_EQ(host.set_bpms, std::vector<int>{s.sent}) << s.patch_bpm << " " << s.delta;
    }
    struct Sound {
        int note;
        int bpm;
        std::pair<int, int> heard;
    };
    // Notes outside 0 to 127 fall back to 53, but note 0 is a real note and is kept. An unset
    // tempo plays at 150; a set one is clamped, so 10 becomes 20 and 500 becomes 400.
    for (Sound const& s : std::vector<Sound>{
             {-1, 0, {53, 150}}, {128, 10, {53, 20}}, {60, 500, {60, 400}}, {0, 99, {0, 99}}}) {
        host.sound_previews.clear();
        host.patch.ideal_note = s.note;
        host.patch.bpm = s.bpm;
        model->play_share_preview();
        EXPECT_EQ(host.sound_previews, (std::vector<std::pair<int, int>>{s.heard})) << s.note << " " << s.bpm;
    }
}

TEST_F(BrowserSubmit, AnOnSamplerWithASampleCannotBeShared) {
    std::string const problem =
        "Presets that play sample files can't be shared yet. Switch the sampler off to share it.";
    struct Case {
        const char* what;
        bool on;
        const char* sample;
        bool listed;
        bool refused;
    };
    // The first row meets all three conditions for a refusal: sampler on, sample named, oscillator
    // listed in the order. Each later row removes one of them, which must be enough to allow
    // sharing.
    for (Case const& c : std::vector<Case>{
             {"on, with a sample", true, "kick.wav", true, true},
             {"off", false, "kick.wav", true, false},
             {"on, no sample", true, "", true, false},
             {"not in the oscillator order", true, "kick.wav", false, false},
         }) {
        host.patch = ui::Patch{};
        ui::Oscillator& osc = host.patch.oscillators[3];
        osc.kind = ui::OscKind::Sampler;
        osc.on = c.on ? 1 : 0;
        std::strcpy(osc.sample, c.sample);
        // With a count of 0 the index 3 still sits in items[0], but it lies outside the used part
        // of the list and must not be looked at.
        host.patch.osc_order.count = c.listed ? 1 : 0;
        host.patch.osc_order.items[0] = 3;
        EXPECT_EQ(model->share_problem(), c.refused ? problem : "") << c.what;
        // Both forms that upload the current patch must apply the check themselves, in agreement
        // with share_problem(); a refusal sends nothing and an accepted form sends one request.
        for (Form f : {Form::share, Form::save_online}) {
            fill(f, 0, {"T", "", ""});
            std::size_t const before = transport->sent.size();
            model->submit();
            EXPECT_EQ(model->form_error, c.refused ? problem : "") << c.what << " " << int(f);
            EXPECT_EQ(transport->sent.size(), before + (c.refused ? 0 : 1)) << c.what << " " << int(f);
            model->close_form();
        }
    }
}

// ---- local forms ----

using BrowserLocalForms = BrowserFixture;

TEST_F(BrowserLocalForms, DuplicateAndRenameGoThroughTheHost) {
    make();
    // A host that implements neither operation.
    model->open_form(Form::duplicate, 0);
    EXPECT_EQ(model->local_name_error(), "Unavailable.");
    model->submit();
    EXPECT_EQ(model->form_error, "Unavailable.");

    // Records every call to the two host hooks, so the end of the test can tell which names were
    // checked and which got as far as saving.
    std::vector<std::pair<std::string, bool>> checked, saved;
    host.name_error = [&](std::string const& name, bool rename) {
        checked.emplace_back(name, rename);
        return name == "Taken" ? std::string("A preset with that filename already exists in this folder.")
                               : std::string();
    };
    // The name check now passes but no save hook is set yet, so the save itself fails and the form
    // stays open.
    model->submit();
    EXPECT_EQ(model->form_error, ""); // the default save fills no error
    EXPECT_EQ(model->form, Form::duplicate);

    // The hook reports failure by returning false and may fill in the error text, which the form
    // then shows. "Locked" passes the name check and fails only here.
    host.save_named = [&](std::string const& name, bool rename, std::string* error) {
        saved.emplace_back(name, rename);
        if (name == "Locked") {
            *error = "The preset could not be renamed: its old file could not be removed.";
            return false;
        }
        return true;
    };
    model->open_form(Form::rename, 0);
    model->form_fields[0].text = "Taken";
    model->submit();
    EXPECT_EQ(model->form_error, "A preset with that filename already exists in this folder.");
    model->form_fields[0].text = "Locked";
    model->submit();
    EXPECT_EQ(model->form_error, "The preset could not be renamed: its old file could not be removed.");
    model->form_fields[0].text = "Fine";
    model->submit();
    EXPECT_EQ(model->form, Form::none);
    EXPECT_FALSE(model->form_busy);
    EXPECT_EQ(model->toast_text, "Preset saved locally.");
    // "Taken" is absent because a failed name check ends the submit before the save hook is
    // called. The flag is true in both entries, since they come from the rename form, not from
    // duplicate.
    EXPECT_EQ(saved, (std::vector<std::pair<std::string, bool>>{{"Locked", true}, {"Fine", true}}));
    EXPECT_EQ(checked.back(), (std::pair<std::string, bool>{"Fine", true}));

    // A form that is not saved locally has no local name to check, so the answer is empty even
    // with the host hook set.
    model->open_form(Form::share, 0);
    EXPECT_EQ(model->local_name_error(), "");
}

// Unlike online folders, a local folder may have a slash in its name: it is escaped, so
// "Keys/Pads" becomes one folder, "Keys%2FPads", and not two nested ones.
TEST_F(BrowserLocalForms, NewLocalFolderInsideUserPresetsOnly) {
    make();
    write_preset(presets() / "Factory Presets" / "A.vlmrt");
    model->open();
    model->show_folder(presets() / "Factory Presets");
    model->new_local_folder();
    EXPECT_EQ(model->form, Form::none); // the opener refuses outside User Presets
    // Opens the form directly, past the opener that has just refused, to show that submit() checks
    // the location again by itself.
    model->open_form(Form::new_local_folder, 0);
    model->form_fields[0].text = "Keys";
    model->submit();
    EXPECT_EQ(model->form_error, "Choose a folder inside User Presets.");

    model->show_folder(user());
    model->new_local_folder();
    ASSERT_EQ(model->form, Form::new_local_folder);
    struct Case {
        std::string name;
        std::string error;
    };
    // Each "/" is escaped into three bytes: 81 code points, a 241-byte stem.
    for (Case const& c : std::vector<Case>{
             {"   ", "Give the folder a name."},
             {std::string(80, '/') + "a", "The folder name is too long."},
         }) {
        model->form_fields[0].text = c.name;
        model->submit();
        EXPECT_EQ(model->form_error, c.error) << c.name;
    }
    // Eighty slashes become 80 times 3, or 240 bytes, the longest name accepted here. The refused
    // case above is one byte longer.
    std::string longest;
    for (int i = 0; i < 80; ++i) longest += "%2F";
    model->form_fields[0].text = std::string(80, '/');
    model->submit();
    EXPECT_TRUE(fs::is_directory(user() / longest));

    // A successful creation moves the model into the new folder, so the view has to go back to
    // user() first, or the next folder would be made inside the last one.
    model->show_folder(user());
    model->new_local_folder();
    model->form_fields[0].text = "Keys/Pads";
    model->submit();
    fs::path const made = user() / "Keys%2FPads";
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(model->form, Form::none);
    EXPECT_EQ(model->folder, made);
    // The parent is expanded so that the new folder can be seen in the tree.
    EXPECT_EQ(model->expanded.count(user()), 1u);
    EXPECT_EQ(model->toast_text, "Folder created.");

    model->show_folder(user());
    model->new_local_folder();
    model->form_fields[0].text = "Keys/Pads";
    model->submit();
    // The clash is with the escaped name already on disk, and the form stays open for another try.
    EXPECT_EQ(model->form_error, "A folder with that name already exists.");
    EXPECT_EQ(model->form, Form::new_local_folder);
}

// ---- fields ----

TEST(FormTags, SplitLowerAndCheck) {
    struct Case {
        std::string text;
        std::string error;
        std::vector<std::string> tags;
    };
    std::string const rule = "Tags are 2 to 24 lowercase letters or dashes.";
    // Spaces, commas and "#" separate tags, and runs of them yield no empty tags. Repeats are
    // dropped before counting, so "aa bb cc dd ee aa" has five tags and passes. The count is
    // judged before the spelling: "aa bb cc dd ee f!" reports too many tags, not the bad sixth
    // one. A dash may end a tag but not start it.
    for (Case const& c : std::vector<Case>{
             {"Kick, kick #bass", "", {"kick", "bass"}},
             {"", "", {}},
             {" ,# ", "", {}},
             {"a", rule, {}},
             {"aa bb cc dd ee f!", "Use at most 5 tags.", {}},
             {"aa bb cc dd ee", "", {"aa", "bb", "cc", "dd", "ee"}},
             {"aa bb cc dd ee aa", "", {"aa", "bb", "cc", "dd", "ee"}},
             {"-ab", rule, {}},
             {"ab-", "", {"ab-"}},
             {std::string(24, 'x'), "", {std::string(24, 'x')}},
             {std::string(25, 'x'), rule, {}},
             {"lo_fi", rule, {}},
             {"\xC3\x89t\xC3\xA9", rule, {}}, // not lowered into a-z, whatever the locale
         }) {
        // The marker shows two things: a refused text leaves the output vector as it was, and an
        // accepted one replaces its content instead of adding to it, even when there are no tags.
        std::vector<std::string> tags{"untouched"};
        EXPECT_EQ(ui::read_form_tags(c.text, &tags), c.error) << c.text;
        EXPECT_EQ(tags, c.error.empty() ? c.tags : std::vector<std::string>{"untouched"}) << c.text;
    }
}

TEST_F(BrowserFixture, BackspaceRemovesTheWholeLastTag) {
    make();
    model->open_form(Form::share, 0);
    ui::TextInput& tags = model->form_fields[2];
    struct Case {
        std::string text;
        std::vector<std::string> after; // texts after each call; empty: the first call returns false
    };
    // One call removes one trailing separator and then the tag characters before it. In "kick,
    // bass, " the space goes first and a comma is next, so the call stops at "kick, bass,"; the
    // second call takes that comma and "bass", leaving "kick, ". Text without a trailing separator
    // returns false and stays unchanged.
    for (Case const& c : std::vector<Case>{
             {"kick bass ", {"kick "}},
             {"kick, bass, ", {"kick, bass,", "kick, "}},
             {"bass ", {""}},
             {"kick #bass ", {"kick #"}},
             {"kick bass", {}},
             {"", {}},
         }) {
        tags.text = c.text;
        tags.caret = tags.anchor = c.text.size();
        if (c.after.empty()) {
            EXPECT_FALSE(model->backspace_tag()) << c.text;
            EXPECT_EQ(tags.text, c.text);
            continue;
        }
        // The text is not reset between these calls, so each one continues from the result of the
        // one before.
        for (std::string const& after : c.after) {
            EXPECT_TRUE(model->backspace_tag()) << c.text;
            EXPECT_EQ(tags.text, after) << c.text;
            EXPECT_EQ(tags.caret, after.size());
            EXPECT_EQ(tags.anchor, after.size());
        }
    }
    tags.text = "kick bass ";
    // The next three calls must each return false and change nothing: a caret away from the end, a
    // field marked all_selected, and a selection from 0 to the end made by moving the anchor.
    tags.caret = tags.anchor = 4; // inside the text
    EXPECT_FALSE(model->backspace_tag());
    tags.caret = tags.anchor = tags.text.size();
    tags.all_selected = true;
    EXPECT_FALSE(model->backspace_tag());
    tags.all_selected = false;
    tags.anchor = 0;
    EXPECT_FALSE(model->backspace_tag());
    EXPECT_EQ(tags.text, "kick bass ");
}

TEST_F(BrowserFixture, CopyOutHandsTheClipToTheHostOnce) {
    make();
    ui::TextInput field;
    // An empty clip must not reach the host. Later the clip is emptied once handed over, so the
    // second of two calls in a row finds nothing to copy.
    model->copy_out(field);
    EXPECT_TRUE(host.copies.empty());
    field.clip = "Warm pad";
    model->copy_out(field);
    model->copy_out(field);
    EXPECT_EQ(host.copies, std::vector<std::string>{"Warm pad"});
    EXPECT_TRUE(field.clip.empty());
}

TEST_F(BrowserFixture, DoneToastsTheErrorBeforeTheSuccess) {
    make();
    // This call has to come first: toasts stay set, so an empty toast could not be checked after
    // the others. When both an error and a success text are given, the error wins.
    model->done("", "");
    EXPECT_TRUE(model->toast_text.empty());
    model->done("", "Moved.");
    EXPECT_EQ(model->toast_text, "Moved.");
    model->done("No.", "Moved.");
    EXPECT_EQ(model->toast_text, "No.");
}

} // namespace
} // namespace velmorant::test
