// First-run installs: content built into the module is written into the user's configuration root
// once, and never over a file that is already there (a user's edit wins, and so does a concurrent
// instance's copy). A library installed by an earlier build is brought up to this build's factory
// content once: the files still as that build shipped them are replaced, nothing else is touched.
#pragma once

#include "assets/assets.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velmorant::ui {

// The marker of the first library ("factory-library-v1.done", `UserLocation::factory_marker`). It
// is still written, so that an earlier build run on the same account later finds its library in
// place and adds back nothing the user deleted.
inline constexpr const char* kFactoryMarkerText = "factory-library-v1\n";
// The marker written once this build's library is in place.
inline constexpr const char* kFactoryLibraryMarker = "factory-library-v2.done";
inline constexpr const char* kFactoryLibraryMarkerText = "factory-library-v2\n";

// A factory file as an earlier build shipped it: its path in the library, its size and
// `factory_file_hash` of its bytes. Hashes, not bytes, keep the module small.
struct ShippedFile {
    const char* path;
    std::uint64_t size;
    std::uint64_t hash;
};

// 64-bit FNV-1a of the bytes: recognises an unchanged shipped file, not a forged one.
std::uint64_t factory_file_hash(const void* data, std::size_t size);

// Every factory file the earlier builds shipped.
const ShippedFile* shipped_factory_files(std::size_t& count);

// Creates `target` with the bytes of `content` unless something is already there: the bytes go to a
// uniquely named temporary sibling that is hard-linked to the target, so the target appears whole or
// not at all. True when the target is (now) a regular file.
bool publish_file_once(const std::filesystem::path& target, const FactoryAsset& content);

// Publishes every factory file into "presets/Factory Presets", replaces those still as an earlier
// build shipped them, and then writes the markers; true at once when this build's marker exists. A
// failed run leaves no new marker, so the next start completes it. Where the first marker exists
// (an upgrade), a missing file that an earlier build shipped was deleted by the user and stays
// deleted.
bool install_factory_library(const std::filesystem::path& root);
// The same with other tables of files: `assets` to install, `earlier` as shipped before.
bool install_factory_library(const std::filesystem::path& root, const FactoryAsset* assets, std::size_t count,
                             const ShippedFile* earlier = nullptr, std::size_t earlier_count = 0);

} // namespace velmorant::ui
