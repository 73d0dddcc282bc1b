// The account, preset, folder and file operations of the client on the fake transport: the exact
// bytes each sends, and what each answer does to the session and the open list.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "community/community.h"
#include "community/session.h"
#include "community/sign_in_answer.h"
#include "tests/community/client_fixture.h"

namespace velmorant::community {
namespace {

namespace fs = std::filesystem;
using test::card_json;
using test::presets_json;

// One client call and the request it must turn into. `act` makes the call; the fields from `route`
// on are compared with what the fake transport recorded, and `name` also becomes the suffix of the
// test's name.
struct BodyCase {
    const char* name;
    std::function<void(Community&)> act;
    std::string route;
    bool post;
    std::string query; // the pairs after the route
    std::string body;
    // The answer-size cap sent along with the request: 65536 for the JSON commands, 262144 for a
    // download and 8388608 for a preview.
    std::size_t max_bytes;
    // googletest finds this overload by argument-dependent lookup and prints the name on a failure
    // instead of dumping the struct's raw bytes.
    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class OperationBodies : public test::ClientFixture, public testing::WithParamInterface<BodyCase> {};

// Nothing is answered here: the request is inspected as soon as the call returns, so the operation
// has to send it without waiting for a poll. This works because start_as_user leaves the client
// ready to make access calls.
TEST_P(OperationBodies, BytesOnTheWire) {
    const BodyCase& c = GetParam();
    start_as_user();
    c.act(*client);
    // `last` would hide a request that went out twice, so the count is pinned to one first.
    ASSERT_EQ(count(c.route), 1u);
    const Request* sent = last(c.route);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->post, c.post);
    // The pairs are compared apart from the body: a read such as download carries its id as
    // "&id=9" with an empty body, while a command carries it in the JSON and has no pairs.
    EXPECT_EQ(last_query(c.route), c.query);
    EXPECT_EQ(sent->body, c.body);
    EXPECT_EQ(sent->max_bytes, c.max_bytes);
    // Access routes carry the access token; the session routes the session token (none while
    // signing in).
    const bool session_route = c.route == "login" || c.route == "register" || c.route == "account.password" ||
                               c.route == "account.delete";
    // Read as three cases: "publish" and the other access routes expect the access token, "login"
    // and "register" an empty one, and "account.password" and "account.delete" the user's session
    // token.
    const std::string expected_token = !session_route                                ? test::kAccessToken
                                       : c.route == "login" || c.route == "register" ? ""
                                                                                     : test::kUserToken;
    EXPECT_EQ(sent->token, expected_token);
}

// An empty preset file must still produce the `file` key, with "" as its value, rather than drop
// it from the body.
const std::vector<std::uint8_t> kNoBytes;
// Base64 works on groups of six bits: 00 01 02 is 000000 000000 000100 000010, that is 0, 0, 4, 2,
// which gives the "AAEC" expected in the bodies below. Three bytes need no padding.
const std::vector<std::uint8_t> kThreeBytes = {0, 1, 2};

INSTANTIATE_TEST_SUITE_P(
    Operations, OperationBodies,
    testing::Values(
        BodyCase{"signInEscapes", [](Community& c) { c.sign_in("ada \"b\"", "p\"w\nx\\", false, nullptr); },
                 "login", true, "", R"({"username":"ada \"b\"","password":"p\"w\u000ax\\"})", 65536},
        BodyCase{"register", [](Community& c) { c.sign_in("ada", "pw", true, nullptr); }, "register", true,
                 "", R"({"username":"ada","password":"pw"})", 65536},
        BodyCase{"changePassword", [](Community& c) { c.change_password("old", "n\te", nullptr); },
                 "account.password", true, "", R"({"current":"old","new":"n\u0009e"})", 65536},
        BodyCase{"deleteAccount", [](Community& c) { c.delete_account("pw", nullptr); }, "account.delete",
                 true, "", R"({"password":"pw"})", 65536},
        BodyCase{"publishNoTagsEmptyFile",
                 [](Community& c) { c.publish("Warm Pad", "", {}, kNoBytes, nullptr); }, "publish", true, "",
                 R"({"title":"Warm Pad","description":"","tags":[],"file":""})", 65536},
        BodyCase{
            "publishTagsAndFile",
            [](Community& c) {
                c.publish("T", "d\u00e9", {"pad", "a\"b"}, kThreeBytes, nullptr);
            },
            "publish", true, "",
            "{\"title\":\"T\",\"description\":\"d\u00e9\",\"tags\":[\"pad\",\"a\\\"b\"],\"file\":\"AAEC\"}",
            65536},
        BodyCase{"save", [](Community& c) { c.save("T", "Drums & Bass", kThreeBytes, nullptr); }, "save",
                 true, "", R"({"title":"T","folder":"Drums & Bass","file":"AAEC"})", 65536},
        BodyCase{"shareCopy", [](Community& c) { c.share_copy(12, "T", "D", {"x"}, nullptr); }, "share", true,
                 "", R"({"id":12,"title":"T","description":"D","tags":["x"]})", 65536},
        BodyCase{"edit", [](Community& c) { c.edit(-3, "T", "D", {}, nullptr); }, "edit", true, "",
                 R"({"id":-3,"title":"T","description":"D","tags":[]})", 65536},
        BodyCase{"move", [](Community& c) { c.move(8, "", nullptr); }, "move", true, "",
                 R"({"id":8,"folder":""})", 65536},
        BodyCase{"makeFolder", [](Community& c) { c.make_folder("Pads", nullptr); }, "folder.make", true, "",
                 R"({"name":"Pads"})", 65536},
        BodyCase{"removeFolder", [](Community& c) { c.remove_folder("Pads", nullptr); }, "folder.remove",
                 true, "", R"({"name":"Pads"})", 65536},
        BodyCase{"reportCreator", [](Community& c) { c.report(5, true, "spam", nullptr); }, "report", true,
                 "", R"({"id":5,"creator":true,"reason":"spam"})", 65536},
        BodyCase{"reportPreset", [](Community& c) { c.report(5, false, "", nullptr); }, "report", true, "",
                 R"({"id":5,"creator":false,"reason":""})", 65536},
        BodyCase{"changeDelete", [](Community& c) { c.change(7, "delete", nullptr); }, "delete", true, "",
                 R"({"id":7})", 65536},
        BodyCase{"likeFalse", [](Community& c) { c.like(3, false, nullptr); }, "like", true, "",
                 R"({"id":3,"value":false})", 65536},
        BodyCase{"favoriteTrue", [](Community& c) { c.favorite(4, true, nullptr); }, "favorite", true, "",
                 R"({"id":4,"value":true})", 65536},
        BodyCase{"download", [](Community& c) { c.download(9, nullptr); }, "download", false, "&id=9", "",
                 262144},
        BodyCase{"preview", [](Community& c) { c.preview(1234567890123, nullptr); }, "preview", false,
                 "&id=1234567890123", "", 8388608}),
    [](const testing::TestParamInfo<BodyCase>& p) { return p.param.name; });

using ClientOperations = test::ClientFixture;

// Pastes both strings in without escaping. A caller that wants a control character in the value
// passes the JSON escape, so "\\r" in C++ becomes \r in the text and a carriage return once
// parsed.
std::string sign_in_json(const std::string& token, const std::string& name) {
    return "{\"token\":\"" + token + "\",\"user\":{\"username\":\"" + name + "\"}}";
}

// Follows a sign-in through its three stages: what it drops at once, what the answer installs, and
// how the list on screen is fetched again with the new user's access.
TEST_F(ClientOperations, SignInReplacesTheGuestAndRefreshesTheShownList) {
    start_as_guest();
    client->show(Query{Feed::top, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(1)}));
    client->access_expires = 0; // the next access call waits for a new token
    int waiting_status = 0;
    std::string waiting_message;
    // With the access token expired this call is held back instead of sent, which gives the
    // sign-in a waiting call to deal with.
    client->call(false, "profile", "", "", 100,
                 [&](int status, const std::string&, const std::string& message) {
                     waiting_status = status;
                     waiting_message = message;
                 });
    // Kept to show that the sign-in moves the generation on.
    const int generation = client->generation;
    client->sign_in("ada", "pw", false, note());
    // No answer has come in yet, so everything down to the generation check is done by sign_in
    // itself. The held call belonged to the guest session and is ended with a 401 and a message,
    // not carried over to the new user.
    EXPECT_EQ(waiting_status, 401);
    EXPECT_EQ(waiting_message, kSigningInAgainMessage);
    EXPECT_TRUE(client->session_token.empty());
    EXPECT_FALSE(client->guest);
    EXPECT_TRUE(client->list.cards.empty());
    EXPECT_GT(client->generation, generation);

