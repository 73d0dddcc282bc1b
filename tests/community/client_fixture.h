// A community client on the fake transport with a virtual clock, for the list and operation tests:
// it brings the client to a guest or a signed-in session with a valid access token, answers the
// open request of a route and records what callbacks received.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "community/community.h"
#include "community/session.h"
#include "tests/community/fake_transport.h"
#include "tests/support/temp_home.h"

namespace velmorant::test {

inline const std::string kClientBase = "https://velmorant.invalid/apps/velmorant/community";

inline std::string hex_token(char c) {
    return std::string(64, c);
}

// The session token of the guest, of the signed-in user and the access token handed out.
inline const std::string kGuestToken = hex_token('a');
inline const std::string kUserToken = hex_token('e');
inline const std::string kAccessToken = hex_token('b');

class ClientFixture : public testing::Test {
protected:
    void SetUp() override { unsetenv("VELMORANT_COMMUNITY_URL"); }

    void make() { client = std::make_unique<community::Community>(transport, kClientBase, session_file); }

    // Answers the one open request for `route`, then polls at `now`.
    void reply(const std::string& route, int status, const std::string& body, double now = 0) {
        const std::vector<std::size_t> open = transport->open(route);
        ASSERT_EQ(open.size(), 1u) << route;
        transport->answer(open[0], status, body);
        client->poll(now);
    }

    void grant_access() {
        reply("session.refresh", 200, "{\"accessToken\":\"" + kAccessToken + "\",\"expiresIn\":900}");
        ASSERT_EQ(client->access_token, kAccessToken);
    }

    void start_as_guest() {
        make();
        client->poll(0);
        reply("guest.start", 200, "{\"token\":\"" + kGuestToken + "\"}");
        grant_access();
    }

    void start_as_user(const std::string& name = "ada") {
        ASSERT_TRUE(community::save_session(session_file, community::Session{kClientBase, name, kUserToken}));
        make();
        client->poll(0);
        grant_access();
    }

    community::MessageCallback note() {
        return [this](const std::string& message) { messages.push_back(message); };
    }

    std::size_t count(const std::string& route) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < transport->sent.size(); ++i) n += transport->route(i) == route;
        return n;
    }

    // The last request for `route`; fails the test when there is none.
    const community::Request* last(const std::string& route) const {
        for (std::size_t i = transport->sent.size(); i-- > 0;)
            if (transport->route(i) == route) return &transport->sent[i].request;
        ADD_FAILURE() << "no request for " << route;
        return nullptr;
    }

    std::string last_query(const std::string& route) const {
        for (std::size_t i = transport->sent.size(); i-- > 0;)
            if (transport->route(i) == route) return transport->query(i);
        return "(none)";
    }

    TempDir dir;
    std::filesystem::path session_file = dir.path() / "community-session";
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::unique_ptr<community::Community> client;
    std::vector<std::string> messages;
};

// One item of a presets answer with the given id and title, and `extra` members after them.
inline std::string card_json(long long id, const std::string& title = "T", const std::string& extra = "") {
    return "{\"id\":" + std::to_string(id) + ",\"title\":\"" + title + "\"" + (extra.empty() ? "" : ",") +
           extra + "}";
}

// A presets answer of the given items.
inline std::string presets_json(const std::vector<std::string>& items, bool more = false,
                                const std::string& extra = "") {
    std::string text = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    text += std::string("],\"more\":") + (more ? "true" : "false");
    if (!extra.empty()) text += "," + extra;
    return text + "}";
}

} // namespace velmorant::test
