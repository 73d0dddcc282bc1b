// The preset list of the client on the fake transport with a virtual clock: which request each
// query makes, and what each kind of answer does to the open list.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "community/community.h"
#include "community/sign_in_answer.h"
#include "tests/community/client_fixture.h"

namespace velmorant::community {
namespace {

using test::card_json;
using test::presets_json;

// The session a case begins with, made by start_as_guest() or start_as_user().
enum class Start { guest, user };

// Lets a case name just the fields it needs; the order is search, tag, creator, folder.
Query query(Feed feed, std::string search = {}, std::string tag = {}, std::string creator = {},
            std::string folder = {}) {
    return Query{feed, std::move(search), std::move(tag), std::move(creator), std::move(folder)};
}

// One query and the request it must lead to. PrintTo makes a failing case show its name instead of
// the raw bytes of the struct.
struct QueryCase {
    const char* name;
    Start start;
    Query query;
    int page;           // fetched after the first page when above 0
    std::string expect; // the query pairs of the last "presets" request; empty = no request
    friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class ListQueries : public test::ClientFixture, public testing::WithParamInterface<QueryCase> {};

TEST_P(ListQueries, EachQueryAsksForItsPage) {
    const QueryCase& c = GetParam();
    // The space in "ada b" lets the my_presets case check that the user's name is percent-encoded.
    if (c.start == Start::guest)
        start_as_guest();
    else
        start_as_user("ada b");
    client->show(c.query);
    // The first page's request is still open here, so the later page is asked for on top of it and
    // last_query() below sees the later one.
    if (c.page > 0) {
        ASSERT_EQ(transport->open("presets").size(), 1u);
        client->fetch(c.page);
    }
    // A guest on a feed that needs a user gets a settled, empty list without a message, and not
    // even the tags are requested.
    if (c.expect.empty()) {
        EXPECT_EQ(count("presets"), 0u);
        EXPECT_EQ(count("tags"), 0u);
        EXPECT_TRUE(client->list.loaded);
        EXPECT_FALSE(client->list.loading);
        EXPECT_EQ(client->list.message, "");
        return;
    }
    EXPECT_EQ(last_query("presets"), c.expect);
    const Request* sent = last("presets");
    ASSERT_NE(sent, nullptr);
    EXPECT_FALSE(sent->post);
    EXPECT_EQ(sent->token, test::kAccessToken);
    // 1048576 bytes is 1 MiB, the most this client accepts for a list answer.
    EXPECT_EQ(sent->max_bytes, 1048576u);
    EXPECT_TRUE(client->list.loading);
    EXPECT_EQ(count("tags"), 1u) << "the tag list is asked for while it is empty";
}

// The expected strings fix the order of the pairs and their encoding: "Drums & Bass" becomes
// Drums%20%26%20Bass and "~" becomes %7E, while "-" stays. They also show which fields a feed
// overrides: my_presets replaces the creator "zed" with the signed-in user, and the newest feed
// drops the folder.
INSTANTIATE_TEST_SUITE_P(
    Feeds, ListQueries,
    testing::Values(
        QueryCase{"trendingPage0", Start::guest, query(Feed::trending), 0, "&page=0&sort=trending"},
        QueryCase{"topPage2LoFi", Start::guest, query(Feed::top, "lo-fi"), 2, "&page=2&sort=top&q=lo-fi"},
        QueryCase{"libraryFolder", Start::user, query(Feed::my_library, "", "", "", "Drums & Bass"), 0,
                  "&page=0&sort=new&library=1&folder=Drums%20%26%20Bass"},
        QueryCase{"myPresetsIsTheUser", Start::user, query(Feed::my_presets, "", "", "zed"), 0,
                  "&page=0&sort=new&creator=ada%20b"},
        QueryCase{"favorites", Start::user, query(Feed::favorites), 0, "&page=0&sort=new&favorites=1"},
        QueryCase{"newWithEveryFilter", Start::user, query(Feed::newest, "a~b", "808", "zed", "ignored"), 0,
                  "&page=0&sort=new&q=a%7Eb&tag=808&creator=zed"},
        QueryCase{"guestOnFavorites", Start::guest, query(Feed::favorites), 0, ""},
        QueryCase{"guestOnMyLibrary", Start::guest, query(Feed::my_library), 0, ""}),
    [](const testing::TestParamInfo<QueryCase>& p) { return p.param.name; });

using ClientLists = test::ClientFixture;

// The second show() finds the same query already open and sends nothing, though no answer has come
// yet. Changing one field, here the tag, is enough for a new request.
TEST_F(ClientLists, SameQueryTwiceSendsOneRequest) {
    start_as_guest();
    const Query trending = query(Feed::trending, "pad");
    client->show(trending);
    client->show(trending);
    EXPECT_EQ(count("presets"), 1u);
    Query tagged = trending;
    tagged.tag = "ambient";
    client->show(tagged);
    EXPECT_EQ(count("presets"), 2u);
    EXPECT_EQ(last_query("presets"), "&page=0&sort=trending&q=pad&tag=ambient");
    EXPECT_EQ(client->tag, "ambient");
}

// There was no poll, so no session has been started. The query still counts as shown and the list
// as loaded, so a view does not wait for an answer that is not coming.
TEST_F(ClientLists, WithoutSessionNothingIsFetched) {
    make();
    client->show(query(Feed::trending));
    EXPECT_TRUE(client->shown);
    EXPECT_TRUE(client->list.loaded);
    EXPECT_EQ(count("presets"), 0u);
}

// The query shown before there was a session is remembered. The guest answer puts the list into
// loading, and the request itself goes out once the access token is there.
TEST_F(ClientLists, GuestStartRefreshesTheShownList) {
    make();
    client->show(query(Feed::top));
    client->poll(0);
    reply("guest.start", 200, "{\"token\":\"" + test::kGuestToken + "\"}");
    EXPECT_TRUE(client->list.loading) << "the fetch waits for the access token";
    grant_access();
    EXPECT_EQ(last_query("presets"), "&page=0&sort=top");
    reply("presets", 200, presets_json({card_json(1)}));
    ASSERT_EQ(client->list.cards.size(), 1u);
}

// The second show() leaves the first request open, so two answers arrive for one list. The one for
// the trending query must neither add its card nor end the loading state, which belongs to the
// request for the top query.
TEST_F(ClientLists, StaleAnswerIsIgnored) {
    start_as_guest();
    client->show(query(Feed::trending));
    client->show(query(Feed::top));
    const std::vector<std::size_t> open = transport->open("presets");
    ASSERT_EQ(open.size(), 2u);
    transport->answer(open[0], 200, presets_json({card_json(1, "old")}));
    client->poll(1);
    EXPECT_TRUE(client->list.cards.empty());
    EXPECT_TRUE(client->list.loading);
    transport->answer(open[1], 200, presets_json({card_json(2, "new")}));
    client->poll(1);
    ASSERT_EQ(client->list.cards.size(), 1u);
    EXPECT_EQ(client->list.cards[0].title, "new");
    EXPECT_FALSE(client->list.loading);
}

// Page 0 brings ids 1, 2, 3 and page 1 brings 3, 4, 4. The result is 1, 2, 3, 4: an id already in
// the list is dropped, and so is a repeat within the page, with the first card kept each time.
TEST_F(ClientLists, LaterPagesAppendOnlyNewCardsAndPageZeroReplaces) {
    start_as_guest();
    client->show(query(Feed::trending));
    reply("presets", 200, presets_json({card_json(1), card_json(2), card_json(3)}, true));
    EXPECT_TRUE(client->list.more);
    client->load_more();
    client->load_more(); // while loading, no second request
    EXPECT_EQ(count("presets"), 2u);
    EXPECT_EQ(last_query("presets"), "&page=1&sort=trending");
    reply("presets", 200, presets_json({card_json(3, "again"), card_json(4), card_json(4, "twice")}, true));
    ASSERT_EQ(client->list.cards.size(), 4u);
    EXPECT_EQ(client->list.cards[2].title, "T") << "the first card of an id stays";
    EXPECT_EQ(client->list.cards[3].id, 4);
    EXPECT_EQ(client->list.page, 1);
    EXPECT_TRUE(client->list.more);
    ASSERT_NE(client->find(4), nullptr);
    EXPECT_EQ(client->find(4)->title, "T");
    EXPECT_EQ(client->find(5), nullptr);

    // refresh() asks for page 0 again, and its answer replaces the four cards instead of adding to
    // them.
    client->refresh();
    reply("presets", 200, presets_json({card_json(9)}));
    ASSERT_EQ(client->list.cards.size(), 1u);
    EXPECT_EQ(client->list.cards[0].id, 9);
    EXPECT_EQ(client->list.page, 0);
}

// Page 1 repeats ids 1 and 2 while claiming there is more. It counts as read, so `page` moves to
// 1, but `more` is cleared and the next load_more() sends nothing: the count stays at 2.
TEST_F(ClientLists, EndlessMoreStopsWhenAPageBringsNothingNew) {
    start_as_guest();
    client->show(query(Feed::trending));
    reply("presets", 200, presets_json({card_json(1), card_json(2)}, true));
    client->load_more();
    reply("presets", 200, presets_json({card_json(1), card_json(2)}, true));
    EXPECT_FALSE(client->list.more);
    EXPECT_EQ(client->list.page, 1);
    client->load_more();
    EXPECT_EQ(count("presets"), 2u);

    client->refresh();
    // The rule applies to later pages; on page 0 an empty answer leaves `more` as the service gave
    // it.
    reply("presets", 200, presets_json({}, true));
    EXPECT_TRUE(client->list.more) << "an empty first page keeps the service's word";
}

// An answer to the second page and the message it must leave on the list. Status 0 stands for a
// request that got no HTTP answer.
struct FailureCase {
    const char* name;
    int status;
    std::string body;
    std::string message;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ListFailures : public test::ClientFixture, public testing::WithParamInterface<FailureCase> {};

// The first page also brings a quota and a folder, so the test can show that a failed page leaves
// those alone as well as the cards.
TEST_P(ListFailures, AFailedPageKeepsTheCards) {
    const FailureCase& c = GetParam();
    start_as_user();
    client->show(query(Feed::newest));
    reply("presets", 200,
          presets_json({card_json(1), card_json(2)}, true,
                       R"("quota":{"private":{"used":1,"max":10}},"folders":[{"name":"A","count":1}])"));
    client->load_more();
    reply("presets", c.status, c.body);
    EXPECT_EQ(client->list.message, c.message);
    EXPECT_FALSE(client->list.loading);
    EXPECT_TRUE(client->list.loaded);
    EXPECT_EQ(client->list.cards.size(), 2u);
    // `page` stays at 0 and `more` stays set, and that is what lets the next load_more() ask for
    // page 1 again.
    EXPECT_EQ(client->list.page, 0);
    EXPECT_TRUE(client->list.more);
    EXPECT_EQ(client->list.private_used, 1);
    EXPECT_EQ(client->list.folders.size(), 1u);

    client->load_more();
    EXPECT_EQ(last_query("presets"), "&page=1&sort=new") << "the same page is asked for again";
    // Cleared as soon as the retry is sent, before any answer.
    EXPECT_EQ(client->list.message, "");
}

// An error status shows the service's own message. A 200 answer needs a readable list: a missing
// "items", text that is not JSON and arrays nested 17 deep all end in the same message.
INSTANTIATE_TEST_SUITE_P(
    Answers, ListFailures,
    testing::Values(
        FailureCase{"unreachable", 0, "", kUnreachableMessage},
        FailureCase{"serverError", 503, R"({"message":"Down for a while."})", "Down for a while."},
        FailureCase{"noItems", 200, "{\"more\":false}", kUnreadableAnswerMessage},
        FailureCase{"notJson", 200, "<html>", kUnreadableAnswerMessage},
        FailureCase{"tooDeep", 200, "{\"items\":" + std::string(17, '[') + std::string(17, ']') + "}",
                    kUnreadableAnswerMessage}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

// The second answer has neither quota nor folders: the quota stays at 4 of 50, but the folders are
// emptied. The third has a quota with just the public part, and it replaces the old one as a
// whole, so the private numbers fall back to -1 and 0 instead of keeping 4 and 50.
TEST_F(ClientLists, QuotaIsReplacedOnlyWhenTheAnswerHasOneFoldersAlways) {
    start_as_user();
    client->show(query(Feed::my_library));
    reply("presets", 200,
          presets_json({card_json(1)}, true,
                       R"("quota":{"private":{"used":4,"max":50},"public":{"used":1,"max":5}},)"
                       R"("folders":[{"name":"Pads","count":4}])"));
    EXPECT_EQ(client->list.private_used, 4);
    EXPECT_EQ(client->list.public_max, 5);
    client->load_more();
    reply("presets", 200, presets_json({card_json(2)}));
    EXPECT_EQ(client->list.private_used, 4);
    EXPECT_EQ(client->list.private_max, 50);
    EXPECT_TRUE(client->list.folders.empty());
    client->refresh();
    reply("presets", 200, presets_json({}, false, R"("quota":{"public":{"used":2,"max":5}})"));
    EXPECT_EQ(client->list.private_used, -1);
    EXPECT_EQ(client->list.private_max, 0);
    EXPECT_EQ(client->list.public_used, 2);
}

// The delay runs from the poll that delivers the answer: delivered at 10, due at 14. The poll at
// 20 sends nothing because the request from 14 is still open. Its answer at 21 moves the next
// fetch to 25, and once the card is published the time returns to 0 and polling sends no more.
TEST_F(ClientLists, ProcessingCardIsFetchedAgainEveryFourSeconds) {
    start_as_user();
    client->show(query(Feed::my_presets));
    client->poll(10);
    reply("presets", 200, presets_json({card_json(1, "T", "\"state\":\"processing\""), card_json(2)}), 10);
    EXPECT_DOUBLE_EQ(client->auto_fetch_at, 14);
    client->poll(13.9);
    EXPECT_EQ(count("presets"), 1u);
    client->poll(14);
    EXPECT_EQ(count("presets"), 2u);
    EXPECT_EQ(last_query("presets"), "&page=0&sort=new&creator=ada");
    client->poll(20);
    EXPECT_EQ(count("presets"), 2u) << "one re-fetch at a time";
    reply("presets", 200, presets_json({card_json(1, "T", "\"state\":\"processing\"")}), 21);
    client->poll(25);
    EXPECT_EQ(count("presets"), 3u);
    reply("presets", 200, presets_json({card_json(1, "T", "\"state\":\"published\"")}), 26);
    EXPECT_EQ(client->auto_fetch_at, 0);
    client->poll(60);
    EXPECT_EQ(count("presets"), 3u);
    EXPECT_EQ(client->list.cards[0].state, "published");
}

// The answer at 0 makes a re-fetch due at 4, yet the poll at 5 sends nothing while page 1 is open.
// That page brings just card 2, but card 1 is still processing in the list, so the next time is 5
// + 4 = 9. With `shown` off, the poll at 9 does nothing.
TEST_F(ClientLists, ReFetchWaitsWhileTheListIsLoadingAndNeedsAShownList) {
    start_as_user();
    client->show(query(Feed::my_presets));
    reply("presets", 200, presets_json({card_json(1, "T", "\"state\":\"processing\"")}, true), 0);
    client->load_more();
    client->poll(5);
    EXPECT_EQ(count("presets"), 2u) << "the page being loaded goes first";
    reply("presets", 200, presets_json({card_json(2)}), 5);
    EXPECT_DOUBLE_EQ(client->auto_fetch_at, 9);
    client->shown = false;
    client->poll(9);
    EXPECT_EQ(count("presets"), 2u);
}

// The answer holds a 33-character name, the number 7 and then t0 to t21. The first two entries are
// dropped, and of the 22 names the first 18 are kept, so the last one is t17.
TEST_F(ClientLists, TagListIsReadOnceAndAskedForAgainAfterAFailure) {
    start_as_guest();
    client->show(query(Feed::trending));
    std::string names;
    for (int i = 0; i < 22; ++i) names += (i ? ",\"t" : "\"t") + std::to_string(i) + "\"";
    reply("tags", 200, "{\"tags\":[\"" + std::string(33, 'x') + "\",7," + names + "]}");
    ASSERT_EQ(client->tags.size(), 18u);
    EXPECT_EQ(client->tags.front(), "t0");
    EXPECT_EQ(client->tags.back(), "t17");
    client->refresh();
    EXPECT_EQ(count("tags"), 1u);

    // An empty tag list is what makes refresh() ask again. This gives the second request, whose
    // failure leaves the list empty and so leads to the third.
    client->tags.clear();
    client->refresh();
    reply("tags", 500, "{}");
    EXPECT_TRUE(client->tags.empty());
    client->refresh();
    EXPECT_EQ(count("tags"), 3u) << "a failed tag list is asked for again";
}

} // namespace
} // namespace velmorant::community
