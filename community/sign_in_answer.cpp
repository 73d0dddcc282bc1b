/*
 * Both readers parse the body, pull out text under a length limit and let the validators of
 * session.h decide, so a value is handed on only in its valid form.
 */
#include "community/sign_in_answer.h"

#include "community/json_read.h"
#include "community/session.h"

namespace velmorant::community {
namespace {

// The exact length valid_token demands, so a usable token just fits.
constexpr std::size_t kTokenMax = 64;
constexpr std::size_t kUserNameMax = 32;

} // namespace

std::optional<SignInAnswer> read_sign_in_answer(const std::string& body) {
    const auto doc = parse_guard(body.data(), body.size());
    SignInAnswer answer{json_text(json_member(doc.get(), "user"), "username", kUserNameMax),
                        json_text(doc.get(), "token", kTokenMax)};
    // One bad value discards both.
    if (!valid_token(answer.token) || !valid_user_name(answer.user)) return std::nullopt;
    return answer;
}

std::string read_new_token(const std::string& body) {
    const auto doc = parse_guard(body.data(), body.size());
    std::string token = json_text(doc.get(), "token", kTokenMax);
    return valid_token(token) ? token : std::string();
}

} // namespace velmorant::community