    // The answer installs the session in memory and in the file, and the two must hold the same
    // token.
    reply("login", 200, sign_in_json(test::kUserToken, "ada"));
    // An empty message stands for success; comparing the whole vector also proves that the
    // callback ran exactly once.
    ASSERT_EQ(messages, std::vector<std::string>{""});
    EXPECT_EQ(client->user, "ada");
    EXPECT_EQ(client->session_token, test::kUserToken);
    EXPECT_EQ(load_session(session_file, test::kClientBase).token, test::kUserToken);
    EXPECT_TRUE(client->list.loading) << "the shown list is fetched again for the new user";
    // The guest's refresh is still open; only the one for the new session counts.
    transport->answer(transport->open("session.refresh").back(), 200,
                      "{\"accessToken\":\"" + test::hex_token('d') + "\",\"expiresIn\":900}");
    // An answer placed on the transport by hand takes effect when the client is polled, so the
    // poll has to come before the checks.
    client->poll(1);
    // The token made of 'd' was handed out for the new session alone, so finding it on the list
    // request rules out that the list was fetched with the guest's access.
    EXPECT_EQ(last("presets")->token, test::hex_token('d'));
    // The query chosen before the sign-in survives it: the feed is still top, from page 0.
    EXPECT_EQ(last_query("presets"), "&page=0&sort=top");
}

