#include "community/json_read.h"

#include <exception>
#include <string_view>
#include <utility>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace velmorant::community {
namespace {

constexpr std::size_t kMaxNumberChars = 18;

// Both raw-byte scans below must skip string contents, escaped quotes included, or a bracket or
// digit inside a string would count as structure.
struct StringState {
    bool in_string = false;
    bool escape = false;

    // Steps over `c`; true when `c` belongs to a string, its quotes included.
    bool step(char c) {
        if (in_string) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                in_string = false;
            return true;
        }
        if (c == '"') in_string = true;
        return in_string;
    }
};

// Bracket depth and string state over the raw bytes; true when the text may be parsed.
bool passes_guard(const char* text, std::size_t length) {
    StringState strings;
    int depth = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (strings.step(c)) continue;
        if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return !strings.in_string && depth == 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool number_char(char c) {
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, the whole of `t`.
bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t const from = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// RapidJSON refuses a number that a double cannot hold (1e400) even while it keeps numbers as text.
// An answer holding one is parsed again from this copy, in which every number outside strings reads
// 0, and each number then takes back its own text, in order.
struct Renumbered {
    std::string text;
    std::vector<std::string_view> numbers;
};

Renumbered renumber(const char* text, std::size_t length) {
    Renumbered out;
    out.text.reserve(length);
    StringState strings;
    for (std::size_t i = 0; i < length;) {
        const char c = text[i];
        if (!strings.step(c) && (c == '-' || is_digit(c))) {
            std::size_t end = i;
            while (end < length && number_char(text[end])) ++end;
            const std::string_view token(text + i, end - i);
            if (is_json_number(token)) {
                out.numbers.push_back(token);
                out.text += '0';
            } else {
                out.text += token;
            }
            i = end;
            continue;
        }
        out.text += c;
        ++i;
    }
    return out;
}

// Builds the JsonValue tree from the reader's events. The guard has bounded the nesting, so the
// open-container stack stays short; a parent's item list only grows while that parent is on top,
// so the pointers on the stack stay valid.
class TreeBuilder {
public:
    using Ch = char;

    // With `numbers`, each number takes its text from there, in order, instead of from the reader.
    TreeBuilder(JsonValue* root, const std::vector<std::string_view>* numbers)
        : root_(root), numbers_(numbers) {}

    bool Null() { return add(JsonValue{}); }
    bool Bool(bool truth) {
        JsonValue value;
        value.type = JsonValue::Type::boolean;
        value.truth = truth;
        return add(std::move(value));
    }
    // Only RawNumber is called while numbers are read as text; the others complete the interface.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool) {
        if (!numbers_) return add(scalar(JsonValue::Type::number, text, length));
        if (next_number_ >= numbers_->size()) return false;
        const std::string_view own = (*numbers_)[next_number_++];
        return add(scalar(JsonValue::Type::number, own.data(), own.size()));
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool) {
        return add(scalar(JsonValue::Type::string, text, length));
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool) {
        key_.assign(text, length);
        return true;
    }
    bool StartObject() { return open(JsonValue::Type::object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::Type::array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    static JsonValue scalar(JsonValue::Type type, const Ch* text, std::size_t length) {
        JsonValue value;
        value.type = type;
        value.text.assign(text, length);
        return value;
    }

    JsonValue* add(JsonValue value) {
        if (open_.empty()) {
            *root_ = std::move(value);
            return root_;
        }
        JsonValue* parent = open_.back();
        if (parent->type == JsonValue::Type::object) value.name = std::move(key_);
        parent->items.push_back(std::move(value));
        return &parent->items.back();
    }

    bool open(JsonValue::Type type) {
        JsonValue value;
        value.type = type;
        open_.push_back(add(std::move(value)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    JsonValue* root_;
    const std::vector<std::string_view>* numbers_;
    std::size_t next_number_ = 0;
    std::vector<JsonValue*> open_;
    std::string key_;
};

// The tree of the whole text, or null when the reader refuses it (its reason in `error`).
std::unique_ptr<JsonValue> parse_text(const char* text, std::size_t length,
                                      const std::vector<std::string_view>* numbers,
                                      rapidjson::ParseErrorCode& error) {
    auto root = std::make_unique<JsonValue>();
    TreeBuilder builder(root.get(), numbers);
    rapidjson::MemoryStream stream(text ? text : "", length);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;
    error = reader.Parse<kFlags>(stream, builder).Code();
    if (error != rapidjson::kParseErrorNone) return nullptr;
    // The reader stops at a NUL byte; anything after one is not JSON.
    if (stream.Tell() != length) return nullptr;
    return root;
}

} // namespace

std::unique_ptr<JsonValue> parse_guard(const char* text, std::size_t length) {
    if (!text && length > 0) return nullptr;
    if (!passes_guard(text, length)) return nullptr;
    try {
        rapidjson::ParseErrorCode error = rapidjson::kParseErrorNone;
        std::unique_ptr<JsonValue> doc = parse_text(text, length, nullptr, error);
        if (doc || error != rapidjson::kParseErrorNumberTooBig) return doc;
        const Renumbered copy = renumber(text, length);
        return parse_text(copy.text.data(), copy.text.size(), &copy.numbers, error);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const JsonValue* json_member(const JsonValue* node, const std::string& name) {
    if (!node || node->type != JsonValue::Type::object) return nullptr;
    for (const JsonValue& member : node->items)
        if (member.name == name) return &member;
    return nullptr;
}

std::string json_text(const JsonValue* node, const std::string& name, std::size_t max_bytes) {
    const JsonValue* value = json_member(node, name);
    if (!value || value->type != JsonValue::Type::string || value->text.size() > max_bytes) return {};
    return value->text;
}

std::int64_t json_integer(const JsonValue* node, const std::string& name, std::int64_t fallback) {
    const JsonValue* value = json_member(node, name);
    if (!value || value->type != JsonValue::Type::number || value->text.empty() ||
        value->text.size() > kMaxNumberChars)
        return fallback;
    const std::string& digits = value->text;
    const bool negative = digits[0] == '-';
    // At most 18 characters cannot overflow a signed 64-bit integer.
    std::int64_t result = 0;
    for (std::size_t i = negative ? 1 : 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        result = result * 10 + (digits[i] - '0');
    return negative ? -result : result;
}

bool json_true(const JsonValue* value) {
    return value && value->type == JsonValue::Type::boolean && value->truth;
}

} // namespace velmorant::community
