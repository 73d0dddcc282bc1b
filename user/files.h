// Reading a whole file under a byte limit, replacing a file so that no reader ever sees it half
// written, and walking the visible entries of a folder. Used for every per-user file; safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velmorant::ui {

// True when `out` holds exactly the file's bytes as measured when the call began (never more than
// `max`; a file of exactly `max` bytes is read). On false `out` is untouched, except after a short
// read, where it has the measured size and meaningless contents.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>* out, std::size_t max);

// Creates `folder` and the missing folders above it; true when it is a folder afterwards. The
// configuration root, when this creates it, is readable by the user only (0700), as the session
// files inside it are.
bool create_folders(const std::filesystem::path& folder);

// Writes a temporary sibling and renames it over `path`, creating missing parent folders. True when
// the target holds exactly these bytes; on false the target is unchanged and the temporary is gone.
bool write_file_atomic(const std::filesystem::path& path, const void* data, std::size_t size);

// Calls `visit(path, name, status)` for each entry of `folder` whose name does not begin with '.',
// with the status of what a link points to. An entry whose status cannot be read is passed over; a
// folder that cannot be read, or an error while reading it, ends the walk quietly.
template <class Visit> void for_each_visible_entry(const std::filesystem::path& folder, Visit&& visit) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code status_ec;
        const std::filesystem::file_status status = std::filesystem::status(path, status_ec);
        if (status_ec) continue;
        visit(path, name, status);
    }
}

} // namespace velmorant::ui
