// Defensive reading of the community service's JSON answers. A text is refused before parsing when a
// string is left open or brackets nest deeper than 16, so no answer can drive the parser deep; every
// reader accepts a null node and then yields its default, so callers treat refusal like "{}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::community {

// One parsed JSON value. Numbers keep their text as sent (1e400 too), so integers are read without a
// detour through floating point; members keep their order, and of duplicate names the first one counts.
struct JsonValue {
    enum class Type : std::uint8_t { null, boolean, number, string, array, object };

    Type type = Type::null;
    bool truth = false;           // the literal true (boolean only)
    std::string text;             // string value, or the number's text
    std::string name;             // member name, when this value sits in an object
    std::vector<JsonValue> items; // array elements or object members, in order
};

inline constexpr int kJsonMaxDepth = 16;

// The parsed document, or null when the guard or the parser refuses the text (the empty text too).
std::unique_ptr<JsonValue> parse_guard(const char* text, std::size_t length);

// The value of the first member called `name`; null for a null node, a non-object or no such member.
const JsonValue* json_member(const JsonValue* node, const std::string& name);

// The member's string value when it is a string of at most max_bytes; otherwise empty (a longer
// value is dropped whole, never cut).
std::string json_text(const JsonValue* node, const std::string& name, std::size_t max_bytes);

// The member's number read as a decimal integer up to its first non-digit (12.7 gives 12, 1e3 gives
// 1), when it is a number of at most 18 characters; otherwise `fallback`.
std::int64_t json_integer(const JsonValue* node, const std::string& name, std::int64_t fallback);

// True only for the literal true.
bool json_true(const JsonValue* value);

} // namespace velmorant::community
