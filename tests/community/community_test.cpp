/*
 * Drives the community client against a fake transport and a clock passed in as plain numbers, so
 * renewals, retries and session changes can be checked without a network or real waiting. A test
 * makes calls, answers the matching open request by its route and polls; the poll delivers the
 * answer and may send what had been held back. Many tests climb the same steps first: a guest
 * start yields a session token, a refresh trades it for a short-lived access token, and ordinary
 * calls carry that one. Session files live in a temporary directory, so a second running instance
 * is imitated by writing them directly.
 */
#include "community/community.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "community/service.h"
#include "community/session.h"
#include "tests/community/fake_transport.h"
#include "tests/support/temp_home.h"

namespace velmorant::community {
namespace {

namespace fs = std::filesystem;

// The .invalid top-level domain is reserved and has no real hosts. The base is also the first line
// of a saved session, and a file that names another base gives the client no session.
const std::string kBase = "https://velmorant.invalid/apps/velmorant/community";

// Using a different letter for each token lets a test tell which one a request carried. Lower-case
// 'a' to 'f' are accepted as tokens here, while token('A') has the right length but is refused for
// its case.
std::string token(char c) {
    return std::string(64, c);
}

// Joins the text without escaping, so access must not contain quotes or backslashes. The seconds
// are written as a bare JSON number, since a quoted number is refused.
std::string refresh_answer(const std::string& access, long long seconds) {
    return "{\"accessToken\":\"" + access + "\",\"expiresIn\":" + std::to_string(seconds) + "}";
}

// One finished call as its callback saw it. The client reports 0 when it got no usable answer, so
// the default is -1 to stay distinct from that.
struct Outcome {
    int status = -1;
    std::string body;
    std::string message;
};

class CommunityClient : public testing::Test {
protected:
    void SetUp() override { unsetenv("VELMORANT_COMMUNITY_URL"); }

    // The constructor reads the session files, so a test that needs saved sessions must write them
    // before it calls this.
    void make(fs::path file) { client = std::make_unique<Community>(transport, kBase, std::move(file)); }
    void make() { make(session_file); }

    // The callback holds a pointer to the fixture and appends in the order in which calls finish,
    // which need not be the order in which they were made.
    Callback record() {
        return [this](int status, const std::string& body, const std::string& message) {
            outcomes.push_back({status, body, message});
        };
    }

    // Answers the one open request for `route`, then polls at `now`.
    void reply(const std::string& route, int status, const std::string& body, double now) {
        const auto open = transport->open(route);
        // A failed ASSERT leaves this helper but not the calling test, which runs on. The check
        // still keeps open[0] from reading an empty list, and it also catches a duplicate request.
        ASSERT_EQ(open.size(), 1u) << route;
        transport->answer(open[0], status, body);
        // The answer reaches the client in this poll, and follow-up requests leave in it too:
        // after a guest.start reply the session.refresh is already open when this returns.
        client->poll(now);
    }

    // A guest session with a valid access token ('b') that lives for `seconds`, all at time 0.
    void start_with_guest(long long seconds = 900) {
        // With the default 900 seconds the renewal is due at 720. The tests that use the default
        // stay at times 0 to 2, so no unexpected refresh disturbs their counts.
        make();
        client->poll(0);
        reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
        reply("session.refresh", 200, refresh_answer(token('b'), seconds), 0);
        ASSERT_EQ(client->access_token, token('b'));
    }

    // Counts answered requests as well as open ones, unlike transport->open(), so a retry shows up
    // as a higher number.
    std::size_t count(const std::string& route) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < transport->sent.size(); ++i) n += transport->route(i) == route;
        return n;
    }

    // Needs at least one sent request. The reference points into the transport's list, so read it
    // before the client sends again.
    const Request& last() const { return transport->sent.back().request; }

    test::TempDir dir;
    fs::path session_file = dir.path() / "community-session";
    // Not handed to the client, which derives the guest file's place from the session path; this
    // name has to match the one it picks.
    fs::path guest_file = dir.path() / "community-guest-session";
    // The fixture keeps its own share, so the fake can still be polled after the client is
    // destroyed.
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    std::unique_ptr<Community> client;
    // Members are destroyed in reverse order, so this list goes before the client. The client's
    // destructor must therefore not run recorded callbacks.
    std::vector<Outcome> outcomes;
};

