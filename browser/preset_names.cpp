/*
 * Turns free-text preset names into file names and decides whether a name can be used. Every path
 * is built from an escaped stem, and the escapes are the "%XX" form that decode_file_stem reverses
 * for display. preset_name_error compares the resulting file name with the folder's entries,
 * ignoring ASCII case, and returns a sentence or an empty string. The two functions at the end
 * work on stems that are already escaped: one cuts them to a byte limit, the other uses that cut
 * to find a free numbered file.
 */
#include "browser/preset_names.h"

#include "browser/preset_library.h"

#include <array>
#include <string_view>
#include <system_error>

namespace velmorant::ui {
namespace {

// Device names that Windows reserves in any case, kept in lower case because the stem is lowered
// before the comparison.
constexpr std::array<std::string_view, 22> kReservedDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// '%' is in the set so that a literal "%41" in a name becomes "%2541" and decodes to itself, not
// to "A". Bytes from 0x80 up pass, which keeps UTF-8 readable.
bool always_escaped(unsigned char c) {
    if (c >= 0x01 && c <= 0x1F) return true;
    switch (c) {
    case '"':
    case '%':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

// Gives '/' (0x2F) as "%2F". The digits must be upper case, since decode_file_stem leaves
// lower-case hex as it is.
void append_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

bool blank(std::string_view name) {
    return name.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

std::string preset_file_stem(const char* name) {
    const std::string_view text = name ? std::string_view(name) : std::string_view();
    if (blank(text)) return "Untitled";
    std::string stem;
    stem.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A leading full stop would hide the file, and Windows drops a trailing space or full
        // stop. The name ".." becomes "%2E%2E" and so cannot mean the parent folder.
        const bool first = i == 0, last = i + 1 == text.size();
        if (always_escaped(c) || (first && c == '.') || (last && (c == ' ' || c == '.')))
            append_escape(stem, c);
        else
            stem.push_back(static_cast<char>(c));
    }
    // Windows reserves a device name with an extension too, so only the part before the first full
    // stop is compared.
    const std::string device = to_lower_copy(stem.substr(0, stem.find('.')));
    for (std::string_view reserved : kReservedDeviceNames) {
        if (device == reserved) {
            // Escaping the first letter is enough to break the match: "Con" becomes "%43on" and
            // still decodes to "Con".
            const auto c = static_cast<unsigned char>(stem[0]);
            stem.erase(0, 1);
            std::string escaped;
            append_escape(escaped, c);
            stem.insert(0, escaped);
            break;
        }
    }
    return stem;
}

std::filesystem::path preset_named_path(const std::filesystem::path& folder, const std::string& name) {
    return folder / (preset_file_stem(name.c_str()) + kPresetExtension);
}

std::string preset_name_error(const std::filesystem::path& folder, const std::string& name,
                              const std::filesystem::path& current) {
    if (folder.empty()) return "The preset folder is unavailable.";
    // Going through c_str() ends the name at its first zero byte, just as preset_named_path does.
    if (blank(std::string_view(name.c_str()))) return "Enter a preset name.";
    const std::filesystem::path target = preset_named_path(folder, name);
    const std::string file_name = path_to_utf8(target.filename());
    // Counted in bytes after escaping, so one '/' in the name uses three.
    if (file_name.size() > kMaxPresetFileNameBytes) return "The name is too long for a filename.";

    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        // In a folder that does not exist yet no name can be taken; saving creates it.
        if (ec == std::errc::no_such_file_or_directory) return {};
        return "The preset folder cannot be read.";
    }
    // "Kick" and "kick" collide even where the file system would keep them apart.
    const std::string wanted = to_lower_copy(file_name);
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return "The preset folder cannot be read.";
        if (to_lower_copy(path_to_utf8(it->path().filename())) != wanted) continue;
        if (!current.empty() && it->path() == current && current == target) return "Choose a different name.";
        // duplicate_user_preset recognises a taken name by this exact text; change it together
        // with kTakenMessage.
        return "A preset with that filename already exists in this folder.";
    }
    // A failed increment yields the end iterator, so the loop stops as if the folder were
    // finished. Without this check, unlisted entries would pass as free names.
    if (ec) return "The preset folder cannot be read.";
    return {};
}

std::string cut_preset_stem(const std::string& stem, std::size_t max_bytes) {
    if (stem.size() <= max_bytes) return stem;
    std::size_t end = max_bytes;
    // Back over at most three continuation bytes, so a damaged sequence cannot empty the stem.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80; ++back)
        --end;
    // Every '%' of an escaped stem opens an escape ('%' itself is escaped), and escapes are ASCII.
    for (std::size_t k = 1; k <= 2 && k <= end; ++k) {
        // A '%' in one of the last two places has lost part of its escape: "ab%2F" cut to 4 bytes
        // is "ab%2", and the cut moves back to "ab".
        if (stem[end - k] != '%') continue;
        end -= k;
        break;
    }
    while (end > 0 && (stem[end - 1] == ' ' || stem[end - 1] == '.')) --end;
    return stem.substr(0, end);
}

std::filesystem::path unused_preset_file(const std::filesystem::path& folder, const std::string& stem) {
    const std::string base = stem.empty() ? std::string("Untitled") : stem;
    for (unsigned long n = 1;; ++n) {
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
        std::string number;
        if (n > 1) number.append(" ").append(std::to_string(n));
        // The stem gives way to the number: " 12" takes 3 bytes and leaves 234 of the 237.
        const std::string candidate = cut_preset_stem(base, kMaxFreeStemBytes - number.size()) + number;
        const std::filesystem::path path = folder / (candidate + kPresetExtension);
        std::error_code ec;
        // An error also reads as "does not exist", so it ends the search instead of looping on.
        // Nothing is reserved here; the name is free only at this moment.
        if (!std::filesystem::exists(path, ec)) return path;
    }
}

} // namespace velmorant::ui
