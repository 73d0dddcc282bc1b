/*
 * Maps short keys to files in one folder and keeps the folder within its limits. A key comes from
 * a community preview's numbers or from a local file's path, size and time, and every load and
 * store turns it into a file path first, so an unusable key or an empty folder setting ends the
 * call there. Audio is stored as raw bytes, shapes behind a four-byte tag that is checked on
 * reading. Storing audio is what triggers pruning, which judges age by modification time and works
 * from the folder's contents alone, with no index kept in memory.
 */
#include "samples/preview_cache.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "user/files.h"
#include "user/user_paths.h"

namespace velmorant::ui {

namespace fs = std::filesystem;

namespace {

// Marks the layout of a shape file: these 4 bytes, then the 160 shape bytes, 164 in all. A changed
// layout needs a new tag, or old files of the same size would be read as new ones.
constexpr char kShapeMagic[4] = {'V', 'P', 'S', '1'};
constexpr std::size_t kShapeBytes = 160;
constexpr std::size_t kShapeFileBytes = sizeof kShapeMagic + kShapeBytes;
constexpr std::size_t kShapeReadLimit = 1024;
constexpr std::size_t kLongestKey = 64;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Keys become file names, so separators, dots and capitals are refused: a name cannot lead out of
// the folder, and two keys cannot differ by case alone.
bool valid_key(std::string const& key) {
    if (key.empty() || key.size() > kLongestKey) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'; });
}

// What one scan saw of a file. Pruning subtracts this recorded size, the same one it added to the
// total, so the total cannot fall below zero if the file changes meanwhile.
struct Entry {
    fs::path path;
    fs::file_time_type time;
    std::uintmax_t size = 0;
};

} // namespace

std::string PreviewCache::community_key(long long id, int n) {
    // Built by appending: GCC 12 at -O3 warns falsely about chains of string additions.
    std::string key = "c";
    // The dash keeps the numbers apart: 12 and 3 give "c12-3", while 1 and 23 give "c1-23".
    key.append(std::to_string(id)).append("-").append(std::to_string(n));
    return key;
}

std::string PreviewCache::file_key(fs::path const& file) {
    try {
        std::error_code ec;
        std::uintmax_t const size = fs::file_size(file, ec);
        if (ec) return {};
        fs::file_time_type const time = fs::last_write_time(file, ec);
        if (ec) return {};
        long long const ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        // The bars separate the fields, so that size 12 with time 3 and size 1 with time 23 hash
        // differently.
        std::string identity = file.lexically_normal().generic_string();
        identity.append("|").append(std::to_string(size)).append("|").append(std::to_string(ns));
        // FNV-1a order: xor the byte in, then multiply. Changing the seed, the order or the
        // identity text renames every local key, so existing entries would no longer be found.
        std::uint64_t hash = kHashSeed;
        for (char const c : identity) {
            hash ^= static_cast<std::uint8_t>(c);
            hash *= kFnvPrime;
        }
        // One letter, 16 digits and the terminator take 18 of the 20 bytes. The digits must be
        // lowercase to pass the key check.
        char key[20];
        std::snprintf(key, sizeof key, "f%016" PRIx64, hash);
        return key;
    } catch (std::exception const&) {
        return {};
    }
}

fs::path PreviewCache::default_dir() {
    return UserPaths::under_config(user_paths().config_root(), UserLocation::previews);
}

fs::path PreviewCache::path(std::string const& key, char const* extension) const {
    if (dir.empty() || !valid_key(key)) return {};
    std::string name = key;
    name.append(extension);
    return dir / name;
}

bool PreviewCache::load_audio(std::string const& key, std::vector<std::uint8_t>* out) const {
    fs::path const file = path(key, ".audio");
    if (file.empty()) return false;
    return read_file(file, out, kMaxAudioBytes) && !out->empty();
}

void PreviewCache::store_audio(std::string const& key, void const* data, std::size_t size) const {
    fs::path const file = path(key, ".audio");
    // An empty file would count as a miss on loading, so none is written.
    if (file.empty() || size == 0 || size > kMaxAudioBytes) return;
    std::error_code ec;
    fs::create_directories(dir, ec); // a failure shows in the write
    if (write_file_atomic(file, data, size)) prune(kMaxFiles, kMaxBytes);
}

bool PreviewCache::load_shape(std::string const& key, std::vector<std::uint8_t>* out) const {
    fs::path const file = path(key, ".shape");
    if (file.empty()) return false;
    std::vector<std::uint8_t> bytes;
    // The size is compared before the tag, so the tag comparison has its four bytes to read.
    if (!read_file(file, &bytes, kShapeReadLimit) || bytes.size() != kShapeFileBytes ||
        std::memcmp(bytes.data(), kShapeMagic, sizeof kShapeMagic) != 0)
        return false;
    out->assign(bytes.begin() + sizeof kShapeMagic, bytes.end());
    return true;
}

void PreviewCache::store_shape(std::string const& key, std::vector<std::uint8_t> const& shape) const {
    fs::path const file = path(key, ".shape");
    if (file.empty() || shape.size() != kShapeBytes) return;
    std::uint8_t bytes[kShapeFileBytes];
    std::memcpy(bytes, kShapeMagic, sizeof kShapeMagic);
    std::memcpy(bytes + sizeof kShapeMagic, shape.data(), kShapeBytes);
    std::error_code ec;
    fs::create_directories(dir, ec);
    write_file_atomic(file, bytes, sizeof bytes);
}

void PreviewCache::prune(std::size_t max_files, std::size_t max_bytes) const {
    if (dir.empty()) return;
    try {
        std::vector<Entry> entries;
        std::uintmax_t total = 0;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        // Other instances may delete or replace files meanwhile: what cannot be read is passed over.
        for (fs::directory_iterator const end; !ec && it != end; it.increment(ec)) {
            fs::path const& file = it->path();
            fs::path const extension = file.extension();
            if (extension != ".audio" && extension != ".shape") continue;
            std::error_code entry_ec;
            if (!fs::is_regular_file(fs::status(file, entry_ec)) || entry_ec) continue;
            std::uintmax_t const size = fs::file_size(file, entry_ec);
            if (entry_ec) continue;
            fs::file_time_type const time = fs::last_write_time(file, entry_ec);
            if (entry_ec) continue;
            entries.push_back({file, time, size});
            total += size;
        }
        std::size_t count = entries.size();
        // Checked before sorting, so a folder within both limits costs only the scan.
        if (count <= max_files && total <= max_bytes) return;
        std::sort(entries.begin(), entries.end(),
                  [](Entry const& a, Entry const& b) { return a.time < b.time; });
        for (Entry const& entry : entries) {
            std::error_code remove_ec;
            // A file that cannot be removed still counts, and the loop moves on to the next
            // oldest. With limits of 2 files and 100 bytes, files of 60, 50 and 30 bytes from
            // oldest to newest lose only the first, leaving 2 files and 80 bytes.
            if (fs::remove(entry.path, remove_ec) && !remove_ec) {
                --count;
                total -= entry.size;
            }
            if (count <= max_files && total <= max_bytes) break;
        }
    } catch (std::exception const&) {
        // A listing that cannot be held in memory leaves the folder as it is.
    }
}

} // namespace velmorant::ui
