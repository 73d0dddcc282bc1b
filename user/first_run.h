// First-run installs: content built into the module is written into the user's configuration root
// once, and never over a file that is already there (a user's edit wins, and so does a concurrent
// instance's copy).
#pragma once

#include "assets/assets.h"

#include <filesystem>

namespace velmorant::ui {

// The marker written once the whole factory library is in place.
inline constexpr const char* kFactoryMarkerText = "factory-library-v1\n";

// Creates `target` with the bytes of `content` unless something is already there: the bytes go to a
// uniquely named temporary sibling that is hard-linked to the target, so the target appears whole or
// not at all. True when the target is (now) a regular file.
bool publish_file_once(const std::filesystem::path& target, const FactoryAsset& content);

// Publishes every factory file into "presets/Factory Presets" and then writes the marker; true at
// once when the marker exists. A failed run leaves no marker, so the next start completes it.
bool install_factory_library(const std::filesystem::path& root);
// The same with another table of files; the one above passes the module's own.
bool install_factory_library(const std::filesystem::path& root, const FactoryAsset* assets,
                             std::size_t count);

} // namespace velmorant::ui