TEST_F(CommunityClient, WithoutTransportEveryCallFailsAtOnce) {
    Community offline(nullptr, kBase, session_file);
    // There is no session here either, so the expected message also shows that a missing transport
    // is reported ahead of a missing sign-in.
    offline.call(false, "presets", "", "", 100, record());
    offline.call(true, "login", "", "{}", 100, record());
    offline.poll(100);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.message, kNoTransportMessage);
    }
}

TEST_F(CommunityClient, EmptySessionPathReadsAndWritesNothing) {
    make(fs::path());
    EXPECT_TRUE(client->installation_id.empty());
    // Twenty polls from 0 to 95 pass the 15-second retry delay several times, so a guest start
    // that was merely postponed would show up.
    for (double t = 0; t < 100; t += 5) client->poll(t);
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(CommunityClient, GuestStartSavesTheGuestSessionAndRefreshesAccess) {
    make();
    // The installation id has the same form as a token and exists before the first poll, because
    // the guest start already has to send it.
    ASSERT_TRUE(valid_token(client->installation_id));
    client->poll(0);
    ASSERT_EQ(transport->sent.size(), 1u);
    const Request& start = last();
    EXPECT_TRUE(start.post);
    EXPECT_EQ(start.url, kBase + "/api.php?r=guest.start");
    EXPECT_EQ(start.body, "{}");
    EXPECT_EQ(start.token, "");
    EXPECT_EQ(start.installation, client->installation_id);
    EXPECT_EQ(start.max_bytes, 65536u);
    client->poll(1);
    EXPECT_EQ(transport->sent.size(), 1u) << "one guest start at a time";

    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 2);
    EXPECT_EQ(client->session_token, token('a'));
    EXPECT_TRUE(client->guest);
    const Session saved = load_session(guest_file, kBase);
    // The saved file names the user "guest", while the client itself shows an empty user for a
    // guest, as the fallback test further down checks.
    EXPECT_EQ(saved.user, "guest");
    EXPECT_EQ(saved.token, token('a'));
    // The guest token goes to its own file. Written here, it would be taken for a signed-in
    // account at the next start.
    EXPECT_FALSE(fs::exists(session_file));

    // The poll that delivered the guest token also sent this refresh. It carries the session
    // token, as there is no access token yet.
    ASSERT_EQ(transport->open("session.refresh").size(), 1u);
    EXPECT_EQ(last().token, token('a'));
    EXPECT_EQ(last().body, "{}");
}

TEST_F(CommunityClient, FailedOrBadGuestStartIsRetriedAfter15Seconds) {
    // The answers arrive with status 200, so it is their content that makes them fail: a token
    // that is too short, one in capitals, and a body that is no JSON.
    const char* bad_answers[] = {"{\"token\":\"abc\"}",
                                 "{\"token\":\""
                                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                 "\"}",
                                 "not json"};
    make();
    double t = 0;
    client->poll(t);
    for (const char* answer : bad_answers) {
        reply("guest.start", 200, answer, t);
        const std::size_t before = transport->sent.size();
        client->poll(t + 14.9);
        EXPECT_EQ(transport->sent.size(), before) << answer;
        // The delay runs from the failed answer. Answers at 0, 15 and 30 lead to new requests at
        // 15, 30 and 45, so the loop ends with one request open at 45.
        t += 15;
        client->poll(t);
        EXPECT_EQ(transport->open("guest.start").size(), 1u) << answer;
    }
    // Status 0 stands for a lost connection and follows the same delay: failed at 45, silent at
    // 59, sent again at 60.
    reply("guest.start", 0, "", t);
    client->poll(t + 14);
    EXPECT_TRUE(transport->open("guest.start").empty());
    client->poll(t + 15);
    EXPECT_EQ(transport->open("guest.start").size(), 1u);
    EXPECT_TRUE(client->session_token.empty());
}