// The later sign-in cancels the earlier one, and each caller hears back once. The answers come in
// reverse order so that the stale one arrives last, when it could do the most harm.
TEST_F(ClientOperations, TwoSignInsInARowOnlyTheSecondCounts) {
    start_as_guest();
    std::vector<std::string> first, second;
    client->sign_in("ada", "pw", false, [&](const std::string& m) { first.push_back(m); });
    client->sign_in("bea", "pw", false, [&](const std::string& m) { second.push_back(m); });
    // Both requests stay open at the transport, as cancelling does not withdraw the first. Index 0
    // is ada's and index 1 is bea's.
    const std::vector<std::size_t> open = transport->open("login");
    ASSERT_EQ(open.size(), 2u);
    transport->answer(open[1], 200, sign_in_json(test::kUserToken, "bea"));
    // This token differs from the one granted to bea, so a late overwrite would show in the token
    // as well as in the name.
    transport->answer(open[0], 200, sign_in_json(test::hex_token('9'), "ada"));
    client->poll(1);
    EXPECT_EQ(first, std::vector<std::string>{kSignInCancelledMessage});
    EXPECT_EQ(second, std::vector<std::string>{""});
    EXPECT_EQ(client->user, "bea");
    EXPECT_EQ(client->session_token, test::kUserToken);
}

// A reload that happens while a sign-in is under way decides who is signed in; the answer that
// follows must not replace that user, and the caller is told of the cancellation.
TEST_F(ClientOperations, SignInAnsweredAfterAReloadIsCancelled) {
    start_as_guest();
    client->sign_in("ada", "pw", false, note());
    // Writes another user's session to the same file behind the client's back. If this failed, the
    // reload would have nothing to pick up and the rest would prove little, hence the ASSERT.
    ASSERT_TRUE(save_session(session_file, Session{test::kClientBase, "bob", test::hex_token('7')}));
    client->reload_session();
    reply("login", 200, sign_in_json(test::kUserToken, "ada"));
    EXPECT_EQ(messages, std::vector<std::string>{kSignInCancelledMessage});
    EXPECT_EQ(client->user, "bob");
}

