/*
 * Moves presets between disk and memory: bytes are read under a size limit and decoded into a
 * patch, and patches are encoded and written back. There are two ways to write, one that replaces
 * a file and one that refuses an existing name. Duplicating builds on the second: it asks
 * preset_name_error about a candidate name, tries to create the file, and moves on to the next
 * number while the name is taken. The name check alone cannot settle who gets a name, so the final
 * hard link decides.
 */
#include "browser/preset_files.h"

#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "io/fxp.h"
#include "io/stable_name.h"
#include "user/files.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velmorant::ui {
namespace {

// Must match the sentence preset_name_error returns for a taken name character for character.
// duplicate_user_preset compares the texts, and a difference would make it give up instead of
// trying the next number.
constexpr const char* kTakenMessage = "A preset with that filename already exists in this folder.";

// One write() may accept only part of the bytes, so the loop resumes at `done` until all are out.
// A result of 0 counts as failure, which keeps the loop from spinning without progress.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A bare file name has no parent path and is refused.
bool create_parent(const std::filesystem::path& file) {
    if (!file.has_parent_path()) return false;
    return ui::create_folders(file.parent_path());
}

// "Kick (7)" gives base "Kick" and 8; anything else gives the name itself and 2.
void split_duplicate_number(const std::string& name, std::string* base, std::uint64_t* start) {
    *base = name;
    *start = 2;
    // The last " (" counts, so "Kick (2) (7)" splits into "Kick (2)" and 8.
    const std::size_t open = name.rfind(" (");
    if (open == std::string::npos || name.back() != ')') return;
    // The 3 stands for the space and both brackets: in "Kick (7)" the size is 8 and `open` is 4,
    // which leaves one digit.
    const std::string digits = name.substr(open + 2, name.size() - open - 3);
    // Nine digits give at most 999999999, so neither the sum below nor the increment can overflow.
    if (digits.empty() || digits.size() > 9) return;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Numbering starts at 2, so "(0)" and "(1)" belong to the name: "Kick (1)" is followed by
    // "Kick (1) (2)".
    if (value < 2) return;
    *base = name.substr(0, open);
    *start = value + 1;
}

} // namespace

std::optional<Patch> read_preset(const std::filesystem::path& file, int* ideal, std::string* error) {
    try {
        std::vector<std::uint8_t> bytes;
        if (!read_file(file, &bytes, fxp::kMaxPresetFileBytes)) {
            if (error) *error = "The file cannot be read, or is too large.";
            return std::nullopt;
        }
        fxp::DecodedPreset decoded =
            fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), error);
        if (!decoded.valid) return std::nullopt;
        // A preset renamed on disk loads under its new name.
        decoded.patch.name = fxp::detail::stable_name(decode_file_stem(path_to_utf8(file.stem())));
        // Written only after decoding and naming have succeeded, so a failure leaves the caller's
        // value untouched.
        if (ideal) *ideal = decoded.program;
        return decoded.patch;
    } catch (const std::bad_alloc&) {
        if (error) *error = "The file cannot be read, or is too large.";
        return std::nullopt;
    }
}

bool save_preset(const std::filesystem::path& file, const Patch& patch, int ideal) {
    if (!create_parent(file)) return false;
    const std::vector<std::uint8_t> bytes = fxp::encode(patch, ideal);
    // An empty encoding means failure; stopping here keeps it from replacing a good file.
    if (bytes.empty()) return false;
    return write_file_atomic(file, bytes.data(), bytes.size());
}

bool save_new_preset(const std::filesystem::path& file, const Patch& patch, int ideal) {
    if (!create_parent(file)) return false;
    std::error_code exists_ec;
    // Only an early exit that spares the encoding and the temporary file; link() below makes the
    // binding check. An error while looking counts as a refusal.
    if (std::filesystem::exists(file, exists_ec) || exists_ec) return false;
    const std::vector<std::uint8_t> bytes = fxp::encode(patch, ideal);
    if (bytes.empty()) return false;

    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
    std::string temp_name = ".";
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    // The leading dot makes the library scan pass over it.
    temp_name += path_to_utf8(file.filename());
    temp_name += ".tmp-XXXXXX";
    std::string temp = (file.parent_path() / temp_name).string();
    // mkostemp writes the chosen characters over the X's in `temp`, so from here on the string
    // holds the real path for link and unlink.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_all(fd, bytes);
    // Closed even after a failed write, so the descriptor does not leak. A failed close also
    // blocks publishing, as it can report a late write error.
    const bool closed = ::close(fd) == 0;
    // link() refuses an existing name, so a concurrent writer's file is never replaced and the name
    // never holds a partial file.
    const bool published = written && closed && ::link(temp.c_str(), file.c_str()) == 0;
    ::unlink(temp.c_str());
    return published;
}

bool duplicate_user_preset(const Patch& patch, int ideal, std::filesystem::path* out, std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    const std::filesystem::path folder = user_presets_dir();
    if (folder.empty()) return fail("The preset folder is unavailable.");
    const std::string name = patch.name && patch.name[0] ? patch.name : "Untitled";

    std::string base;
    std::uint64_t number = 0;
    split_duplicate_number(name, &base, &number);
    // The unchanged name is tried first: "Kick (7)" stays if it is free, otherwise "Kick (8)"
    // comes next.
    std::string candidate = name;
    for (;;) {
        const std::string problem = preset_name_error(folder, candidate, {});
        if (problem.empty()) {
            const std::filesystem::path target = preset_named_path(folder, candidate);
            Patch copy = patch;
            copy.name = fxp::detail::stable_name(candidate);
            if (save_new_preset(target, copy, ideal)) {
                if (out) *out = target;
                return true;
            }
            // The save can fail because another writer took the name after the check. Asking again
            // tells that case, which goes on to the next number, from a real failure, which ends
            // the search.
            if (preset_name_error(folder, candidate, {}) != kTakenMessage)
                return fail("The duplicate could not be saved.");
        } else if (problem != kTakenMessage) {
            // Other problems, such as an unreadable folder or a name that is too long, would not
            // be cured by a higher number.
            return fail(problem);
        }
        if (number == 0) return fail("No available duplicate name.");
        candidate = base + " (" + std::to_string(number) + ")";
        ++number; // wraps to 0 after the last number, which ends the search above
    }
}

} // namespace velmorant::ui
