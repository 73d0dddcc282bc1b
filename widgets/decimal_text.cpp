/*
 * Converts between doubles and decimal text through std::to_chars and std::from_chars, which
 * ignore the locale, so the separator is a point on every system. Both readers treat leading
 * blanks and the sign alike, but parse_decimal demands that the whole text is a number, while
 * leading_decimal takes the number the text begins with. They write the result only on success.
 */
#include "widgets/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velmorant::ui {

namespace {

constexpr int kMaxDecimals = 17;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string decimal_text(double value, int decimals) {
    // The clamp also keeps the buffer sufficient: sign, 309 digits, point and 17 decimals make 328
    // characters.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    // Enough for the longest double in fixed notation (309 digits) with 17 decimals.
    std::array<char, 352> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc{}) return {};
    std::string text(buffer.data(), end);
    // Drops the minus of a value that rounds to zero: -0.04 with one decimal would read "-0.0",
    // while -0.06 keeps its sign as "-0.1".
    if (text.size() > 1 && text.front() == '-' && std::isfinite(value) &&
        text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::string signed_decimal_text(double value, int decimals) {
    std::string text = decimal_text(value, decimals);
    // Zero takes a plus: -0.04 with one decimal arrives here as "0.0" and reads "+0.0".
    if (text.empty() || text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

bool parse_decimal(std::string_view text, double& out) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars takes no "+"; a second sign after it stays an error.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5, because from_chars accepts the minus.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
    }
    if (text.empty()) return false;
    double value = 0.0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::general);
    // Comparing end with last refuses "3 dB"; the finite test refuses "inf" and "nan", which
    // from_chars accepts.
    if (error != std::errc{} || end != last || !std::isfinite(value)) return false;
    out = value;
    return true;
}

bool leading_decimal(std::string_view text, double& out) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    // from_chars takes no "+"; a second sign after it converts nothing.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
    }
    if (text.empty()) return false;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Text after the number is allowed, so "3.5 dB" gives 3.5, but "dB" converts nothing and
    // fails.
    if (error != std::errc{} || end == text.data() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

} // namespace velmorant::ui