// A body that comes with status 200 but cannot be accepted as a sign-in.
struct AnswerCase {
    const char* name;
    std::string body;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableSignIn : public test::ClientFixture, public testing::WithParamInterface<AnswerCase> {};

// The status alone does not make a sign-in succeed: the body must also hold a valid token and user
// name. Since sign_in has already dropped the guest, a refused body leaves no session at all, in
// memory or in the user's file.
TEST_P(UnreadableSignIn, LeavesTheClientWithoutSession) {
    start_as_guest();
    client->sign_in("ada", "pw", true, note());
    reply("register", 200, GetParam().body);
    EXPECT_EQ(messages, std::vector<std::string>{kUnreadableAnswerMessage});
    EXPECT_TRUE(client->session_token.empty());
    EXPECT_EQ(client->user, "");
    EXPECT_FALSE(fs::exists(session_file));
}

// Each case breaks one rule. A token is 64 lower-case hex digits: the CR and LF cases have 63
// digits plus the control character, so their length is right and the character itself must be
// refused. A user name has at most 32 characters, so 33 is the first length over, and it may not
// contain a line feed.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadableSignIn,
    testing::Values(AnswerCase{"upperCaseHex", sign_in_json(std::string(64, 'A'), "ada")},
                    AnswerCase{"crInToken", sign_in_json(std::string(63, 'a') + "\\r", "ada")},
                    AnswerCase{"lfInToken", sign_in_json(std::string(63, 'a') + "\\n", "ada")},
                    AnswerCase{"shortToken", sign_in_json(std::string(63, 'a'), "ada")},
                    AnswerCase{"noUserName", "{\"token\":\"" + test::kUserToken + "\",\"user\":{}}"},
                    AnswerCase{"lfInUserName", sign_in_json(test::kUserToken, "ada\\nbob")},
                    AnswerCase{"userNameOver32", sign_in_json(test::kUserToken, std::string(33, 'n'))},
                    AnswerCase{"notJson", "token"}),
    [](const testing::TestParamInfo<AnswerCase>& p) { return p.param.name; });

// The service's own sentence reaches the caller unchanged. The guest session does not come back by
// itself at this point, so the token stays empty.
TEST_F(ClientOperations, FailedSignInPassesTheServiceMessage) {
    start_as_guest();
    client->sign_in("ada", "bad", false, note());
    reply("login", 401, R"({"error":"bad_login","message":"Wrong name or password."})");
    EXPECT_EQ(messages, std::vector<std::string>{"Wrong name or password."});
    EXPECT_TRUE(client->session_token.empty());
}

// A successful answer to a password change, the message the caller gets for it, and the token that
// must be in force afterwards.
struct PasswordCase {
    const char* name;
    std::string body;
    std::string message;
    std::string token_after; // the session token once the answer is in
    friend void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }
};

class PasswordChange : public test::ClientFixture, public testing::WithParamInterface<PasswordCase> {};

// The three outcomes differ: a valid new token replaces the old one, a missing token counts as
// success and keeps the old one, and a malformed token is reported as unreadable while the old one
// still stays. The user remains signed in throughout.
TEST_P(PasswordChange, NewTokenIsTakenOnlyInItsValidForm) {
    const PasswordCase& c = GetParam();
    start_as_user();
    client->change_password("old", "new", note());
    reply("account.password", 200, c.body);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(client->session_token, c.token_after);
    EXPECT_EQ(client->user, "ada");
    // The file has to follow memory in each case, or the next start would load a token other than
    // the one in use.
    EXPECT_EQ(load_session(session_file, test::kClientBase).token, c.token_after);
}

