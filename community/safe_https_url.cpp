/*
 * Checks a web address by length, exact lowercase scheme, bytes and authority, in that order.
 */
#include "community/safe_https_url.h"

#include <cstddef>
#include <string_view>

namespace velmorant::ui {
namespace {

constexpr std::size_t kUrlMax = 2048;
constexpr std::string_view kScheme = "https://";

} // namespace

bool safe_https_url(const std::string& url) {
    if (url.size() <= kScheme.size() || url.size() > kUrlMax) return false;
    if (url.compare(0, kScheme.size(), kScheme) != 0) return false;
    for (const char ch : url) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the control-byte
        // test without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '\\') return false;
    }
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos && authority.front() != '-';
}

} // namespace velmorant::ui
