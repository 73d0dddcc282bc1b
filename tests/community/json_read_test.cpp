/*
 * Checks which texts the JSON guard refuses and how the readers treat the tree it returns for the
 * rest. Each test sends text through parse, which gives null for a refusal, and then looks members
 * up with json_member, json_text, json_integer or json_true. The readers are held to a forgiving
 * contract: a missing member, a wrong type or a null value gives a fallback, not a failure. Two
 * parameterized suites carry the tables of guard texts and integers, and the plain tests cover
 * lookup, text limits, huge numbers, flags and arrays.
 */
#include "community/json_read.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmorant::community {
namespace {

// The caller owns the tree, so it must outlive the raw pointers taken from it; a temporary lasts
// just long enough for one reader call in the same expression. The size is passed along with the
// data so that a NUL byte inside the text does not end it early.
std::unique_ptr<JsonValue> parse(const std::string& text) {
    return parse_guard(text.data(), text.size());
}

// For example nested(2) is "[[]]". The depth must not be negative, since it becomes an unsigned
// length.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The name doubles as the test's suffix, so it has to be unique in the table and made of letters,
// digits or underscores. PrintTo makes a failure show that name instead of the struct's raw bytes.
struct GuardCase {
    const char* name;
    std::string text;
    bool accepted;
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
};

class JsonGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(JsonGuard, AcceptsOrRefuses) {
    EXPECT_EQ(parse(GetParam().text) != nullptr, GetParam().accepted) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonGuard,
    testing::Values(GuardCase{"depth16", nested(16), true}, GuardCase{"depth17", nested(17), false},
                    GuardCase{"objects17", std::string(16, '[') + "{\"a\":1}" + std::string(16, ']'), false},
                    GuardCase{"bracketInString", "{\"title\":\"[[[[[[[[[[[[[[[[[[[[\"}", true},
                    GuardCase{"escapedQuote", "{\"t\":\"a\\\"[\"}", true},
                    GuardCase{"escapedBackslashEndsString", "{\"t\":\"a\\\\\"}", true},
                    GuardCase{"unclosedString", "{\"t\":\"abc}", false},
                    GuardCase{"unbalanced", "{\"a\":[1}", false},
                    GuardCase{"closedBeforeOpened", "][", false}, GuardCase{"empty", "", false},
                    GuardCase{"trailingGarbage", "{} x", false},
                    GuardCase{"afterNulByte", std::string("{}\0{}", 5), false},
                    GuardCase{"trailingWhitespace", "{}  \n", true}, GuardCase{"bareNumber", "12", true}),
    [](const testing::TestParamInfo<GuardCase>& p) { return p.param.name; });

// A member whose value is null is still found, unlike a missing one. Looking up a name on a null
// pointer or on an array gives null, so calls can be chained without checks in between.
TEST(JsonRead, MembersTakeTheFirstOfDuplicateNames) {
    const auto doc = parse(R"({"a":"first","a":"second","n":null})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(json_text(doc.get(), "a", 100), "first");
    ASSERT_NE(json_member(doc.get(), "n"), nullptr);
    EXPECT_EQ(json_member(doc.get(), "missing"), nullptr);
    EXPECT_EQ(json_member(nullptr, "a"), nullptr);
    const auto array = parse(R"(["a"])");
    EXPECT_EQ(json_member(array.get(), "0"), nullptr);
}

TEST(JsonRead, MemberNamesCompareByteForByte) {
    const auto doc = parse(R"({"a\u0000b":"nul","ab":"plain"})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(json_text(doc.get(), std::string("a\0b", 3), 10), "nul");
    EXPECT_EQ(json_text(doc.get(), "ab", 10), "plain");
}

// The limit is inclusive: five bytes pass a limit of 5, and under a limit of 4 the result is empty
// rather than "abcd".
TEST(JsonRead, TextIsDroppedWholeWhenTooLongOrNotAString) {
    const auto doc = parse(R"({"s":"abcde","n":12,"b":true,"o":{}})");
    EXPECT_EQ(json_text(doc.get(), "s", 5), "abcde");
    EXPECT_EQ(json_text(doc.get(), "s", 4), "");
    EXPECT_EQ(json_text(doc.get(), "n", 10), "");
    EXPECT_EQ(json_text(doc.get(), "b", 10), "");
    EXPECT_EQ(json_text(doc.get(), "o", 10), "");
    EXPECT_EQ(json_text(nullptr, "s", 10), "");
}

// The value is pasted into the document as it stands, so a JSON string needs its own quotes:
// "\"12\"" is text, "12" a number.
struct IntegerCase {
    std::string json_value;
    std::int64_t expected;
    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.json_value; }
};

class JsonInteger : public testing::TestWithParam<IntegerCase> {};

// The fallback is -7, a value that no number in the table reads as, so a fallback cannot pass for
// a successful read.
TEST_P(JsonInteger, ReadsTheNumbersTextOrFallsBack) {
    const auto doc = parse("{\"v\":" + GetParam().json_value + "}");
    ASSERT_TRUE(doc) << GetParam().json_value;
    EXPECT_EQ(json_integer(doc.get(), "v", -7), GetParam().expected) << GetParam().json_value;
}

// Reading stops at the first character that does not belong to an integer, so 12.7 gives 12 and
// 1e3 gives 1, not 1000. The longest values read here have 18 characters, sign included; the
// 19-digit one falls back although it would fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(Values, JsonInteger,
                         testing::Values(IntegerCase{"42", 42}, IntegerCase{"-15", -15}, IntegerCase{"0", 0},
                                         IntegerCase{"12.7", 12}, IntegerCase{"1e3", 1},
                                         IntegerCase{"123456789012345678", 123456789012345678},
                                         IntegerCase{"-12345678901234567", -12345678901234567},
                                         IntegerCase{"1234567890123456789", -7},
                                         IntegerCase{"99999999999999999999999999", -7},
                                         IntegerCase{"\"12\"", -7}, IntegerCase{"true", -7},
                                         IntegerCase{"null", -7}, IntegerCase{"[1]", -7}));

// Numbers no double can hold are refused by the parser underneath; they stay text here, and the
// rest of the answer reads as ever.
TEST(JsonRead, HugeNumbersAreKeptAsTheirText) {
    struct Case {
        std::string text;
        const char* member;
        std::string number;
    };
    // A one and 400 zeros, the same value as 1e400 but written without an exponent; a double ends
    // near 1.8e308.
    std::string digits400 = "1";
    digits400.append(400, '0');
    // Built by appending: GCC 12 at -O3 warns falsely about the same text built with operator+.
    std::string integer_answer = R"({"id":)";
    integer_answer += digits400;
    integer_answer += R"(,"ok":true})";
    // The last case looks up the ordinary number n, which must come through intact after two
    // oversized numbers and a string that merely looks like one.
    for (const Case& c :
         {Case{R"({"id":1e400,"ok":true})", "id", "1e400"},
          Case{R"({"ok":true,"id":-2.5E+99999})", "id", "-2.5E+99999"}, Case{integer_answer, "id", digits400},
          Case{R"({"a":[1,"1e400",3e999],"n":12,"ok":true})", "n", "12"}}) {
        const auto doc = parse(c.text);
        ASSERT_TRUE(doc) << c.text;
        EXPECT_TRUE(json_true(json_member(doc.get(), "ok"))) << c.text;
        const JsonValue* number = json_member(doc.get(), c.member);
        ASSERT_NE(number, nullptr) << c.text;
        EXPECT_EQ(number->type, JsonValue::Type::number) << c.text;
        EXPECT_EQ(number->text, c.number) << c.text;
    }
    // Every other number and string keeps its own text.
    const auto doc = parse(R"({"a":[1,"1e400",3e999,-0.5],"ok":true})");
    // The quoted "1e400" sits between real numbers to show that it stays a string and that its
    // neighbours keep their places.
    const JsonValue* a = json_member(doc.get(), "a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 4u);
    EXPECT_EQ(a->items[0].text, "1");
    EXPECT_EQ(a->items[1].type, JsonValue::Type::string);
    EXPECT_EQ(a->items[1].text, "1e400");
    EXPECT_EQ(a->items[2].text, "3e999");
    EXPECT_EQ(a->items[3].text, "-0.5");
    // A member that wants an integer reads the text the way it reads 1e3.
    EXPECT_EQ(json_integer(parse(R"({"id":1e400})").get(), "id", -7), 1);
    // Text that is no JSON stays refused.
    for (const char* bad : {R"({"id":1e400,})", R"({"id":01e400})", R"({"id":1e400x})", R"([1e400 2])"})
        EXPECT_FALSE(parse(bad)) << bad;
}

// The name "missing" hands json_true a null pointer, which must also read as false.
TEST(JsonRead, OnlyTheLiteralTrueIsTrue) {
    const auto doc = parse(R"({"t":true,"f":false,"n":1,"s":"true"})");
    EXPECT_TRUE(json_true(json_member(doc.get(), "t")));
    for (const char* name : {"f", "n", "s", "missing"})
        EXPECT_FALSE(json_true(json_member(doc.get(), name))) << name;
}

// An array element can be passed to the readers like a whole document, as the object in the middle
// shows.
TEST(JsonRead, KeepsArraysInOrder) {
    const auto doc = parse(R"({"tags":["a",{"x":1},"c"]})");
    const JsonValue* tags = json_member(doc.get(), "tags");
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->type, JsonValue::Type::array);
    ASSERT_EQ(tags->items.size(), 3u);
    EXPECT_EQ(tags->items[0].text, "a");
    EXPECT_EQ(json_integer(&tags->items[1], "x", 0), 1);
    EXPECT_EQ(tags->items[2].text, "c");
}

} // namespace
} // namespace velmorant::community