// The malformed tokens are 64 characters long like a valid one, so it is their characters that get
// them refused: upper case in one, a carriage return at the end of the other.
INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordChange,
    testing::Values(PasswordCase{"newToken", "{\"token\":\"" + test::hex_token('c') + "\"}", "",
                                 test::hex_token('c')},
                    PasswordCase{"noToken", "{\"ok\":true}", "", test::kUserToken},
                    PasswordCase{"upperCaseToken", "{\"token\":\"" + std::string(64, 'C') + "\"}",
                                 kUnreadableAnswerMessage, test::kUserToken},
                    PasswordCase{"crInToken", "{\"token\":\"" + std::string(63, 'c') + "\\r\"}",
                                 kUnreadableAnswerMessage, test::kUserToken}),
    [](const testing::TestParamInfo<PasswordCase>& p) { return p.param.name; });

// Signing out happens locally first and does not depend on the service: the checks up to the
// logout request run before any answer exists.
TEST_F(ClientOperations, SignOutForgetsTheUserEvenOffline) {
    start_as_user();
    client->show(Query{Feed::my_library, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(1)}));
    client->sign_out();
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_TRUE(client->session_token.empty());
    EXPECT_EQ(client->user, "");
    // The client was showing the user's library, so it moves to the trending feed rather than keep
    // a view that belonged to the account.
    EXPECT_EQ(client->feed, Feed::trending);
    EXPECT_TRUE(client->list.cards.empty());
    // An emptied list counts as loaded, which sets it apart from one that is still waiting for its
    // cards.
    EXPECT_TRUE(client->list.loaded);
    const Request* logout = last("logout");
    ASSERT_NE(logout, nullptr);
    // The request carries the token the client has already forgotten, so sign_out must take it
    // before clearing the session.
    EXPECT_EQ(logout->token, test::kUserToken);
    EXPECT_EQ(logout->body, "{}");
    // Status 0 means that no answer arrived. The failed logout must not bring the session back.
    reply("logout", 0, "");
    EXPECT_TRUE(client->session_token.empty());
}

// A guest session is not an account: sign_out leaves its token in place and sends nothing, so an
// extra press cannot cost the user their guest access.
TEST_F(ClientOperations, GuestHasNothingToSignOutOf) {
    start_as_guest();
    client->sign_out();
    EXPECT_EQ(client->session_token, test::kGuestToken);
    EXPECT_EQ(count("logout"), 0u);
}

// Unlike signing out, deletion is checked after the service has confirmed it, since a refusal must
// leave the session as it was. On success the file, the token and the account's feed go together.
TEST_F(ClientOperations, DeleteAccountRemovesTheSessionAndShowsTrending) {
    start_as_user();
    client->show(Query{Feed::favorites, "", "", "", ""});
    client->delete_account("pw", note());
    reply("account.delete", 200, "{}");
    EXPECT_EQ(messages, std::vector<std::string>{""});
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_TRUE(client->session_token.empty());
    EXPECT_EQ(client->feed, Feed::trending);
    // The guest start is not part of handling the answer being checked above; polling the client
    // without a session is what brings it about.
    client->poll(1);
    EXPECT_EQ(transport->open("guest.start").size(), 1u) << "a guest session follows";
}

// The counterpart of the deletion above: a 403 passes on the service's sentence and touches
// neither the file nor the token, so the user can try again.
TEST_F(ClientOperations, FailedDeleteKeepsTheAccount) {
    start_as_user();
    client->delete_account("bad", note());
    reply("account.delete", 403, R"({"message":"Wrong password."})");
    EXPECT_EQ(messages, std::vector<std::string>{"Wrong password."});
    EXPECT_TRUE(fs::exists(session_file));
    EXPECT_EQ(client->session_token, test::kUserToken);
}

