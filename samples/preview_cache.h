// Preview data kept on disk so the browser need not fetch or decode it again: community preview
// audio exactly as downloaded (".audio") and 160-byte waveform outlines (".shape"), named by short
// keys. Works on the folder alone, fails quietly, and keeps the folder within 2000 files and
// 256 MiB. Editor thread; several plug-in instances may share the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "widgets/hash.h"

namespace velmorant::ui {

struct PreviewCache {
    static constexpr std::size_t kMaxAudioBytes = 4u * 1024 * 1024;
    static constexpr std::size_t kMaxFiles = 2000;
    static constexpr std::size_t kMaxBytes = 256u * 1024 * 1024;

    std::filesystem::path dir; // empty: the cache is off

    // "c" + id + "-" + n.
    static std::string community_key(long long id, int n);
    // "f" + 16 hex digits from the file's normal path, size and modification time; empty when the
    // size or time cannot be read. A replaced or touched file gets a new key.
    static std::string file_key(std::filesystem::path const& file);
    // The "previews" folder of the configuration root, or an empty path.
    static std::filesystem::path default_dir();

    // `dir` / (key + extension); empty for an empty `dir` or a key that is not 1 to 64 characters
    // of "0"-"9", "a"-"z" and "-".
    std::filesystem::path path(std::string const& key, char const* extension) const;

    // True when the key's audio file was read (at most 4 MiB) and is not empty.
    bool load_audio(std::string const& key, std::vector<std::uint8_t>* out) const;
    // Writes 1 to 4 MiB of audio, then prunes the folder.
    void store_audio(std::string const& key, void const* data, std::size_t size) const;
    // True, with `*out` replaced by the 160 shape bytes, for a well-formed shape file; else `*out`
    // is untouched.
    bool load_shape(std::string const& key, std::vector<std::uint8_t>* out) const;
    // Writes a shape of exactly 160 bytes; no pruning.
    void store_shape(std::string const& key, std::vector<std::uint8_t> const& shape) const;
    // Deletes the oldest ".audio" and ".shape" files until both limits hold.
    void prune(std::size_t max_files, std::size_t max_bytes) const;
};

} // namespace velmorant::ui
