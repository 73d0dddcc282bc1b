// What a user does with the community, end to end over real HTTPS on loopback: the client on the
// libcurl transport, pointed at the local service through the service setting, with its session
// file in a temporary home.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "community/community.h"
#include "community/curl_transport.h"
#include "community/json_read.h"
#include "community/service.h"
#include "io/fxp.h"
#include "model/default_patch.h"
#include "tests/community/local_service.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

namespace velmorant::community {
namespace {

using test::seconds_now;

// Each test gets a fresh home and client. The order in SetUp matters: the service setting and the
// temporary home must be in place before the base URL and the session path are read from them.
class CommunityFlow : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(service_->error(), "");
        use_service();
        home = std::make_unique<test::TempHome>();
        session_file =
            ui::UserPaths::under_config(ui::user_paths().config_root(), ui::UserLocation::community_session);
        ASSERT_FALSE(session_file.empty());
        client = std::make_unique<Community>(std::make_shared<CurlTransport>(""), community_base_url(),
                                             session_file);
    }
    void TearDown() override {
        // The client goes first, while its session file's folder and the service still exist. The
        // two control calls then undo the page size and endless mode a test may have set on the
        // service.
        client.reset();
        home.reset();
        leave_service();
        service_->control("/control/page?size=20");
        service_->control("/control/endless?on=0");
    }

    // Polls with the steady clock until `done` holds or 30 s pass.
    template <class Done> bool pump(Done done) {
        return test::pump_until([this](double now) { client->poll(now); }, done);
    }

    // Runs one operation and waits for its message.
    template <class Operation> std::string await(Operation operation) {
        // An operation reports success as an empty message, so a timeout returns "(no answer)"
        // instead and cannot pass for success.
        std::optional<std::string> message;
        operation([&](const std::string& m) { message = m; });
        EXPECT_TRUE(pump([&] { return message.has_value(); }));
        return message.value_or("(no answer)");
    }

    // Fetches a preset's clip or its file. The callback sets bytes even when they are empty, so
    // has_value() marks that an answer came, and the error text is checked separately. Returns
    // nullopt after a timeout.
    std::optional<std::string> fetch_bytes(bool preview, std::int64_t id) {
        std::optional<std::string> bytes;
        std::string error = "(no answer)";
        auto keep = [&](std::string got, const std::string& message) {
            bytes = std::move(got);
            error = message;
        };
        if (preview)
            client->preview(id, keep);
        else
            client->download(id, keep);
        EXPECT_TRUE(pump([&] { return bytes.has_value(); }));
        EXPECT_EQ(error, "");
        return bytes;
    }

    // Checks `loading` too, so the wait also covers a later page asked for by load_more().
    bool loaded() {
        return pump([&] { return client->list.loaded && !client->list.loading; });
    }

    std::unique_ptr<test::TempHome> home;
    std::filesystem::path session_file;
    std::unique_ptr<Community> client;
};