// Removing a favourite changes what belongs on the favourites feed, so that list is fetched again;
// on another feed the card stays where it is and clearing its flag is enough.
TEST_F(ClientOperations, UnlikeOnFavoritesRefreshesElsewhereOnlyClearsTheFlag) {
    start_as_user();
    client->show(Query{Feed::trending, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(1, "T", "\"favorited\":true")}));
    client->favorite(1, false, note());
    reply("favorite", 200, "{}");
    // The flag was true in the list answer, so false here comes from the favourite's own answer,
    // without a second list request.
    EXPECT_FALSE(client->find(1)->favorited);
    EXPECT_EQ(count("presets"), 1u);

    client->show(Query{Feed::favorites, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(2, "T", "\"favorited\":true")}));
    client->favorite(2, false, note());
    reply("favorite", 200, "{}");
    // The count covers every list request so far: one for trending, one for favourites and one for
    // the refresh after the removal.
    EXPECT_EQ(count("presets"), 3u);
    EXPECT_TRUE(client->list.loading);

    // This answer has an error status and no message of its own, so the client builds the sentence
    // from the status.
    client->favorite(3, true, note());
    reply("favorite", 500, "{}");
    EXPECT_EQ(messages.back(), "The community service answered with an error (500).");
}

// An answer to a like and the count the card must show afterwards, starting from the 41 the list
// gave it.
struct LikeCase {
    const char* name;
    std::string answer;
    int likes;
    friend void PrintTo(const LikeCase& c, std::ostream* os) { *os << c.name; }
};

class LikeAnswers : public test::ClientFixture, public testing::WithParamInterface<LikeCase> {};

// The count in the answer is optional and is not taken at face value, while the mark itself
// depends on the 200 alone. So the card is liked in all the cases, even when the body is not JSON.
TEST_P(LikeAnswers, LikesAreBoundedLikeTheList) {
    start_as_user();
    client->show(Query{Feed::trending, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(1, "T", "\"likes\":41")}));
    client->like(1, true, note());
    reply("like", 200, GetParam().answer);
    EXPECT_EQ(messages, std::vector<std::string>{""});
    EXPECT_TRUE(client->find(1)->liked);
    EXPECT_EQ(client->find(1)->likes, GetParam().likes);
    EXPECT_EQ(count("presets"), 1u) << "no refresh";
}

// Without a readable count the card keeps its 41. Otherwise the number is brought into 0 to
// 1000000000: the eighteen-digit value becomes 1000000000 and -7 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, LikeAnswers,
    testing::Values(LikeCase{"counted", "{\"likes\":42}", 42}, LikeCase{"absent", "{}", 41},
                    LikeCase{"eighteenDigits", "{\"likes\":123456789012345678}", 1000000000},
                    LikeCase{"negative", "{\"likes\":-7}", 0}, LikeCase{"notJson", "liked", 41}),
    [](const testing::TestParamInfo<LikeCase>& p) { return p.param.name; });

// The list may have changed before the answer comes. The caller still hears of the success, and no
// card is created for an id that the list does not hold.
TEST_F(ClientOperations, LikeOfACardNoLongerOpenOnlyCallsBack) {
    start_as_user();
    client->like(99, true, note());
    reply("like", 200, "{\"likes\":3}");
    EXPECT_EQ(messages, std::vector<std::string>{""});
    EXPECT_TRUE(client->list.cards.empty());
}

// After a sign-in the shown list reloads while the mark that asked for the account goes out, and
// the service may read the list before the mark lands: whichever answers first, the card ends up
// marked, unless a reload sent after the mark landed says otherwise.
struct LandedCase {
    const char* name;
    bool like; // else a favourite
    // The order of the two answers. The requests themselves are both sent before either answer is
    // given.
    bool list_first;
    bool later_reload; // a reload sent after both answers, whose list no longer has the mark
    // The expected flag at the end, read from `liked` or `favorited` depending on `like`.
    bool marked;
    int likes;
    friend void PrintTo(const LandedCase& c, std::ostream* os) { *os << c.name; }
};

class MarkAfterSignIn : public test::ClientFixture, public testing::WithParamInterface<LandedCase> {};