TEST_F(CommunityClient, AccessCallWithoutSessionIsRefused) {
    make(fs::path());
    // With no session there is nothing to refresh, so the call is refused instead of being queued.
    // No poll follows, which shows that the callback runs inside call() itself.
    client->call(false, "presets", "&page=0", "", 100, record());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 401);
    EXPECT_EQ(outcomes[0].message, kSignInNeededMessage);
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(CommunityClient, CallsCarryTheRightToken) {
    start_with_guest();
    // The first argument picks the token: false sends the access token, true the session token.
    // The extra query text is appended to the route as it stands, and a call with an empty body
    // goes out as a GET.
    client->call(false, "presets", "&page=0", "", 1000, record());
    EXPECT_EQ(last().url, kBase + "/api.php?r=presets&page=0");
    EXPECT_FALSE(last().post);
    EXPECT_EQ(last().token, token('b'));
    EXPECT_EQ(last().max_bytes, 1000u);
    client->call(true, "logout", "", "{}", 100, record());
    EXPECT_EQ(last().token, token('a')) << "a session call carries the session token";
    EXPECT_EQ(last().installation, client->installation_id);

    // Taken before the reply because delivering an answer raises the counter. An answer refused
    // after a session change leaves it alone, as a later test checks.
    const int generation = client->generation;
    reply("presets", 200, "{\"cards\":[]}", 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 200);
    EXPECT_EQ(outcomes[0].body, "{\"cards\":[]}");
    EXPECT_EQ(outcomes[0].message, "");
    EXPECT_GT(client->generation, generation);
}

TEST_F(CommunityClient, TwoWaitingCallsCauseOneRefreshAndGoOutInOrder) {
    make();
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
    // The guest answer has already put a refresh in flight, so both calls join the queue behind it
    // and neither starts another.
    client->call(false, "presets", "&n=1", "", 100, record());
    client->call(false, "tags", "", "", 100, record());
    EXPECT_EQ(count("session.refresh"), 1u);
    EXPECT_EQ(client->waiting.size(), 2u);
    reply("session.refresh", 200, refresh_answer(token('c'), 600), 3);
    EXPECT_TRUE(client->waiting.empty());
    ASSERT_GE(transport->sent.size(), 2u);
    // The queue drains inside the poll above, so the last two requests sent are the calls that
    // waited, in the order they were made and with the fresh token 'c'.
    const std::size_t n = transport->sent.size();
    EXPECT_EQ(transport->route(n - 2), "presets");
    EXPECT_EQ(transport->route(n - 1), "tags");
    EXPECT_EQ(transport->sent[n - 2].request.token, token('c'));
    EXPECT_EQ(transport->sent[n - 1].request.token, token('c'));
    EXPECT_EQ(count("session.refresh"), 1u);
}

struct LifeCase {
    long long seconds;
    bool accepted;
    // Seconds from the answer to the next refresh, which is 80 % of the life: 60 gives 48 and 1500
    // gives 1200. Not read for refused lives, which therefore hold 0.
    double renew_after_s;
    friend void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.seconds << " s"; }
};

class CommunityAccessLife : public CommunityClient, public testing::WithParamInterface<LifeCase> {};

TEST_P(CommunityAccessLife, ExpiryBoundsAndRenewal) {
    const LifeCase c = GetParam();
    make();
    // Starting at 100 instead of 0 exposes an expiry stored as a bare duration: a life of 60 must
    // become 160.
    client->poll(100);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 100);
    // Waits for the access token, so a refused refresh answer has a caller to report to.
    client->call(false, "profile", "", "", 100, record());
    reply("session.refresh", 200, refresh_answer(token('b'), c.seconds), 100);
    if (!c.accepted) {
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].status, 0);
        EXPECT_EQ(outcomes[0].message, kInvalidSessionMessage);
        EXPECT_TRUE(client->access_token.empty());
        // A refused life counts as a failed refresh and is tried again 15 seconds later: answered
        // at 100, quiet at 114.9, sent at 115.
        client->poll(114.9);
        EXPECT_EQ(count("session.refresh"), 1u);
        client->poll(115);
        EXPECT_EQ(count("session.refresh"), 2u);
        return;
    }
    EXPECT_EQ(client->access_token, token('b'));
    EXPECT_EQ(transport->open("profile").size(), 1u);
    EXPECT_DOUBLE_EQ(client->access_expires, 100 + static_cast<double>(c.seconds));
    // For a life of 60 this polls at 147.99, where nothing may be sent, and then at 148, where the
    // renewal must leave.
    client->poll(100 + c.renew_after_s - 0.01);
    EXPECT_EQ(count("session.refresh"), 1u);
    client->poll(100 + c.renew_after_s);
    EXPECT_EQ(count("session.refresh"), 2u);
}

