/*
 * Keeps each update choice in a file of its own, with the flag picking which. Reading and saving
 * resolve the path the same way, and a standard exception becomes an empty string on reading and
 * false on saving.
 */
#include "community/update/update_choice.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <vector>

#include "user/files.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

std::filesystem::path choice_file(bool skipped_version) {
    return UserPaths::under_config(user_paths().config_root(), skipped_version
                                                                   ? UserLocation::skipped_version
                                                                   : UserLocation::dismissed_announcement);
}

} // namespace

std::string read_update_choice(bool skipped_version) {
    try {
        const std::filesystem::path file = choice_file(skipped_version);
        // An empty result hides nothing: parse_update_manifest then has no version to match and no
        // number to compare, so a lost choice only lets its message through again.
        if (file.empty()) return {};
        std::vector<std::uint8_t> bytes;
        if (!read_file(file, &bytes, kUpdateChoiceMaxBytes)) return {};
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return {};
    }
}

bool save_update_choice(bool skipped_version, const std::string& value) {
    try {
        const std::filesystem::path file = choice_file(skipped_version);
        return !file.empty() && write_file_atomic(file, value.data(), value.size());
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velmorant::ui
