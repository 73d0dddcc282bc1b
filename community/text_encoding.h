// Encoders for what the client sends: query values, JSON string literals and arrays, the "id"
// member and base64. Request bodies are assembled by hand from these, so the bytes on the wire are
// exactly the ones chosen here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant::community {

// RFC 4648 base64 with "=" padding and no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Letters, digits, "-", "." and "_" stay; every other byte (UTF-8 bytes and "~" included) becomes
// "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// A JSON string literal, quotes included: '"' and '\' get a backslash, bytes below 0x20 become
// \u00xx with lower-case hex, everything else is copied as it is.
std::string json_quote(std::string_view text);

// "[" then json_quote of each string, separated by ",", then "]".
std::string json_string_array(const std::vector<std::string>& items);

// The member text "id": followed by the id in decimal.
std::string id_member(std::int64_t id);

} // namespace velmorant::community
