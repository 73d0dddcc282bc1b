// What the browser lists: the entries of the main area, the local preset files with their notes and
// authors, the rows of the installed-presets tree, and the two walks over the scanned tree they use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "browser/preset_library.h"

namespace velmorant::ui {

// One selectable entry of the main list; kind 0 folder, 1 local preset file, 2 community preset.
struct BrowserEntry {
    std::uint8_t kind = 0;
    std::string name;
    std::filesystem::path path; // empty for a community preset
    std::int64_t id = 0;        // 0 for local entries
};

struct LocalEntry {
    std::string name;
    std::string folder; // below the current folder, names joined by " / "; empty for its own files
    std::string author; // empty when none or unreadable
    std::filesystem::path path;
    int ideal_note = -1; // MIDI key, -1 when none or unreadable
};

struct TreeRow {
    std::string label;
    std::filesystem::path path;
    int depth = 0; // 0 for "All Installed" and "User Presets"
    int count = 0; // preset files in the whole subtree
    bool has_children = false;
    bool expanded = false;
};

// The first descendant of `folder` (depth first, in list order) whose path is `path`, or null;
// `folder` itself is never compared.
PresetFolder const* find_folder(PresetFolder const& folder, std::filesystem::path const& path);
// Adds the files of `folder` and of all its descendants to `counter`.
void count_files(PresetFolder const& folder, int& counter);
// The preset files of `folder` and of all its descendants, as count_files adds them up.
int preset_count(PresetFolder const& folder);

} // namespace velmorant::ui
