/*
 * Feeds JSON bodies to the readers of the sign-in and password-change answers. A token or name is
 * accepted only after its JSON escapes are decoded and the result checked, because the values go
 * on into request headers and the lines of the session file.
 */
#include "community/sign_in_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace velmorant::community {
namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Pastes the token in without escaping it, so a caller can place JSON escapes inside it; user_json
// is a complete JSON value, quotes or braces included.
std::string answer(const std::string& token, const std::string& user_json) {
    return "{\"token\":\"" + token + "\",\"user\":" + user_json + "}";
}

TEST(SignInAnswer, TakesAValidTokenAndName) {
    const auto read = read_sign_in_answer(answer(kToken, R"({"username":"J\u00f6rg \"DJ\" K"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->token, kToken);
    EXPECT_EQ(read->user, "J\xc3\xb6rg \"DJ\" K");
    // 32 letters is the longest name accepted; 33 are refused below.
    EXPECT_TRUE(read_sign_in_answer(answer(kToken, "{\"username\":\"" + std::string(32, 'n') + "\"}")));
}

TEST(SignInAnswer, RefusesWhatWouldReachHeadersOrFileLines) {
    // The raw strings hold JSON escapes, not control bytes, so these bodies are valid JSON until
    // decoded. The spoiled tokens keep the right length: 63 digits plus a decoded "\n", or 62 plus
    // "\r\n", make 64.
    const std::string refused[] = {
        answer(kToken, R"({"username":"ada\r\nX-Evil: 1"})"),
        answer(kToken, R"({"username":"ada\n"})"),
        answer(kToken, R"({"username":"a\u0000b"})"),
        answer(kToken, R"({"username":"a\u007fb"})"),
        answer(kToken, R"({"username":""})"),
        answer(kToken, "{\"username\":\"" + std::string(33, 'n') + "\"}"),
        answer(kToken, R"({})"),
        answer(kToken, R"("ada")"),
        answer(kToken.substr(0, 63) + "\\n", R"({"username":"ada"})"),
        answer(std::string(64, 'A'), R"({"username":"ada"})"),
        answer(kToken.substr(1), R"({"username":"ada"})"),
        answer(std::string(62, 'a') + "\\r\\n", R"({"username":"ada"})"),
        "not json",
        "",
    };
    for (const std::string& body : refused) EXPECT_FALSE(read_sign_in_answer(body)) << body;
}

TEST(SignInAnswer, PasswordChangeTokenOnlyInItsValidForm) {
    EXPECT_EQ(read_new_token("{\"token\":\"" + kToken + "\"}"), kToken);
    EXPECT_EQ(read_new_token("{\"token\":\"" + std::string(62, 'a') + "\\r\\n\"}"), "");
    EXPECT_EQ(read_new_token("{\"token\":\"" + std::string(64, 'F') + "\"}"), "");
    EXPECT_EQ(read_new_token("{}"), "");
    EXPECT_EQ(kUnreadableAnswerMessage, std::string("The community service sent an unreadable answer."));
}

} // namespace
} // namespace velmorant::community