// Signs in from the guest's list, lets the callback place the mark, then plays the answers in the
// order the case asks for.
TEST_P(MarkAfterSignIn, TheMarkOrALaterReloadWins) {
    const LandedCase& c = GetParam();
    start_as_guest();
    client->show(Query{Feed::trending, "", "", "", ""});
    // The same text serves as the guest's list and as the reload after the sign-in, so the reload
    // tells nothing of the mark.
    const std::string unmarked = presets_json({card_json(1, "T", "\"likes\":41")});
    reply("presets", 200, unmarked);
    reply("tags", 200, "{\"tags\":[]}");
    // The mark is placed from inside the sign-in callback, before the new session has an access
    // token. It has to wait for that token, as the list reload does. A failed ASSERT in here
    // leaves just the lambda.
    client->sign_in("ada", "password", false, [&](const std::string& error) {
        ASSERT_EQ(error, "");
        if (c.like)
            client->like(1, true, note());
        else
            client->favorite(1, true, note());
    });
    // From here the client is ada's, but neither the list nor the mark can go out until the
    // refresh below supplies an access token.
    reply("login", 200, sign_in_json(test::kUserToken, "ada"));
    transport->answer(transport->open("session.refresh").back(), 200,
                      "{\"accessToken\":\"" + test::kAccessToken + "\",\"expiresIn\":900}");
    client->poll(1);
    const std::string mark = c.like ? "like" : "favorite";
    // Both requests must be in flight now; if one were still to be sent, the order of the answers
    // below would not test the race.
    ASSERT_EQ(transport->open("presets").size(), 1u);
    ASSERT_EQ(transport->open(mark).size(), 1u);

    if (c.list_first) reply("presets", 200, unmarked); // read before the mark landed
    reply(mark, 200, c.like ? "{\"likes\":42}" : "{}");
    // This list was asked for before the mark was answered and still says 41 and unmarked. The
    // client has to put the mark back on top of it, which keeps the like at 42.
    if (!c.list_first) reply("presets", 200, unmarked);
    if (c.later_reload) {
        // This request leaves after the mark was answered, so its list is newer than the mark and
        // is believed: unmarked, with 40 likes.
        client->refresh();
        reply("presets", 200, presets_json({card_json(1, "T", "\"likes\":40")}));
    }
    ASSERT_NE(client->find(1), nullptr);
    EXPECT_EQ(c.like ? client->find(1)->liked : client->find(1)->favorited, c.marked);
    EXPECT_EQ(client->find(1)->likes, c.likes);
    EXPECT_EQ(messages, std::vector<std::string>{""});
}

// Likes end at 42 because their answer carries that count. Favourites end at 41, as their answer
// is an empty object and the count stays the list's. With the later reload both end unmarked at
// 40.
INSTANTIATE_TEST_SUITE_P(Orders, MarkAfterSignIn,
                         testing::Values(LandedCase{"likeAnsweredFirst", true, false, false, true, 42},
                                         LandedCase{"listAnsweredFirst", true, true, false, true, 42},
                                         LandedCase{"likeThenLaterReload", true, false, true, false, 40},
                                         LandedCase{"favoriteAnsweredFirst", false, false, false, true, 41},
                                         LandedCase{"favoriteListFirst", false, true, false, true, 41},
                                         LandedCase{"favoriteThenLaterReload", false, false, true, false,
                                                    40}),
                         [](const testing::TestParamInfo<LandedCase>& p) { return p.param.name; });