// Both limits are inclusive: 60 and 1500 pass while 59 and 1501 fail. The last value still fits a
// long long, so it must fail on the range and not on the parsing.
INSTANTIATE_TEST_SUITE_P(Seconds, CommunityAccessLife,
                         testing::Values(LifeCase{59, false, 0}, LifeCase{60, true, 48},
                                         LifeCase{1500, true, 1200}, LifeCase{1501, false, 0},
                                         LifeCase{0, false, 0}, LifeCase{1234567890123456789, false, 0}));

TEST_F(CommunityClient, RefreshAnswerNeedsA64DigitLowerCaseToken) {
    // These differ from a good answer in one point each, or lack everything: capitals, one
    // character short, one too many, the life as a quoted string, and an empty object.
    const std::string bad[] = {refresh_answer(token('A'), 600), refresh_answer(std::string(63, 'b'), 600),
                               refresh_answer(std::string(65, 'b'), 600),
                               "{\"accessToken\":\"" + token('b') + "\",\"expiresIn\":\"600\"}", "{}"};
    make();
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
    double t = 0;
    for (const std::string& answer : bad) {
        reply("session.refresh", 200, answer, t);
        EXPECT_TRUE(client->access_token.empty()) << answer;
        // The retry falls due 15 seconds after the failure, so this poll opens exactly the one
        // refresh that the next reply() needs.
        t += 15;
        client->poll(t);
    }
}

TEST_F(CommunityClient, ExpiredTokenMakesCallsWait) {
    start_with_guest(600);
    client->poll(599.9); // renewal has been due since 480: a refresh is in flight
    ASSERT_EQ(transport->open("session.refresh").size(), 1u);
    // The token lives until 600 and the clock stands at 599.9, so this call still goes out at once
    // although a refresh is in flight.
    client->call(false, "presets", "", "", 100, record());
    EXPECT_EQ(last().token, token('b'));
    reply("session.refresh", 0, "", 600);
    // call() takes no time argument and goes by the last poll, here 600. That equals the expiry,
    // which no longer counts as valid. The waiting call also starts a refresh right away instead
    // of at 615.
    client->call(false, "presets", "", "", 100, record());
    EXPECT_EQ(client->waiting.size(), 1u) << "an access token at its expiry time is not used";
    EXPECT_EQ(transport->open("session.refresh").size(), 1u);
}

TEST_F(CommunityClient, FailedRefreshKeepsTheUnexpiredToken) {
    start_with_guest(100);
    // A life of 100 makes the renewal due at 80. It fails there, which leaves 20 seconds in which
    // the old token still serves calls; the next attempt at 95 comes before it runs out.
    client->poll(80);
    reply("session.refresh", 0, "", 80);
    EXPECT_EQ(client->access_token, token('b'));
    client->call(false, "presets", "", "", 100, record());
    EXPECT_EQ(last().token, token('b'));
    client->poll(94.9);
    EXPECT_TRUE(transport->open("session.refresh").empty());
    client->poll(95);
    EXPECT_EQ(transport->open("session.refresh").size(), 1u);
}

TEST_F(CommunityClient, CallMadeAfterFailedRefreshStartsANewOneAtOnce) {
    make();
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
    client->call(false, "presets", "", "", 100, record());
    // The waiting call fails along with the refresh. Its message names the refresh's 503, but its
    // status is 0, because the call itself was never sent.
    reply("session.refresh", 503, "{}", 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 0);
    EXPECT_EQ(outcomes[0].message, "The community service answered with an error (503).");
    // A new call does not sit out the 15-second delay that holds back refreshes started by polling
    // alone.
    client->call(false, "presets", "", "", 100, record());
    EXPECT_EQ(transport->open("session.refresh").size(), 1u);
}

