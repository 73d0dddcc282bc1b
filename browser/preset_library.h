// The preset library on disk: where it lives, which part is factory content and which the user's,
// and the tree of folders and ".vlmrt" files the browser shows, with display names decoded from
// the escaped names on disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "user/user_paths.h"

namespace velmorant::ui {

inline constexpr const char* kPresetExtension = ".vlmrt";
inline constexpr const char* kUserPresetFolder = "User Presets";
// Folders below the library root that are scanned; a folder at this level lists only its files.
inline constexpr int kPresetScanDepth = 6;
// Folders and preset files one scan lists at most, so a library full of links or copies cannot
// fill the memory or hold the editor thread for long.
inline constexpr std::size_t kMaxPresetScanEntries = 100000;

struct PresetFile {
    std::string name; // display name: the decoded stem
    std::filesystem::path path;
};

struct PresetFolder {
    std::string name; // display name: the decoded folder name (the scan root's name as it is)
    std::filesystem::path path;
    std::vector<PresetFolder> folders;
    std::vector<PresetFile> files;
};

// The configuration root's "presets" folder; empty without a configuration root.
std::filesystem::path presets_dir();
// The library's "User Presets" folder; empty without a library.
std::filesystem::path user_presets_dir();

// Lexical: the factory folder itself or anything inside it, links not followed.
bool is_factory_preset(const std::filesystem::path& path);
// Resolving: the user folder itself or anything inside it.
bool is_user_preset_folder(const std::filesystem::path& path);

// The tree below `root`, each folder's entries ordered by lower-cased name with the path breaking
// ties; hidden entries are skipped and errors shorten the tree. A folder link is listed only when it
// leads out of the library and not back to a folder on its own path. `cut`, when given, tells
// whether the scan stopped at `max_entries` with the rest of the library unlisted.
PresetFolder scan_presets(const std::filesystem::path& root, bool* cut = nullptr,
                          std::size_t max_entries = kMaxPresetScanEntries);

// Turns "%XX" escapes (upper-case hex, not zero) back into their bytes; anything else stays literal.
std::string decode_file_stem(const std::string& stem);
std::string path_to_utf8(const std::filesystem::path& path);
// Byte-wise C-locale lower case: only A to Z change, UTF-8 sequences stay as they are.
std::string to_lower_copy(std::string text);

} // namespace velmorant::ui
