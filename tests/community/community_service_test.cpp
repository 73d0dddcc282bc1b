// The client over the real transport against the local HTTPS service: the flows a user goes through.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "community/community.h"
#include "community/curl_transport.h"
#include "community/json_read.h"
#include "community/service.h"
#include "community/session.h"
#include "community/sign_in_answer.h"
#include "community/text_encoding.h"
#include "tests/community/local_service.h"
#include "tests/support/temp_home.h"

namespace velmorant::community {
namespace {

namespace fs = std::filesystem;
using test::seconds_now;

// Polls the client with the steady clock until `done` holds or 30 s pass.
template <class Done> bool pump(Community& client, Done done) {
    // False means that the time ran out, so callers wrap the result in an ASSERT or EXPECT.
    return test::pump_until([&client](double now) { client.poll(now); }, done);
}

// What the callback of one call received, kept so that a test can read it after the wait.
struct Outcome {
    // Differs from every real outcome, including 0, which the client reports when no usable answer
    // came.
    int status = -1;
    std::string body;
    std::string message;
};

// The service is shared by the tests, while each test gets its own client and its own directory,
// and so starts without a session.
class CommunityService : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp before the client is made, and googletest then skips the
        // test body, which would otherwise use a null client.
        ASSERT_EQ(service_->error(), "");
        // The way a plug-in is pointed at another service: the setting, then the plain constructors.
        use_service();
        transport = std::make_shared<CurlTransport>("");
        client = std::make_unique<Community>(transport, community_base_url(), session_file);
    }
    void TearDown() override { leave_service(); }

    // Makes one call and waits for its outcome.
    Outcome run(bool post, const std::string& route, const std::string& body) {
        std::optional<Outcome> outcome;
        client->call(post, route, "", body, 65536,
                     [&](int status, const std::string& answer, const std::string& message) {
                         outcome = Outcome{status, answer, message};
                     });
        // The function returns a value, so it cannot use ASSERT. After a timeout the default
        // outcome with status -1 is returned, which makes the caller's comparisons fail instead of
        // reading an empty optional.
        EXPECT_TRUE(pump(*client, [&] { return outcome.has_value(); })) << route;
        return outcome.value_or(Outcome{});
    }

    // Registers or logs in the way the sign-in form does and adopts the answer's session.
    Outcome sign_in(const std::string& route, const std::string& name, const std::string& password) {
        // Goes through `call` rather than the client's own sign_in, so the current session stays
        // in place while the request is out. Quoting matters, as the tests use names and passwords
        // with quotes and newlines.
        const Outcome outcome = run(
            true, route, "{\"username\":" + json_quote(name) + ",\"password\":" + json_quote(password) + "}");
        // An empty message marks success. A refused attempt skips the block and leaves the earlier
        // session as it was.
        if (outcome.message.empty()) {
            const auto granted = read_sign_in_answer(outcome.body);
            EXPECT_TRUE(granted) << outcome.body;
            if (granted) client->set_session(granted->user, granted->token);
        }
        return outcome;
    }

    // Polling alone is enough to get an access token: the client starts a guest session if it has
    // none and then renews access by itself.
    bool has_access() {
        return pump(*client, [&] { return !client->access_token.empty(); });
    }

    // The service's record of the requests it received, as JSON text.
    std::string recorded() const { return service_->control("/control/requests").body; }

    // Declared first because session_file is built from it. Members are destroyed in reverse
    // order, so the directory also outlives the client that writes into it.
    test::TempDir dir;
    fs::path session_file = dir.path() / "community-session";
    std::shared_ptr<CurlTransport> transport;
    std::unique_ptr<Community> client;
};

