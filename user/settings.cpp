/*
 * Turns the settings into a small fixed JSON text and back, and keeps that text in one file under
 * the configuration root. Loading reads the whole file and looks up each key separately by
 * scanning for its quoted name, so a missing key leaves its default. Saving first reads the
 * verbose flag from the present file, because the settings struct does not carry it, and then
 * replaces the file. The functions that touch the file turn exceptions into defaults, empty text,
 * zero or false.
 */
#include "user/settings.h"

#include "user/files.h"
#include "user/user_paths.h"
#include "widgets/geometry.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velmorant::ui {
namespace {

// A larger file is not cut off but reads as empty text, so loading it gives the defaults.
constexpr std::size_t kSettingsMaxBytes = 65536;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::filesystem::path settings_path() {
    return UserPaths::under_config(user_paths().config_root(), UserLocation::settings);
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

// strtol semantics (leading blanks and a sign, stops at the first non-digit, 0 without digits),
// narrowed to 32 bits as a stored int would be.
std::int32_t to_int32(const std::string& value) {
    // "1280px" gives 1280 and "wide" gives 0, which the callers' range checks then turn down.
    return static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

// The first occurrence of the name enclosed in double quotes: where it starts, and where it ends.
std::size_t find_quoted(std::string_view text, std::string_view name, std::size_t* after) {
    // In {"ab":1} the name ab is found at 1: its closing quote must be at 1 + 1 + 2 = 4, and
    // `after` becomes 5. Testing `close` against the size first keeps a name that would run past
    // the end from being indexed.
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        const std::size_t close = at + 1 + name.size();
        if (close < text.size() && text[close] == '"' && text.substr(at + 1, name.size()) == name) {
            *after = close + 1;
            return at;
        }
    }
    return std::string_view::npos;
}

// Copies a found value; false only when memory runs out.
bool store(std::string_view value, std::string* out) {
    // A null `out` asks only whether the member has a value, as the check before inserting the
    // verbose flag does.
    if (!out) return true;
    try {
        out->assign(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
    return write_file_atomic(path, text.data(), text.size());
}

} // namespace

std::string settings_to_json(const Settings& s, bool verbose) {
    std::string text = "{\n";
    text += "  \"version\": 1,\n";
    text += std::string("  \"verbose_logging\": ") + flag(verbose) + ",\n";
    text += "  \"background\": \"" + to_hex(s.background) + "\",\n";
    text += "  \"primary\": \"" + to_hex(s.primary) + "\",\n";
    text += "  \"secondary\": \"" + to_hex(s.secondary) + "\",\n";
    text += "  \"tertiary\": \"" + to_hex(s.tertiary) + "\",\n";
    text += std::string("  \"auto_tertiary\": ") + flag(s.auto_tertiary) + ",\n";
    text += "  \"scale\": " + std::to_string(s.scale) + ",\n";
    text += "  \"width\": " + std::to_string(s.width) + ",\n";
    text += "  \"height\": " + std::to_string(s.height) + "\n";
    text += "}\n";
    return text;
}

// For "width": 900, the scan goes on behind the closing quote, passes the colon and the blank, and
// stops at the comma, giving 900. Without a colon after the first match the lookup fails; later
// occurrences are not tried.
bool json_field_text(std::string_view text, std::string_view name, std::string* out) {
    if (text.empty()) return false;
    std::size_t at = 0;
    if (find_quoted(text, name, &at) == std::string_view::npos) return false;

    while (at < text.size() && is_blank(text[at])) ++at;
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at >= text.size()) return false;

    if (text[at] == '"') {
        if (at + 1 >= text.size()) return false;
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string_view::npos) return false;
        // An empty quoted value is a success with empty text, unlike an empty bare value, which
        // counts as not found.
        return store(text.substr(at + 1, end - at - 1), out);
    }
    // A tab does not end a bare value: the written form never has one, so it is kept as part of it.
    const std::size_t end = text.find_first_of("\n\r ,}", at);
    const std::string_view value =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    return !value.empty() && store(value, out);
}

bool settings_from_json(std::string_view text, Settings* settings) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // A lone { is refused too, since the first and last characters are then the same one.
    if (text[first] != '{' || text[last] != '}') return false;

