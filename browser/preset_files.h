// Reading preset files into patches and writing patches into preset files, with a sentence for the
// user for every way a file can be refused.
#pragma once

#include "model/patch.h"

#include <filesystem>
#include <optional>
#include <string>

namespace velmorant::ui {

// The patch of a preset file, named after the file (its decoded stem, not the stored program name).
// `ideal` is written only on success, `error` only on failure.
std::optional<Patch> read_preset(const std::filesystem::path& file, int* ideal, std::string* error);

// Replaces `file` atomically; a failed save leaves the previous file as it was.
bool save_preset(const std::filesystem::path& file, const Patch& patch, int ideal);

// Creates `file`, which must not exist yet. The name either holds the whole file or does not
// exist: the bytes go to a temporary sibling that is published by an exclusive hard link.
bool save_new_preset(const std::filesystem::path& file, const Patch& patch, int ideal);

// Saves a copy into the user folder under the first free name of "Name", "Name (2)", "Name (3)", ...
bool duplicate_user_preset(const Patch& patch, int ideal, std::filesystem::path* out, std::string* error);

} // namespace velmorant::ui