TEST_F(CommunityClient, ExpiredAccessIsRetriedOnceThroughANewRefresh) {
    start_with_guest();
    client->call(false, "like", "", "{\"id\":1}", 100, record());
    const std::string expired = R"({"error":"access_expired","message":"Access expired."})";
    // The access_expired code, not the bare 401, sets off the retry: the client drops the token,
    // starts a second refresh and keeps the call back, so its callback has not run yet.
    reply("like", 401, expired, 1);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(client->access_token.empty());
    EXPECT_EQ(count("session.refresh"), 2u);
    reply("session.refresh", 200, refresh_answer(token('d'), 900), 1);
    ASSERT_EQ(transport->open("like").size(), 1u);
    EXPECT_EQ(last().token, token('d'));
    EXPECT_EQ(last().body, "{\"id\":1}");
    // The same answer to the repeated call goes to the callback. One retry per call keeps a
    // service that refuses fresh tokens from causing an endless loop.
    reply("like", 401, expired, 2);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 401);
    EXPECT_EQ(outcomes[0].message, "Access expired.");
    EXPECT_EQ(count("like"), 2u);
}

TEST_F(CommunityClient, NoRetryOnNetworkFailureOrServerError) {
    start_with_guest();
    client->call(false, "presets", "", "", 100, record());
    reply("presets", 0, "", 1);
    client->call(false, "presets", "", "", 100, record());
    reply("presets", 502, "", 1);
    // Two calls and two requests: both failures were reported at the first attempt.
    EXPECT_EQ(count("presets"), 2u);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].message, kUnreachableMessage);
    EXPECT_EQ(outcomes[1].message, "The community service answered with an error (502).");
}

struct MessageCase {
    // Also becomes the test's name through the lambda below, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    int status;
    std::string body;
    std::string message; // "" = the generic sentence for the status
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class CommunityMessages : public CommunityClient, public testing::WithParamInterface<MessageCase> {};

TEST_P(CommunityMessages, ErrorAnswersBecomeSentences) {
    const MessageCase c = GetParam();
    start_with_guest();
    client->call(false, "presets", "", "", 100, record());
    reply("presets", c.status, c.body, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, c.status);
    // Status and body reach the caller unchanged, even when the message had to be replaced by the
    // generic sentence.
    EXPECT_EQ(outcomes[0].body, c.body);
    const std::string generic =
        "The community service answered with an error (" + std::to_string(c.status) + ").";
    EXPECT_EQ(outcomes[0].message, c.message.empty() ? generic : c.message);
}

const std::string k600(600, 'm');

// A message of 600 characters is passed on, and one of 601 gives way to the generic sentence. An
// unknown route adds the download hint to whichever sentence applies, the service's or the generic
// one. In "tooDeep", 16 arrays inside the object make 17 levels; the whole answer is then
// rejected, including the message that stands before them. A redirect is an error like the others,
// as it is not followed.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommunityMessages,
    testing::Values(
        MessageCase{"empty404", 404, "{}", ""}, MessageCase{"noBody500", 500, "", ""},
        MessageCase{"serviceMessage", 403, R"({"error":"banned","message":"You are banned."})",
                    "You are banned."},
        MessageCase{"message600", 400, "{\"message\":\"" + k600 + "\"}", k600},
        MessageCase{"message601", 400, "{\"message\":\"" + k600 + "m\"}", ""},
        MessageCase{"unknownRoute", 404, R"({"error":"unknown_route"})",
                    "The community service answered with an error (404). Download the newest version at: " +
                        download_page_url()},
        MessageCase{"unknownRouteWithMessage", 400, R"({"error":"unknown_route","message":"Old client."})",
                    "Old client. Download the newest version at: " + download_page_url()},
        MessageCase{"longCodeIgnored", 404, "{\"error\":\"unknown_route" + std::string(40, 'x') + "\"}", ""},
        MessageCase{"unclosedString", 400, "{\"message\":\"broken", ""},
        MessageCase{"tooDeep", 400,
                    "{\"message\":\"deep\",\"x\":" + std::string(16, '[') + std::string(16, ']') + "}", ""},
        MessageCase{"redirect", 302, "moved", ""}, MessageCase{"unreachable", 0, "", kUnreachableMessage}),
    [](const testing::TestParamInfo<MessageCase>& p) { return p.param.name; });

