/*
 * Pins the exact output of the small encoders used to build requests: Base64, percent encoding and
 * JSON text. They work on bytes, so NUL and UTF-8 input appear among the cases.
 */
#include "community/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorant::community {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(TextEncoding, Base64FollowsTheStandardAlphabetAndPadding) {
    // One, two and three input bytes cover the padding lengths of two, one and none. The bytes FF
    // FE FD split into the six-bit values 63, 63, 59, 61 and so give "//79", which reaches the end
    // of the alphabet.
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xff\xfe\xfd", "//79"},
                                                         {std::string("\0\0", 2), "AAA="}};
    for (const auto& [input, expected] : cases) EXPECT_EQ(base64_encode(bytes(input)), expected) << input;
}

TEST(TextEncoding, PercentEncodingKeepsOnlyUnreservedBytes) {
    // A space becomes %20, not '+', and '~' is encoded too.
    EXPECT_EQ(percent_encode("a b~"), "a%20b%7E");
    EXPECT_EQ(percent_encode("Az09-._"), "Az09-._");
    EXPECT_EQ(percent_encode("&=?/+%"), "%26%3D%3F%2F%2B%25");
    // Each byte of a UTF-8 character is encoded on its own, with upper-case digits.
    EXPECT_EQ(percent_encode("\xc3\xa9"), "%C3%A9");
    EXPECT_EQ(percent_encode(std::string("\0", 1)), "%00");
    EXPECT_EQ(percent_encode(""), "");
}

TEST(TextEncoding, JsonQuoteEscapesQuotesBackslashesAndControlBytesOnly) {
    EXPECT_EQ(json_quote("a\tb"), "\"a\\u0009b\"");
    EXPECT_EQ(json_quote("\n"), "\"\\u000a\"");
    EXPECT_EQ(json_quote("say \"hi\" \\ o/"), "\"say \\\"hi\\\" \\\\ o/\"");
    // The length 5 keeps the leading NUL. 0x00 and 0x1F are escaped, while 0x7F and the UTF-8
    // bytes pass unchanged.
    EXPECT_EQ(json_quote(std::string("\0\x1f\x7f\xc3\xa9", 5)), "\"\\u0000\\u001f\x7f\xc3\xa9\"");
    EXPECT_EQ(json_quote(""), "\"\"");
}

TEST(TextEncoding, StringArraysAndIdMember) {
    EXPECT_EQ(json_string_array({}), "[]");
    EXPECT_EQ(json_string_array({"bass", "dark \"x\""}), "[\"bass\",\"dark \\\"x\\\"\"]");
    EXPECT_EQ(id_member(42), "\"id\":42");
    EXPECT_EQ(id_member(-3), "\"id\":-3");
    // This value is beyond 2^53, so going through a double would change its last digits.
    EXPECT_EQ(id_member(INT64_MAX), "\"id\":9223372036854775807");
}

} // namespace
} // namespace velmorant::community
