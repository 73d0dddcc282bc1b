// The on-disk cache of baked skins: one file per look in the cache root, holding a skin's sprite
// map (its static backgrounds included) under the look's 64-bit key, so an editor that opens again
// with the same theme, scale and size loads pixels instead of baking them. The files are outside
// input: the reader checks every bound before it trusts a byte. Skin loader's worker thread; several
// instances may share the folder (files appear only complete, pruning tolerates races).
#pragma once

#include "render/image.h"
#include "render/skin.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace velmorant::ui {

// The reader's bounds, which the writer also enforces so that it never stores a file that cannot load.
inline constexpr std::size_t kSkinCacheMaxBytes = 134217728; // 128 MiB
inline constexpr std::size_t kSkinCacheMaxFiles = 8;
inline constexpr std::uint32_t kSkinCacheMaxRecords = 4096;
inline constexpr std::size_t kSkinCacheMaxName = 128;
inline constexpr std::int32_t kSkinCacheMaxSide = 4096;

// Checksum and key hash: from kHashSeed, whole little-endian 8-byte words folded with the FNV-64
// prime, then the remaining bytes one at a time.
std::uint64_t block_hash(const void* data, std::size_t size);

// "skin-" + the key as 16 lower-case hex digits + ".vmsk", in `folder`.
std::filesystem::path skin_cache_file(const std::filesystem::path& folder, std::uint64_t key);

// Writes the skin's sprites under `key`, replacing the file atomically. False, with nothing written,
// when a sprite lies outside the reader's bounds (an empty image, a name of 0 or more than 128 bytes,
// a side above 4096, more than 4096 sprites) or the file would pass 128 MiB, or the write failed.
bool save_skin_cache(const std::filesystem::path& file, std::uint64_t key, const Skin& skin);

// True when the file is a valid cache file for exactly `key`; `sprites` then holds its images. On
// false `sprites` is empty. A record whose name came earlier keeps the earlier image.
bool load_skin_cache(const std::filesystem::path& file, std::uint64_t key,
                     std::map<std::string, Image, std::less<>>* sprites);

// Keeps the newest cache files of `folder` while they number at most `max_files` and total at most
// `max_bytes`; the newest always stays. Ignores every file-system error.
void prune_skin_cache(const std::filesystem::path& folder, std::size_t max_files, std::size_t max_bytes);

} // namespace velmorant::ui
