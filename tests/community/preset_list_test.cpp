/*
 * Checks how parse_list turns the text of an answer into a List of cards, folders, quota figures
 * and the more flag. Answers are built with card_json and presets_json, so a case states just the
 * part it is about. The rules differ by kind: numbers out of range are moved to the nearest bound,
 * overlong strings become empty, and a card without a usable id or title is left out. A whole
 * answer is refused when it is not valid JSON or has no items member.
 */
#include "community/preset_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/community/client_fixture.h"

namespace velmorant::community {
namespace {

using test::card_json;
using test::presets_json;

// The members are raw JSON text, so names and string values carry their own escaped quotes. The
// check receives the one parsed card, and the name becomes the test's suffix.
struct CardCase {
    const char* name;
    std::string members; // added to a card with id 1 and title "T"
    std::function<void(const Card&)> check;
    friend void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }
};

class ParseCard : public testing::TestWithParam<CardCase> {};

// The size is asserted before the check runs, because indexing an empty list would be undefined.
TEST_P(ParseCard, MembersAreBoundedAsTheyEnter) {
    const CardCase& c = GetParam();
    List list;
    ASSERT_TRUE(parse_list(presets_json({card_json(1, "T", c.members)}), &list));
    ASSERT_EQ(list.cards.size(), 1u);
    c.check(list.cards[0]);
}

// Exactly 32 bytes, the longest tag shown to be kept; one more "t" makes the 33-byte tag that is
// dropped.
const std::string k32(32, 't');

// Most cases sit on or just past a bound. For the peaks, 1024 base64 characters decode to 1024 / 4
// * 3 = 768 bytes, while 1028 characters give no peaks at all rather than the first 768.
INSTANTIATE_TEST_SUITE_P(
    Cards, ParseCard,
    testing::Values(
        CardCase{"defaults", "",
                 [](const Card& card) {
                     // An absent ideal note reads as -1, the value a negative one is also raised
                     // to, so 0 stays free as a note of its own. The counts start at 0.
                     EXPECT_EQ(card.id, 1);
                     EXPECT_EQ(card.title, "T");
                     EXPECT_EQ(card.ideal_note, -1);
                     EXPECT_EQ(card.bpm, 0);
                     EXPECT_EQ(card.likes, 0);
                     EXPECT_EQ(card.preview_ms, 0);
                     EXPECT_FALSE(card.liked);
                     EXPECT_TRUE(card.tags.empty());
                     EXPECT_TRUE(card.peaks.empty());
                 }},
        CardCase{"idealNote200", "\"idealNote\":200",
                 [](const Card& card) { EXPECT_EQ(card.ideal_note, 127); }},
        CardCase{"idealNoteNegative", "\"idealNote\":-3",
                 [](const Card& card) { EXPECT_EQ(card.ideal_note, -1); }},
        CardCase{"idealNote60", "\"idealNote\":60", [](const Card& card) { EXPECT_EQ(card.ideal_note, 60); }},
        CardCase{"bpmNegative", "\"bpm\":-5", [](const Card& card) { EXPECT_EQ(card.bpm, 0); }},
        CardCase{"bpmFraction", "\"bpm\":127.9", [](const Card& card) { EXPECT_EQ(card.bpm, 127); }},
        CardCase{"previewMs90000", "\"previewMs\":90000",
                 [](const Card& card) { EXPECT_EQ(card.preview_ms, 60000); }},
        CardCase{"likesHuge", "\"likes\":123456789012345678,\"downloads\":-1",
                 [](const Card& card) {
                     // This number has 18 digits, so it is still read and then lowered to the
                     // bound. The 19-digit one in the next case is not read at all and gives 0
                     // instead.
                     EXPECT_EQ(card.likes, 1000000000);
                     EXPECT_EQ(card.downloads, 0);
                 }},
        CardCase{"likesOver18Chars", "\"likes\":1234567890123456789",
                 [](const Card& card) { EXPECT_EQ(card.likes, 0); }},
        CardCase{"flagsOnlyLiteralTrue", "\"liked\":true,\"favorited\":1,\"mine\":\"true\"",
                 [](const Card& card) {
                     // A flag needs the JSON literal true; the number 1 and the string "true" both
                     // leave it off.
                     EXPECT_TRUE(card.liked);
                     EXPECT_FALSE(card.favorited);
                     EXPECT_FALSE(card.mine);
                 }},
        CardCase{"tenTagsWithA33ByteOne",
                 "\"tags\":[\"a\",\"" + k32 + "t\",\"c\",7,\"" + k32 + "\",\"f\",\"g\",\"h\",\"i\",\"j\"]",
                 [](const Card& card) {
                     // Ten entries go in. The 33-byte text and the number 7 are skipped without
                     // ending the list, and it stops after "h", the eighth entry, so "i" and "j"
                     // are missing.
                     EXPECT_EQ(card.tags, (std::vector<std::string>{"a", "c", k32, "f", "g", "h"}));
                 }},
        CardCase{"peaksAAEC", "\"peaks\":\"AAEC\"",
                 [](const Card& card) {
                     // Base64 packs four characters into three bytes: the values 0, 0, 4, 2 give
                     // the bits for 0, 1, 2.
                     EXPECT_EQ(card.peaks, (std::vector<std::uint8_t>{0, 1, 2}));
                 }},
        CardCase{"peaksPadded", "\"peaks\":\"AAE=\"",
                 [](const Card& card) {
                     // Three characters before the padding carry 18 bits: two whole bytes, and two
                     // bits that are discarded.
                     EXPECT_EQ(card.peaks, (std::vector<std::uint8_t>{0, 1}));
                 }},
        CardCase{"peaksStopAtForeignByte", "\"peaks\":\"//8 AAAA\"",
                 [](const Card& card) {
                     // Decoding ends at the space but keeps what came before it: "//8" holds
                     // sixteen one bits and two spare zeros. The "AAAA" after the space adds
                     // nothing.
                     EXPECT_EQ(card.peaks, (std::vector<std::uint8_t>{255, 255}));
                 }},
        CardCase{"peaksOverLimit", "\"peaks\":\"" + std::string(1028, 'A') + "\"",
                 [](const Card& card) { EXPECT_TRUE(card.peaks.empty()); }},
        CardCase{"peaksAtLimit", "\"peaks\":\"" + std::string(1024, 'A') + "\"",
                 [](const Card& card) { EXPECT_EQ(card.peaks.size(), 768u); }},
        CardCase{"stringsAtAndOverLimits",
                 "\"creator\":\"" + std::string(64, 'c') + "\",\"state\":\"" + std::string(33, 's') +
                     "\",\"url\":\"" + std::string(513, 'u') + "\",\"folder\":\"" + std::string(160, 'f') +
                     "\"",
                 [](const Card& card) {
                     // Lengths at the limit are kept whole, here 64 and 160 bytes. One byte over,
                     // at 33 and 513, the member becomes empty rather than cut short, and the card
                     // itself stays.
                     EXPECT_EQ(card.creator.size(), 64u);
                     EXPECT_EQ(card.state, "");
                     EXPECT_EQ(card.url, "");
                     EXPECT_EQ(card.folder.size(), 160u);
                 }}),
    [](const testing::TestParamInfo<CardCase>& p) { return p.param.name; });

TEST(ParseList, DroppedItemsCountTowardTheHundred) {
    // Five entries that yield no card: ids 0 and -1, an empty title, a string in place of an
    // object, and a title of 257 bytes.
    std::vector<std::string> items = {card_json(0), card_json(-1), card_json(5, ""), "\"not an object\"",
                                      card_json(6, std::string(257, 't'))};
    // Adds ids 10 to 109, which makes 105 entries. The first hundred are the five bad ones and ids
    // 10 to 104, hence 95 cards; if bad entries were not counted, the last id would be 109.
    for (int id = 10; items.size() < 105; ++id) items.push_back(card_json(id));
    List list;
    ASSERT_TRUE(parse_list(presets_json(items, true), &list));
    ASSERT_EQ(list.cards.size(), 95u);
    EXPECT_EQ(list.cards.front().id, 10);
    EXPECT_EQ(list.cards.back().id, 104);
    EXPECT_TRUE(list.more);
}

TEST(ParseList, QuotaAndFolders) {
    List list;
    // The used figure passes through, and the maximum of 2000000 is lowered to 1000000.
    ASSERT_TRUE(parse_list(presets_json({}, false, R"("quota":{"public":{"used":3,"max":2000000}})"), &list));
    EXPECT_EQ(list.public_used, 3);
    EXPECT_EQ(list.public_max, 1000000);
    EXPECT_EQ(list.private_used, -1) << "a part the answer did not give stays unknown";
    EXPECT_EQ(list.private_max, 0);

    List full;
    // A quota part that is present but empty reads as 0 used, whereas an absent part stays at -1.
    // A negative figure is raised to 0, so it cannot be mistaken for unknown.
    ASSERT_TRUE(parse_list(presets_json({}, false,
                                        R"("quota":{"private":{"used":-4},"public":{}},)"
                                        R"("folders":[{"name":"Drums","count":7},{"count":2},3])"),
                           &full));
    EXPECT_EQ(full.private_used, 0);
    EXPECT_EQ(full.private_max, 0);
    EXPECT_EQ(full.public_used, 0);
    // Folders are not dropped the way cards are: the entry without a name and even the bare number
    // 3 each take a place in the list.
    ASSERT_EQ(full.folders.size(), 3u);
    EXPECT_EQ(full.folders[0].name, "Drums");
    EXPECT_EQ(full.folders[0].count, 7);
    EXPECT_EQ(full.folders[1].name, "");
    EXPECT_EQ(full.folders[1].count, 2);
    EXPECT_FALSE(full.more);
}

TEST(ParseList, RefusedAnswers) {
    // The last text nests 17 arrays inside an object, deeper than the JSON guard allows; the
    // others are empty, cut off, or lack items.
    const std::string refused[] = {"",
                                   "{}",
                                   "[]",
                                   "{\"items\":[",
                                   "{\"more\":true}",
                                   "{\"items\":" + std::string(17, '[') + std::string(17, ']') + "}"};
    for (const std::string& text : refused) {
        // A new List for each text, so that no result carries over to the next.
        List list;
        EXPECT_FALSE(parse_list(text, &list)) << text;
    }
    List list;
    // The items member must be present, but its type is not a reason to refuse. A null output
    // pointer is one, even with a valid answer.
    EXPECT_TRUE(parse_list("{\"items\":{}}", &list)) << "items that are no array give no cards";
    EXPECT_TRUE(list.cards.empty());
    EXPECT_FALSE(parse_list("{\"items\":[]}", nullptr));
}

} // namespace
} // namespace velmorant::community