// Starts from an empty directory and looks at the handshake from both ends: what the client
// stored, and what the service recorded.
TEST_F(CommunityService, GuestStartsAndGetsAccess) {
    ASSERT_TRUE(has_access());
    EXPECT_TRUE(client->guest);
    // The guest session has a file of its own next to the user's, so signing in does not have to
    // overwrite it.
    EXPECT_EQ(load_session(dir.path() / "community-guest-session", client->base_url).token,
              client->session_token);

    const std::string requests = recorded();
    const auto doc = parse_guard(requests.data(), requests.size());
    ASSERT_NE(doc, nullptr);
    // Points into `doc`, which has to stay alive as long as these are used.
    std::vector<const JsonValue*> mine; // requests of other tests in this process carry other ids
    for (const JsonValue& request : doc->items)
        if (json_text(&request, "installation", 100) == client->installation_id) mine.push_back(&request);
    // Indexes 0 and 1 are read below. More requests may follow, so the count is a lower bound.
    ASSERT_GE(mine.size(), 2u);
    // The first request has no session to show and identifies itself by the installation id; the
    // second presents the session token that the first one earned.
    const JsonValue& start = *mine[0];
    EXPECT_EQ(json_text(&start, "route", 64), "guest.start");
    EXPECT_EQ(json_text(&start, "method", 8), "POST");
    EXPECT_EQ(json_text(&start, "bearer", 100), "");
    EXPECT_EQ(json_text(&start, "installation", 100), client->installation_id);
    EXPECT_EQ(json_text(&start, "contentType", 100), "application/json");
    const JsonValue& refresh = *mine[1];
    EXPECT_EQ(json_text(&refresh, "route", 64), "session.refresh");
    EXPECT_EQ(json_text(&refresh, "bearer", 100), client->session_token);
    EXPECT_EQ(json_text(&refresh, "body", 100), "{}");

    // Proves that the access token obtained this way is accepted for an ordinary call.
    const Outcome profile = run(false, "profile", "");
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.message, "");
}

// The quotes in the name and the newline in the password have to survive the request, the service,
// the answer and the session file.
TEST_F(CommunityService, RegisterSignInAndWrongPassword) {
    ASSERT_TRUE(has_access());
    const Outcome registered = sign_in("register", "ada \"the first\"", "pa\nss");
    ASSERT_EQ(registered.message, "");
    EXPECT_FALSE(client->guest);
    EXPECT_EQ(client->user, "ada \"the first\"");
    EXPECT_EQ(load_session(session_file, client->base_url).user, "ada \"the first\"");
    ASSERT_TRUE(has_access());
    const Outcome profile = run(false, "profile", "");
    const auto doc = parse_guard(profile.body.data(), profile.body.size());
    // This name comes back from the service, so it shows what was stored there and not just what
    // the client remembers.
    EXPECT_EQ(json_text(doc.get(), "user", 64), "ada \"the first\"");

    const Outcome taken = sign_in("register", "ada \"the first\"", "x");
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.message, "That name is taken.");
    // This is the registered password without its newline. If the newline were lost on the way,
    // the service would have stored "pass" and this attempt would succeed.
    const Outcome wrong = sign_in("login", "ada \"the first\"", "pass");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.message, "Wrong name or password.");
    const Outcome right = sign_in("login", "ada \"the first\"", "pa\nss");
    EXPECT_EQ(right.message, "");
}

// The service drops the access token while the client still holds it. The caller sees a plain 200:
// the renewal happens inside the call, and the changed token is its trace.
TEST_F(CommunityService, ExpiredAccessIsRenewedOnce) {
    ASSERT_TRUE(has_access());
    const std::string old_access = client->access_token;
    service_->control("/control/expire?what=access");
    const Outcome profile = run(false, "profile", "");
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.message, "");
    EXPECT_NE(client->access_token, old_access);
}

// When the session itself is gone, access cannot be renewed. The call ends with a 401 and its
// reason, the user's file is removed, and the client goes back to the guest.
TEST_F(CommunityService, EndedSessionFallsBackToTheGuest) {
    ASSERT_TRUE(has_access());
    // Remembered before registering, so that the token in force at the end can be recognised as
    // the earlier guest's and not a new one.
    const std::string guest_token = client->session_token;
    ASSERT_EQ(sign_in("register", "bea", "pw").message, "");
    ASSERT_TRUE(has_access());
    // The service forgets every session; the next access renewal finds the user session ended.
    service_->control("/control/expire?what=session");
    const Outcome profile = run(false, "profile", "");
    EXPECT_EQ(profile.status, 401);
    EXPECT_EQ(profile.message, kSessionEndedMessage);
    EXPECT_FALSE(fs::exists(session_file));
    EXPECT_TRUE(client->guest);
    EXPECT_EQ(client->session_token, guest_token) << "the guest session file takes over";
}

