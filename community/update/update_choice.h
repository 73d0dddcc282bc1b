// The user's two update choices, the skipped version and the last dismissed announcement: each one
// small file in the configuration folder holding the value's bytes, no line end. Files are replaced
// atomically, so another plug-in instance reading at the same time sees the old or the new value.
#pragma once

#include <cstddef>
#include <string>

namespace velmorant::ui {

inline constexpr std::size_t kUpdateChoiceMaxBytes = 128;

// The stored value, unchanged (true: "skipped-version", false: "dismissed-announcement"); empty when
// there is no configuration folder, no file, or a file over 128 bytes.
std::string read_update_choice(bool skipped_version);

// Replaces the stored value; false, with the file unchanged, when it could not be written.
bool save_update_choice(bool skipped_version, const std::string& value);

} // namespace velmorant::ui
