/*
 * Copies files built into the module to the user's configuration root, leaving alone whatever the
 * user has changed. The library install looks for this build's marker, then for the first
 * library's marker, which tells an upgrade from a fresh install. It then walks the asset table: a
 * present file is compared by size and hash with earlier versions, a missing one is published
 * through a temporary file and a hard link. Markers come last, so a run that stops early is
 * repeated by the next call.
 */
#include "user/first_run.h"

#include "user/files.h"
#include "user/user_paths.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velmorant::ui {
namespace {

// Goes into the name of each temporary file, so two threads of one process that read the same
// clock value still get different names.
std::atomic<std::uint32_t> g_install_counter{0};

bool is_regular(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Content paths are ours, but they still must not leave the folder they are installed into.
bool safe_relative(const char* text) {
    // "Bass/Sub" passes, while "/Bass", "../Bass" and "Bass/../Sub" do not. Only the text is
    // examined, so the file need not exist.
    if (!text || !*text) return false;
    const std::filesystem::path path(text);
    if (path.has_root_directory() || path.has_root_name()) return false;
    for (const auto& part : path)
        if (part == "." || part == "..") return false;
    return true;
}

// The files of the factory library as the earlier builds shipped them (generated; see the file).
constexpr ShippedFile kShippedFiles[] = {
#include "user/first_run_shipped.inc"
};

// The return value says whether the answer is known, `exists` what it is. A missing path gives
// true with `exists` false; a denied folder gives false, so the installer stops instead of taking
// the file for missing. Links are not followed, so a dangling one counts as present.
bool exists_or_unknown(const std::filesystem::path& path, bool& exists) {
    std::error_code ec;
    exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    return !ec || ec == std::errc::no_such_file_or_directory;
}

std::vector<std::uint8_t> bytes_of(const FactoryAsset& content) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < content.count; ++i)
        bytes.insert(bytes.end(), content.chunks[i].data, content.chunks[i].data + content.chunks[i].size);
    return bytes;
}

// Brings one present factory file up to `content` when it still holds the bytes of an earlier
// shipped version of `path`; a file the user changed, or one already current, is left as it is.
// False only when a replacement was due and could not be written.
bool refresh_shipped(const std::filesystem::path& target, const FactoryAsset& content,
                     const ShippedFile* earlier, std::size_t earlier_count) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(target, ec);
    if (ec) return true;
    bool shipped_size = false;
    // Sizes are compared before anything is read: a file whose size matches no earlier version of
    // this path cannot be an unchanged one, so it is kept as it is.
    for (std::size_t i = 0; i < earlier_count; ++i)
        shipped_size =
            shipped_size || (std::strcmp(earlier[i].path, content.path) == 0 && earlier[i].size == size);
    if (!shipped_size) return true;
    std::vector<std::uint8_t> bytes;
    if (!read_file(target, &bytes, static_cast<std::size_t>(size))) return true;
    const std::uint64_t hash = factory_file_hash(bytes.data(), bytes.size());
    for (std::size_t i = 0; i < earlier_count; ++i) {
        const ShippedFile& f = earlier[i];
        if (std::strcmp(f.path, content.path) != 0 || f.size != bytes.size() || f.hash != hash) continue;
        const std::vector<std::uint8_t> current = bytes_of(content);
        // Equal bytes mean the asset did not change between builds, so nothing is written.
        return current == bytes || write_file_atomic(target, current.data(), current.size());
    }
    return true;
}

bool shipped_before(const char* path, const ShippedFile* earlier, std::size_t earlier_count) {
    for (std::size_t i = 0; i < earlier_count; ++i)
        if (std::strcmp(earlier[i].path, path) == 0) return true;
    return false;
}

} // namespace

// Zero bytes give the starting value, and the product wraps modulo 2^64. Results are compared with
// the hashes stored in the shipped table, so changing the formula would make unchanged files look
// edited.
std::uint64_t factory_file_hash(const void* data, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

const ShippedFile* shipped_factory_files(std::size_t& count) {
    count = std::size(kShippedFiles);
    return kShippedFiles;
}

bool publish_file_once(const std::filesystem::path& target, const FactoryAsset& content) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status)) return is_regular(target);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    if (!create_folders(target.parent_path())) return false;

    const std::uint32_t n = g_install_counter.fetch_add(1);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::string temp =
        target.string() + ".install-" + std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "-" +
        std::to_string(n);
    // The x flag makes the open fail if the name is taken instead of truncating that file; e
    // closes the descriptor on exec.
    std::FILE* file = std::fopen(temp.c_str(), "wbxe");
    if (!file) return false;
    bool written = true;
    for (std::size_t i = 0; i < content.count && written; ++i)
        written =
            std::fwrite(content.chunks[i].data, 1, content.chunks[i].size, file) == content.chunks[i].size;
    // fclose writes out what is still buffered, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    bool result = false;
    // link fails when the target exists, where rename would replace it. If another instance
    // published first, its regular file is accepted and this copy goes away with the temporary
    // name.
    if (written && closed) result = ::link(temp.c_str(), target.c_str()) == 0 || is_regular(target);
    ::unlink(temp.c_str());
    return result;
}

bool install_factory_library(const std::filesystem::path& root) {
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    std::size_t earlier_count = 0;
    const ShippedFile* earlier = shipped_factory_files(earlier_count);
    return install_factory_library(root, assets, count, earlier, earlier_count);
}

bool install_factory_library(const std::filesystem::path& root, const FactoryAsset* assets, std::size_t count,
                             const ShippedFile* earlier, std::size_t earlier_count) {
    if (root.empty()) return false;
    const std::filesystem::path marker = root / kFactoryLibraryMarker;
    const std::filesystem::path first_marker = UserPaths::under_config(root, UserLocation::factory_marker);
    bool installed = false;
    bool upgrading = false;
    if (!exists_or_unknown(marker, installed)) return false;
    if (installed) return true;
    if (!exists_or_unknown(first_marker, upgrading)) return false;

    if (!assets || count == 0) return false;
    const std::filesystem::path base =
        UserPaths::under_config(root, UserLocation::presets) / kFactoryPresetFolder;
    for (std::size_t i = 0; i < count; ++i) {
        if (!safe_relative(assets[i].path)) return false;
        const std::filesystem::path target = base / assets[i].path;
        bool present = false;
        if (!exists_or_unknown(target, present)) return false;
        if (present) {
            if (!is_regular(target)) return false;
            if (!refresh_shipped(target, assets[i], earlier, earlier_count)) return false;
            continue;
        }
        // After an earlier install a shipped file that is gone was deleted by the user.
        if (upgrading && shipped_before(assets[i].path, earlier, earlier_count)) continue;
        if (!publish_file_once(target, assets[i])) return false;
    }
    // The first marker waits until the loop has handled every file. Written earlier, it would make
    // a retry after a broken run count as an upgrade, and shipped files not yet published would be
    // taken for deleted.
    if (!upgrading) {
        const std::string text = kFactoryMarkerText;
        if (!write_file_atomic(first_marker, text.data(), text.size())) return false;
    }
    const std::string text = kFactoryLibraryMarkerText;
    return write_file_atomic(marker, text.data(), text.size());
}

} // namespace velmorant::ui
