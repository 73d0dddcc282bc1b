// A baked key as a file for other programs: the 32-bit float stereo WAV, its unique name in the
// "baked-exports" folder, that folder's size cap, and the file's URI for a drop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "dsp/bake_audio.h"

namespace velmorant::ui {

// Writes the key in `slot` as a WAV; false (touching nothing) when the slot, rate, length or
// count is unusable, and false when opening, writing or closing fails.
bool write_bake_wav(std::filesystem::path const& path, dsp::BakeAudio const& audio, int slot);
// The same onto an open descriptor, which it closes in every case.
bool write_bake_wav(int descriptor, dsp::BakeAudio const& audio, int slot);

// "file://" and the path with every byte but letters, digits and "-._~/" percent-escaped, then CR LF.
std::string file_uri(std::filesystem::path const& path);

// "VELMORANT-C4-" for key 60: the part of a baked key's file name before the unique suffix.
std::string bake_file_prefix(int key);

// The folder of exported keys under the configuration root; empty without one.
std::filesystem::path bake_exports_dir();

// Before a new file: removes the folder's oldest own files (regular "VELMORANT-*.wav" files of the
// running user) while they
// sum to more than `cap` bytes, never one changed less than `keep_seconds` ago (a host may still
// read it).
void prune_bake_exports(std::filesystem::path const& folder, std::uintmax_t cap = std::uintmax_t(1) << 30,
                        std::int64_t keep_seconds = 24 * 3600);

// Writes the key to a new uniquely named file in `folder` (created when missing); the file's path,
// or empty when the folder, the name or the writing failed (a failed file is removed).
std::filesystem::path export_baked_key(std::filesystem::path const& folder, int key,
                                       dsp::BakeAudio const& audio, int slot);

} // namespace velmorant::ui