TEST_F(CommunityFlow, GuestRegistersPublishesDownloadsAndLikes) {
    // Waits for the access token as well, because it arrives by its own request after the guest
    // session has started.
    ASSERT_TRUE(pump([&] { return client->guest && !client->access_token.empty(); }));
    client->show(Query{Feed::trending, "", "", "", ""});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(client->list.message, "");
    ASSERT_TRUE(pump([&] { return !client->tags.empty(); }));

    // The quotes in the name and the line break in the password must survive being escaped and
    // read back. The `true` asks for a new account, which the log below shows as a "register"
    // request.
    ASSERT_EQ(await([&](MessageCallback done) { client->sign_in("flow \"ada\"", "pa\nss", true, done); }),
              "");
    EXPECT_EQ(client->user, "flow \"ada\"");
    EXPECT_FALSE(client->guest);
    EXPECT_TRUE(std::filesystem::exists(session_file));

    ui::Patch patch = legacy::effects_init_patch();
    patch.name = "Flow Pad";
    const std::vector<std::uint8_t> file = fxp::encode(patch, 0);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(await([&](MessageCallback done) {
                  client->publish("Flow Pad", "Warm and wide.", {"pad", "flow"}, file, done);
              }),
              "");

    client->show(Query{Feed::my_presets, "", "", "", ""});
    ASSERT_TRUE(loaded());
    ASSERT_EQ(client->list.cards.size(), 1u) << client->list.message;
    // A copy, because the re-fetch below replaces the list's cards and a reference into them would
    // dangle.
    const Card mine = client->list.cards[0];
    EXPECT_EQ(mine.title, "Flow Pad");
    EXPECT_EQ(mine.creator, "flow \"ada\"");
    EXPECT_EQ(mine.tags, (std::vector<std::string>{"pad", "flow"}));
    EXPECT_EQ(mine.state, "processing");
    EXPECT_TRUE(mine.mine);
    // A card still in "processing" makes the client plan a re-fetch; 0 would mean none is planned.
    EXPECT_GT(client->auto_fetch_at, 0);
    EXPECT_EQ(client->list.public_used, 1);

    // The service renders it; the client's own re-fetch finds it published.
    service_->control("/control/render");
    // Looks the card up again on every round, since an answer that arrives during the poll can
    // replace the cards.
    ASSERT_TRUE(pump([&] {
        const Card* card = client->find(mine.id);
        return card && card->state == "published";
    }));
    EXPECT_EQ(client->auto_fetch_at, 0);

    const std::optional<std::string> bytes = fetch_bytes(false, mine.id);
    ASSERT_TRUE(bytes);
    // The download must match the published file byte for byte; decoding it then shows that it is
    // a usable preset as well.
    EXPECT_EQ(*bytes, std::string(file.begin(), file.end()));
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes->data());
    EXPECT_TRUE(fxp::decode_preset_file(first, first + bytes->size()).valid);
    const std::optional<std::string> clip = fetch_bytes(true, mine.id);
    ASSERT_TRUE(clip);
    // RIFF is the tag that opens a WAV file.
    EXPECT_EQ(clip->substr(0, 4), "RIFF");

    ASSERT_EQ(await([&](MessageCallback done) { client->like(mine.id, true, done); }), "");
    ASSERT_NE(client->find(mine.id), nullptr);
    EXPECT_TRUE(client->find(mine.id)->liked);
    EXPECT_EQ(client->find(mine.id)->likes, 1);

    // Every request of this client carried the token its route needs, and the user's once signed in.
    const std::string log = service_->control("/control/requests").body;
    const auto doc = parse_guard(log.data(), log.size());
    ASSERT_NE(doc, nullptr);
    std::set<std::string> seen;
    bool signed_in = false;
    for (const JsonValue& request : doc->items) {
        // Skips requests that another client made to the same service.
        if (json_text(&request, "installation", 100) != client->installation_id) continue;
        const std::string route = json_text(&request, "route", 64);
        const std::string kind = json_text(&request, "bearerKind", 16);
        const std::string owner = json_text(&request, "bearerUser", 64);
        seen.insert(route);
        // The first two routes hand out a session, so they carry no token. session.refresh trades
        // the session token for an access token, and the other routes carry that one.
        if (route == "guest.start" || route == "register") {
            EXPECT_EQ(kind, "none") << route;
        } else if (route == "session.refresh") {
            EXPECT_EQ(kind, "session") << route;
        } else {
            EXPECT_TRUE(is_access_route(route)) << route;
            EXPECT_EQ(kind, "access") << route;
        }
        // A guest session may start while the registration is in flight, so only the user's own
        // actions are sure to come after it.
        if (!signed_in && kind != "none") {
            EXPECT_EQ(owner, "") << route;
        }
        // Reads the log as oldest first: tokens seen before the register entry must belong to no
        // user.
        if (route == "register") signed_in = true;
        if (route == "publish" || route == "download" || route == "preview" || route == "like") {
            EXPECT_EQ(owner, "flow \"ada\"") << route;
        }
    }
    // `seen` is a set, so a count of 1 shows that the route was used, not that it was used once.
    for (const char* route : {"guest.start", "session.refresh", "presets", "tags", "register", "publish",
                              "download", "preview", "like"})
        EXPECT_EQ(seen.count(route), 1u) << route;
}

// With endless mode on, the service keeps reporting more pages. Three presets at two per page give
// 2 cards on page 0 and the third on page 1. Page 2 adds nothing, and there the client itself must
// clear `more`.
TEST_F(CommunityFlow, EndlessMoreStopsAtThePageThatBringsNothingNew) {
    ASSERT_TRUE(pump([&] { return client->guest && !client->access_token.empty(); }));
    ASSERT_EQ(await([&](MessageCallback done) { client->sign_in("flow bea", "pw", true, done); }), "");
    // Any bytes will do, as this test never decodes the file.
    const std::vector<std::uint8_t> file = {1, 2, 3};
    for (const char* title : {"Endless One", "Endless Two", "Endless Three"})
        ASSERT_EQ(await([&](MessageCallback done) { client->publish(title, "", {"endless"}, file, done); }),
                  "");
    // Takes the three presets out of "processing" before the feed is read.
    service_->control("/control/render");
    service_->control("/control/page?size=2");
    service_->control("/control/endless?on=1");

    // The tag keeps presets published by other tests out of the counts.
    client->show(Query{Feed::newest, "", "endless", "", ""});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(client->list.cards.size(), 2u);
    int pages = 0;
    // The cap of 10 ends the loop even if the client never clears `more`.
    while (client->list.more && pages < 10) {
        client->load_more();
        ASSERT_TRUE(loaded());
        ++pages;
    }
    EXPECT_EQ(pages, 2) << "page 1 brings the third card, page 2 nothing";
    EXPECT_EQ(client->list.cards.size(), 3u);
    EXPECT_FALSE(client->list.more);
    EXPECT_EQ(client->list.message, "");
}

} // namespace
} // namespace velmorant::community
