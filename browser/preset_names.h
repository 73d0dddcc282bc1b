// Preset names and their file names. A name is free text from users and from the online service;
// its file name escapes every byte that could leave the folder, hide the file or trip a file system,
// so a name can never make a path leave the library.
#pragma once

#include <filesystem>
#include <string>

namespace velmorant::ui {

// Stem and extension together, after escaping.
inline constexpr std::size_t kMaxPresetFileNameBytes = 240;
// The longest stem of a file saved under a free name: with ".vlmrt" and the temporary sibling
// "." + file name + ".tmp-XXXXXX" that the save creates first, it fills the file system's 255 bytes.
inline constexpr std::size_t kMaxFreeStemBytes = 237;

// The escaped stem of a name ("Untitled" for a null, empty or all-space name); never empty.
std::string preset_file_stem(const char* name);

// `folder` joined with the escaped stem of `name` (up to its first zero byte) and ".vlmrt".
std::filesystem::path preset_named_path(const std::filesystem::path& folder, const std::string& name);

// Empty when a preset may be saved (or, with `current`, renamed) under `name` in `folder`; otherwise
// the sentence to show.
std::string preset_name_error(const std::filesystem::path& folder, const std::string& name,
                              const std::filesystem::path& current);

// An escaped stem cut to at most `max_bytes`, never inside a UTF-8 character or a "%XX" escape, and
// without the space or full stop that the cut would leave unescaped at its end.
std::string cut_preset_stem(const std::string& stem, std::size_t max_bytes);

// The first of "stem", "stem 2", "stem 3", ... that does not exist in `folder`; `stem` is escaped,
// and each candidate is cut so that it stays within kMaxFreeStemBytes with its number.
std::filesystem::path unused_preset_file(const std::filesystem::path& folder, const std::string& stem);

} // namespace velmorant::ui