// Runs several commands in turn on the user's own presets and counts list requests, so a command
// that refreshes needlessly fails as surely as one that forgets to.
TEST_F(ClientOperations, CommandsRefreshTheShownListOnlyWhereTheyShould) {
    start_as_user();
    client->show(Query{Feed::my_presets, "", "", "", ""});
    reply("presets", 200, presets_json({card_json(1)}));
    reply("tags", 200, "{\"tags\":[\"pad\"]}");
    // Each step pairs a call with whether the shown list must be fetched again once it succeeds.
    // Reporting and sharing a copy leave this list alone; retrying, saving and making a folder do
    // not.
    const std::pair<std::function<void()>, bool> steps[] = {
        {[&] { client->change(1, "retry", note()); }, true},
        {[&] { client->report(1, false, "spam", note()); }, false},
        {[&] { client->share_copy(1, "T", "", {}, note()); }, false},
        {[&] { client->save("T", "", {}, note()); }, true},
        {[&] { client->make_folder("Pads", note()); }, true},
    };
    for (const auto& [step, refreshes] : steps) {
        const std::size_t before = count("presets");
        step();
        // The step's request is the latest one sent, so its route can be read from the record
        // instead of being repeated in the table.
        const std::string route = transport->route(transport->sent.size() - 1);
        reply(route, 200, "{}");
        EXPECT_EQ(count("presets"), before + (refreshes ? 1 : 0)) << route;
        // Any refresh, and any tag request that came with it, is answered before the next step, so
        // that each step starts with nothing in flight and its count is its own.
        for (const std::size_t open : transport->open("presets"))
            transport->answer(open, 200, presets_json({}));
        for (const std::size_t open : transport->open("tags")) transport->answer(open, 200, "{\"tags\":[]}");
        client->poll(0);
    }
    EXPECT_EQ(messages, std::vector<std::string>(5, ""));

    // The verb given to `change` is also the route, as with "delete" in the table of bodies.
    client->change(1, "unpublish", note());
    reply("unpublish", 409, R"({"message":"Not yours."})");
    EXPECT_EQ(messages.back(), "Not yours.");
    EXPECT_TRUE(transport->open("presets").empty()) << "a failed operation refreshes nothing";
}

// Emptying the tag list is how the client marks it for fetching again. It happens in the call
// itself, before any answer; moving a preset between folders cannot alter its tags, so the list
// survives that.
TEST_F(ClientOperations, PublishEditAndShareAskForTheTagListAgain) {
    start_as_user();
    client->tags = {"pad"};
    client->publish("T", "", {}, {}, nullptr);
    EXPECT_TRUE(client->tags.empty());
    client->tags = {"pad"};
    client->edit(1, "T", "", {}, nullptr);
    EXPECT_TRUE(client->tags.empty());
    client->tags = {"pad"};
    client->move(1, "", nullptr);
    EXPECT_EQ(client->tags.size(), 1u);
}

// The cap is inclusive: 262144 bytes come through whole, while 262145 yield no bytes and the
// message for an unreachable service, not a cut-off file.
TEST_F(ClientOperations, DownloadHandsOverTheBytesWithinItsCap) {
    start_as_user();
    std::vector<std::pair<std::string, std::string>> got;
    auto keep = [&](std::string bytes, const std::string& error) {
        got.emplace_back(std::move(bytes), error);
    };
    client->download(1, keep);
    transport->answer_capped(transport->open("download")[0], 200, std::string(262144, 'p'));
    // The first download has been answered by now, so index 0 of the open ones is this second
    // request.
    client->download(2, keep);
    transport->answer_capped(transport->open("download")[0], 200, std::string(262145, 'p'));
    client->preview(3, keep);
    transport->answer_capped(transport->open("preview")[0], 404, R"({"message":"No preview yet."})");
    client->poll(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first.size(), 262144u);
    EXPECT_EQ(got[0].second, "");
    EXPECT_EQ(got[1].first, "");
    EXPECT_EQ(got[1].second, kUnreachableMessage);
    // A failed preview must not hand its JSON error text over as if it were sound: the bytes are
    // empty and the sentence goes into the error.
    EXPECT_EQ(got[2].first, "");
    EXPECT_EQ(got[2].second, "No preview yet.");
}

// The other tests compare through these constants and would not notice a changed wording, so the
// texts are spelled out once here.
TEST_F(ClientOperations, MessageTextsAsTheUserReadsThem) {
    EXPECT_STREQ(kSigningInAgainMessage, "Signing in again.");
    EXPECT_STREQ(kSignInCancelledMessage, "Sign-in was cancelled.");
    EXPECT_STREQ(kSignedOutMessage, "Signed out.");
    EXPECT_STREQ(kAccountDeletedMessage, "Your account was deleted.");
    EXPECT_STREQ(kUnreadableAnswerMessage, "The community service sent an unreadable answer.");
}

} // namespace
} // namespace velmorant::community
