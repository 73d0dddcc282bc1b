// Reading a whole file under a byte limit, and replacing a file so that no reader ever sees it
// half written. Used for every per-user file; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmorant::ui {

// True when `out` holds exactly the file's bytes as measured when the call began (never more than
// `max`; a file of exactly `max` bytes is read). On false `out` is untouched, except after a short
// read, where it has the measured size and meaningless contents.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>* out, std::size_t max);

// Writes a temporary sibling and renames it over `path`, creating missing parent folders. True when
// the target holds exactly these bytes; on false the target is unchanged and the temporary is gone.
bool write_file_atomic(const std::filesystem::path& path, const void* data, std::size_t size);

} // namespace velmorant::ui