TEST_F(CommunityClient, AnswerAfterTheSessionChangedIsRefused) {
    start_with_guest();
    client->call(false, "presets", "", "", 100, record());
    // The request is already on its way with the old session's token. Its answer is good, but it
    // belongs to another user, so the caller gets a 401 instead of that data.
    client->set_session("ada", token('e'));
    EXPECT_EQ(client->user, "ada");
    EXPECT_FALSE(client->guest);
    EXPECT_EQ(load_session(session_file, kBase).token, token('e'));
    const int generation = client->generation;
    reply("presets", 200, "{}", 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 401);
    EXPECT_EQ(outcomes[0].message, kSessionChangedMessage);
    EXPECT_EQ(client->generation, generation);
}

TEST_F(CommunityClient, SetSessionFailsWaitingCallsAndRefreshesForTheNewSession) {
    make();
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
    client->call(false, "presets", "", "", 100, record());
    client->set_session("ada", token('e'));
    // No poll has run since set_session(), so it fails the waiting calls itself, and it sends the
    // refresh for 'e' in the same step.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 401);
    EXPECT_EQ(outcomes[0].message, kSessionChangedMessage);
    EXPECT_EQ(last().token, token('e'));
    EXPECT_EQ(transport->route(transport->sent.size() - 1), "session.refresh");
    // The old session's refresh answer arrives late and is dropped.
    transport->answer(transport->open("session.refresh")[0], 200, refresh_answer(token('b'), 900));
    // Two refreshes were open, which is why the older was answered directly as entry 0: reply()
    // insists on exactly one. Accepting 'b' would have tied the guest's access to ada's session.
    client->poll(1);
    EXPECT_TRUE(client->access_token.empty());
    reply("session.refresh", 200, refresh_answer(token('f'), 900), 1);
    EXPECT_EQ(client->access_token, token('f'));
}

TEST_F(CommunityClient, ExpiredSessionRemovesItsFileAndFallsBackToTheGuest) {
    // With both files present the constructor prefers the signed-in session; the guest one stays
    // in reserve.
    ASSERT_TRUE(save_session(guest_file, Session{kBase, "guest", token('a')}));
    ASSERT_TRUE(save_session(session_file, Session{kBase, "ada", token('e')}));
    make();
    EXPECT_EQ(client->session_token, token('e'));
    EXPECT_EQ(client->user, "ada");
    client->poll(0);
    client->call(false, "presets", "", "", 100, record());
    // session_expired ends the session itself, so no retry follows. The waiting call gets the
    // client's own sentence instead of the service's text.
    reply("session.refresh", 401, R"({"error":"session_expired","message":"Your session has ended."})", 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, 401);
    EXPECT_EQ(outcomes[0].message, kSessionEndedMessage);
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_EQ(client->session_token, token('a'));
    EXPECT_TRUE(client->guest);
    EXPECT_EQ(client->user, "");
}

TEST_F(CommunityClient, ExpiredSessionKeepsAFileRewrittenByAnotherInstance) {
    ASSERT_TRUE(save_session(session_file, Session{kBase, "ada", token('e')}));
    make();
    client->call(true, "account.password", "", "{}", 100, record());
    // The client still holds 'e' in memory while the file already holds '9'. The 401 concerns 'e',
    // so deleting the file would sign bob out; the client adopts his session instead.
    ASSERT_TRUE(save_session(session_file, Session{kBase, "bob", token('9')}));
    reply("account.password", 401, R"({"error":"session_expired"})", 1);
    EXPECT_EQ(load_session(session_file, kBase).token, token('9'));
    EXPECT_EQ(client->session_token, token('9'));
    EXPECT_EQ(client->user, "bob");
    ASSERT_EQ(outcomes.size(), 1u);
    // This call received the 401 itself and gets the sentence for that answer. The ended-session
    // text seen in the test before went to a call that was still waiting.
    EXPECT_EQ(outcomes[0].message, "The community service answered with an error (401).");
}

TEST_F(CommunityClient, SessionExpiredOnACallWithoutTokenLeavesOtherFilesAlone) {
    // The file format is three lines: base, user, token. The foreign base makes the client ignore
    // this session, so login is sent without a token, and its 401 says nothing about the file.
    const std::string foreign = "https://other.invalid/apps/velmorant/community\nada\n" + token('e') + "\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // client reads it.
    std::ofstream(session_file) << foreign;
    make(); // a guest-less client without any session
    client->call(true, "login", "", "{}", 100, record());
    reply("login", 401, R"({"error":"session_expired"})", 0);
    EXPECT_TRUE(fs::exists(session_file));
}