// An error answer the service is told to give, and the sentence the user must see for it.
struct FaultCase {
    const char* name;
    int status;
    std::string body;
    std::string message;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class CommunityServiceFaults : public CommunityService, public testing::WithParamInterface<FaultCase> {};

// The status reaches the caller unchanged in each case; the text is the service's own if it can be
// read and is of acceptable length, otherwise a sentence built from the status.
TEST_P(CommunityServiceFaults, ErrorAnswersReachTheUserAsSentences) {
    const FaultCase c = GetParam();
    ASSERT_TRUE(has_access());
    service_->fault("tags", c.status, c.body);
    const Outcome outcome = run(false, "tags", "");
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.message, c.message);
}

// The message of 601 characters is refused whole, not shortened. In the deep case the message is
// short and readable, but 17 arrays inside the object nest too far, so the entire answer is
// discarded and its message with it.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommunityServiceFaults,
    testing::Values(
        FaultCase{"withMessage", 500, R"({"error":"busy","message":"The service is busy."})",
                  "The service is busy."},
        FaultCase{"withoutMessage", 500, "{}", "The community service answered with an error (500)."},
        FaultCase{"overLongMessage", 400, "{\"message\":\"" + std::string(601, 'm') + "\"}",
                  "The community service answered with an error (400)."},
        FaultCase{"malformed", 502, "{\"message\":", "The community service answered with an error (502)."},
        FaultCase{"tooDeep", 400,
                  "{\"message\":\"deep\",\"x\":" + std::string(17, '[') + std::string(17, ']') + "}",
                  "The community service answered with an error (400)."}),
    [](const testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

// The sentence must name the address the client was set up with, here the local service, rather
// than a fixed one.
TEST_F(CommunityService, UnknownRoutePointsAtTheConfiguredSite) {
    ASSERT_TRUE(has_access());
    const Outcome outcome = run(true, "no.such.route", "{}");
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(outcome.message,
              "Unknown route. Download the newest version at: " + service_->origin() + kDownloadPath);
}

// One byte more than the 65536 that `run` allows. Although the service answered 200, the caller
// gets status 0 and the message for an unreachable service, with no partial body.
TEST_F(CommunityService, AnswerOverTheCapIsNoAnswer) {
    ASSERT_TRUE(has_access());
    service_->fault("tags", 200, std::string(65537, ' '));
    const Outcome over = run(false, "tags", "");
    EXPECT_EQ(over.status, 0);
    EXPECT_EQ(over.message, kUnreachableMessage);
}

// Uses no fixture and clears both settings, so the client falls back on its built-in address. Both
// must be cleared before the transport and the client are constructed.
TEST(CommunityDefaultSite, BuiltInAddressNeverLeavesTheMachine) {
    unsetenv("VELMORANT_COMMUNITY_URL");
    unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    test::TempDir dir;
    Community client(std::make_shared<CurlTransport>(""), community_base_url(),
                     dir.path() / "community-session");
    // The installation id exists before the first poll, so it is made locally and needs no
    // service.
    ASSERT_FALSE(client.installation_id.empty());
    // The first poll sends the guest start, which shows as guest_pending until the attempt has
    // ended one way or the other.
    client.poll(seconds_now());
    ASSERT_TRUE(client.guest_pending);
    ASSERT_TRUE(pump(client, [&] { return !client.guest_pending; }));
    EXPECT_TRUE(client.session_token.empty());
    // Both times are on the clock passed to `poll`, so they can be compared directly.
    EXPECT_GT(client.retry_at, client.now) << "a failed start is retried later";
}

} // namespace
} // namespace velmorant::community
