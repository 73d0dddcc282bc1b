// Reading the session that a sign-in, registration or password change hands out. Both values go
// into request headers and session file lines, so a token is taken only in its one valid form and
// a name only without control bytes: a CR or LF would otherwise end a header or split a line.
#pragma once

#include <optional>
#include <string>

namespace velmorant::community {

inline constexpr const char* kUnreadableAnswerMessage = "The community service sent an unreadable answer.";

struct SignInAnswer {
    std::string user;
    std::string token;
};

// "token" and "username" of the object "user" (at most 32 bytes) of a sign-in or registration
// answer; nothing when either is missing or unusable (the caller then says kUnreadableAnswerMessage).
std::optional<SignInAnswer> read_sign_in_answer(const std::string& body);

// The new session token of a password-change answer; empty when it holds no usable one.
std::string read_new_token(const std::string& body);

} // namespace velmorant::community