    // Members are collected here and copied out at the end, so a refused text leaves the caller's
    // settings as they were.
    Settings read;
    std::string value;
    const struct {
        const char* key;
        Color* colour;
    } colours[] = {{"background", &read.background},
                   {"primary", &read.primary},
                   {"secondary", &read.secondary},
                   {"tertiary", &read.tertiary}};
    for (const auto& c : colours)
        if (json_field_text(text, c.key, &value)) parse_hex(value, c.colour);
    // A present member with any text other than true means false; only a missing one keeps the
    // default.
    if (json_field_text(text, "auto_tertiary", &value)) read.auto_tertiary = value == "true";
    if (json_field_text(text, "scale", &value)) {
        const std::int32_t scale = to_int32(value);
        // Other values are dropped, not rounded: 110 leaves the default of 100.
        if (scale == 100 || scale == 125 || scale == 150) read.scale = scale;
    }
    if (json_field_text(text, "width", &value)) {
        const std::int32_t width = to_int32(value);
        if (width > 0) read.width = width;
    }
    if (json_field_text(text, "height", &value)) {
        const std::int32_t height = to_int32(value);
        if (height > 0) read.height = height;
    }
    // Clamped after both members are read, so the size is checked as a pair even when one half is
    // still the default.
    const Size size = clamp_size({read.width, read.height});
    read.width = size.width;
    read.height = size.height;
    if (settings) *settings = read;
    return true;
}

bool settings_verbose_logging(std::string_view text) {
    std::string value;
    return json_field_text(text, "verbose_logging", &value) && value == "true";
}

bool settings_add_verbose_logging(std::string* text) {
    if (!text || !settings_from_json(*text, nullptr) || json_field_text(*text, "verbose_logging", nullptr))
        return false;
    const std::size_t brace = text->find('{');
    const std::size_t next = text->find_first_not_of(" \t\r\n", brace + 1);
    // A comma is needed only when another member follows: {} gets the new member without one,
    // while { "scale": 125 } gets it with one, ahead of "scale".
    const bool empty_object = next != std::string::npos && (*text)[next] == '}';
    try {
        text->insert(brace + 1,
                     empty_object ? "\n  \"verbose_logging\": false\n" : "\n  \"verbose_logging\": false,");
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string read_settings_text() {
    try {
        const std::filesystem::path path = settings_path();
        if (path.empty()) return {};
        std::vector<std::uint8_t> bytes;
        if (!read_file(path, &bytes, kSettingsMaxBytes)) return {};
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return {};
    }
}

bool verbose_logging_enabled() {
    return settings_verbose_logging(read_settings_text());
}

Settings load_settings() {
    Settings settings;
    try {
        settings_from_json(read_settings_text(), &settings);
    } catch (const std::exception&) {
        return Settings{};
    }
    return settings;
}

bool save_settings(const Settings& settings) {
    try {
        const std::filesystem::path path = settings_path();
        if (path.empty()) return false;
        // The flag is read before the file is replaced. If there is no file or it cannot be read,
        // the flag is written as false.
        return write_text(path, settings_to_json(settings, verbose_logging_enabled()));
    } catch (const std::exception&) {
        return false;
    }
}

void ensure_settings_file() {
    try {
        const std::filesystem::path path = settings_path();
        if (path.empty()) return;
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        // The type is tested before `ec`, because a missing file may set the error code as well
        // and would otherwise never be created.
        if (status.type() == std::filesystem::file_type::not_found) {
            write_text(path, settings_to_json(Settings{}, false));
            return;
        }
        // Unknown (no permission on a folder above it): touch nothing rather than guess.
        if (ec) return;
        std::string text = read_settings_text();
        // Unreadable or oversized files arrive as empty text, which is not accepted, so they are
        // not overwritten. Once the member is present, later calls write nothing.
        if (settings_add_verbose_logging(&text)) write_text(path, text);
    } catch (const std::exception&) {
    }
}

std::int64_t settings_stamp() {
    try {
        const std::filesystem::path path = settings_path();
        if (path.empty()) return 0;
        std::error_code ec;
        const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, ec);
        if (ec) return 0;
        // The file clock's epoch need not be 1970, so the number may be negative and is no
        // calendar time.
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace velmorant::ui