TEST_F(CommunityClient, ReloadAdoptsASessionSavedByAnotherInstance) {
    start_with_guest();
    client->call(false, "presets", "", "", 100, record()); // goes out at once
    // Dropping the token by hand forces the next call into the queue, which leaves one call in
    // flight and one waiting.
    client->access_token.clear();
    client->call(false, "tags", "", "", 100, record()); // waits
    client->reload_session();
    EXPECT_TRUE(outcomes.empty()) << "nothing changed";
    ASSERT_TRUE(save_session(session_file, Session{kBase, "ada", token('e')}));
    const int generation = client->generation;
    client->reload_session();
    EXPECT_EQ(client->session_token, token('e'));
    EXPECT_EQ(client->user, "ada");
    EXPECT_FALSE(client->guest);
    EXPECT_FALSE(client->shown);
    EXPECT_GT(client->generation, generation);
    // The waiting "tags" call is the one that fails here; "presets" is still in flight and is
    // judged when its answer comes.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].message, kSessionChangedMessage);
    // Without the sign-in file a reload falls back to the guest file that start_with_guest() left
    // behind.
    remove_session(session_file);
    client->reload_session();
    EXPECT_EQ(client->session_token, token('a'));
    EXPECT_TRUE(client->guest);
}

TEST_F(CommunityClient, DestroyedClientGetsNoAnswers) {
    start_with_guest();
    bool called = false;
    client->call(false, "presets", "", "", 100,
                 [&](int, const std::string&, const std::string&) { called = true; });
    // The answer is ready but not yet delivered when the client goes. The later transport poll
    // must not reach into the destroyed client or run its callback.
    transport->answer(transport->open("presets")[0], 200, "{}");
    client.reset();
    transport->poll();
    EXPECT_FALSE(called);
}

TEST_F(CommunityClient, CallbacksMayCallBackIntoTheClient) {
    make();
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + token('a') + "\"}", 0);
    // This inner call happens while the client is delivering answers in poll(), so the client must
    // allow its own lists to change at that point.
    client->call(false, "presets", "", "", 100, [this](int, const std::string&, const std::string&) {
        client->call(false, "tags", "", "", 100, record());
    });
    reply("session.refresh", 200, refresh_answer(token('b'), 900), 0);
    reply("presets", 200, "{}", 0);
    EXPECT_EQ(transport->open("tags").size(), 1u);
}

TEST(CommunityRoutes, AccessAndSessionRoutes) {
    for (const char* route :
         {"presets",   "preset", "tags",  "profile",     "download",      "preview", "publish",
          "save",      "share",  "move",  "folder.make", "folder.remove", "edit",    "unpublish",
          "republish", "delete", "retry", "like",        "favorite",      "report"})
        EXPECT_TRUE(is_access_route(route)) << route;
    // These go out with the session token or with none. The last two show that an empty route is
    // not an access route and that the comparison heeds case.
    for (const char* route : {"guest.start", "login", "register", "logout", "session.refresh",
                              "account.password", "account.delete", "", "PRESETS"})
        EXPECT_FALSE(is_access_route(route)) << route;
}

} // namespace
} // namespace velmorant::community

namespace velmorant::community {
namespace {

TEST(CommunityMessageTexts, SentencesAsTheUserReadsThem) {
    // The other tests compare with the constants and would follow a changed wording; the literals
    // here would not. The error prefix ends in an open bracket because the status and ")." follow
    // it, and the version prefix begins with a space because it is joined to a finished sentence.
    const std::pair<const char*, const char*> texts[] = {
        {kNoTransportMessage, "The community is not available here."},
        {kSignInNeededMessage, "Sign in to use the community."},
        {kSessionChangedMessage, "Your community session changed. Try again."},
        {kSessionEndedMessage, "Your sign-in has ended. Sign in again."},
        {kUnreachableMessage, "Can't reach the community. Your installed presets still work."},
        {kInvalidSessionMessage, "The community service sent an invalid session."},
        {kErrorStatusPrefix, "The community service answered with an error ("},
        {kNewerVersionPrefix, " Download the newest version at: "},
    };
    for (const auto& [constant, text] : texts) EXPECT_STREQ(constant, text);
}

} // namespace
} // namespace velmorant::community
