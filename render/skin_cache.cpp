/*
 * Stores a skin's sprites in one file and reads them back. The file is a 20-byte header (magic,
 * version, key, record count), then one record per sprite with name, sides and pixels, then a
 * checksum of everything before it. Saving builds the whole file in memory and writes it in one
 * call; loading checks length, checksum, header and each record in turn, and hands over the images
 * only when every byte is accounted for. Writer and reader mirror each other field by field, so a
 * layout change has to be made in both.
 */
#include "render/skin_cache.h"

#include "user/files.h"
#include "widgets/hash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace velmorant::ui {
namespace {

constexpr std::uint64_t kPrime = 0x100000001b3ull;
constexpr std::uint32_t kMagic = 0x4B534D56u; // "VMSK" in file order
// The reader refuses any other number, so a changed record layout needs a new one to keep older
// files from being misread.
constexpr std::uint32_t kVersion = 1;
// 4 for the magic, 4 for the version, 8 for the key and 4 for the count; the loader reads them at
// offsets 0, 4, 8 and 16.
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kChecksumBytes = 8;

// Writes the low byte first on any machine: the 16-bit value 0x1234 is stored as 34 12.
template <class T> void put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <class T> T get(const std::uint8_t* at) {
    T value = 0;
    // The inner cast widens the byte before the shift; a plain byte would become an int, too
    // narrow for the upper half of a 64-bit value. Reading byte by byte also needs no alignment.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(at[i]) << (8 * i));
    return value;
}

// Hands out the bytes between two offsets; asking for more than remain fails.
struct Reader {
    const std::uint8_t* at;
    std::size_t left;

    // The length is compared with what is left before the pointer moves, and a refused request
    // consumes nothing.
    const std::uint8_t* take(std::size_t n) {
        if (n > left) return nullptr;
        const std::uint8_t* start = at;
        at += n;
        left -= n;
        return start;
    }
    template <class T> bool read(T* value) {
        const std::uint8_t* bytes = take(sizeof(T));
        if (!bytes) return false;
        *value = get<T>(bytes);
        return true;
    }
};

// The pixel count has to equal width times height because the file stores only the two sides. A
// mismatch would make the loader look for the next record at the wrong place.
bool storable(const std::string& name, const Image& image) {
    return !name.empty() && name.size() <= kSkinCacheMaxName && image.width >= 1 && image.height >= 1 &&
           image.width <= kSkinCacheMaxSide && image.height <= kSkinCacheMaxSide &&
           image.pixels.size() ==
               static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

} // namespace

std::uint64_t block_hash(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint64_t h = kHashSeed;
    std::size_t offset = 0;
    // A 20-byte input is folded as two words and then four single bytes. Words are read low byte
    // first, so the result does not depend on the machine's byte order.
    for (; offset + 8 <= size; offset += 8) h = (h ^ get<std::uint64_t>(bytes + offset)) * kPrime;
    for (; offset < size; ++offset) h = (h ^ bytes[offset]) * kPrime;
    return h;
}

std::filesystem::path skin_cache_file(const std::filesystem::path& folder, std::uint64_t key) {
    char name[32];
    // The name takes 26 characters and a terminator, which fits the 32 bytes.
    std::snprintf(name, sizeof name, "skin-%016llx.vmsk", static_cast<unsigned long long>(key));
    return folder / name;
}

bool save_skin_cache(const std::filesystem::path& file, std::uint64_t key, const Skin& skin) {
    if (skin.sprites.size() > kSkinCacheMaxRecords) return false;
    std::size_t total = 32;
    for (const auto& [name, image] : skin.sprites) {
        if (!storable(name, image)) return false;
        total += name.size() + image.pixels.size() * 4 + 16;
    }
    // The exact size is 28 bytes plus 10 + name + pixels per record; the reserve above is looser.
    std::size_t exact = kHeaderBytes + kChecksumBytes;
    // The 10 bytes are 2 for the name length and 4 for each side. A skin with one 2 by 3 sprite
    // named "logo" takes 28 + 10 + 4 + 24 = 66 bytes.
    for (const auto& [name, image] : skin.sprites) exact += 10 + name.size() + image.pixels.size() * 4;
    if (exact > kSkinCacheMaxBytes) return false;

    std::vector<std::uint8_t> out;
    out.reserve(total);
    put(out, kMagic);
    put(out, kVersion);
    put(out, key);
    put(out, static_cast<std::uint32_t>(skin.sprites.size()));
    for (const auto& [name, image] : skin.sprites) {
        put(out, static_cast<std::uint16_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        put(out, static_cast<std::uint32_t>(image.width));
        put(out, static_cast<std::uint32_t>(image.height));
        const std::size_t at = out.size();
        out.resize(at + image.pixels.size() * 4);
        // The pointer is taken after the resize, which may move the buffer.
        std::uint8_t* dst = out.data() + at;
        for (const std::uint32_t word : image.pixels) {
            dst[0] = static_cast<std::uint8_t>(word);
            dst[1] = static_cast<std::uint8_t>(word >> 8);
            dst[2] = static_cast<std::uint8_t>(word >> 16);
            dst[3] = static_cast<std::uint8_t>(word >> 24);
            dst += 4;
        }
    }
    // The hash is computed before put appends it, so it covers every earlier byte but not itself.
    put(out, block_hash(out.data(), out.size()));
    return write_file_atomic(file, out.data(), out.size());
}

bool load_skin_cache(const std::filesystem::path& file, std::uint64_t key,
                     std::map<std::string, Image, std::less<>>* sprites) {
    sprites->clear();
    std::vector<std::uint8_t> bytes;
    if (!read_file(file, &bytes, kSkinCacheMaxBytes)) return false;
    // Keeps the subtraction below from wrapping and the fixed header offsets within the data. 28
    // bytes is the smallest valid file, one with no sprites.
    if (bytes.size() < kHeaderBytes + kChecksumBytes) return false;
    const std::size_t body = bytes.size() - kChecksumBytes;
    if (get<std::uint64_t>(bytes.data() + body) != block_hash(bytes.data(), body)) return false;
    if (get<std::uint32_t>(bytes.data()) != kMagic || get<std::uint32_t>(bytes.data() + 4) != kVersion ||
        get<std::uint64_t>(bytes.data() + 8) != key)
        return false;
    const std::uint32_t count = get<std::uint32_t>(bytes.data() + 16);
    if (count > kSkinCacheMaxRecords) return false;

    // Records collect in a local map, so a failure part way leaves the caller's map empty.
    std::map<std::string, Image, std::less<>> found;
    // The reader ends where the checksum starts, so no record can run into it.
    Reader reader{bytes.data() + kHeaderBytes, body - kHeaderBytes};
    for (std::uint32_t record = 0; record < count; ++record) {
        std::uint16_t length = 0;
        if (!reader.read(&length) || length < 1 || length > kSkinCacheMaxName) return false;
        const std::uint8_t* name = reader.take(length);
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!name || !reader.read(&width) || !reader.read(&height)) return false;
        if (width < 1 || width > kSkinCacheMaxSide || height < 1 || height > kSkinCacheMaxSide) return false;
        // With both sides at most 4096, the pixel bytes reach at most 67108864, so the product
        // cannot overflow.
        const std::size_t words = static_cast<std::size_t>(width) * height;
        const std::uint8_t* pixels = reader.take(words * 4);
        if (!pixels) return false;
        std::string text(reinterpret_cast<const char*>(name), length);
        // The record's bytes have already been taken, so skipping it leaves the reader at the next
        // one.
        if (found.count(text) != 0) continue;
        Image image;
        image.width = static_cast<std::int32_t>(width);
        image.height = static_cast<std::int32_t>(height);
        image.pixels.resize(words);
        for (std::size_t i = 0; i < words; ++i) image.pixels[i] = get<std::uint32_t>(pixels + 4 * i);
        found.emplace(std::move(text), std::move(image));
    }
    // Leftover bytes mean the count and the records disagree, and the whole file is refused.
    if (reader.left != 0) return false;
    *sprites = std::move(found);
    return true;
}

void prune_skin_cache(const std::filesystem::path& folder, std::size_t max_files, std::size_t max_bytes) {
    struct Candidate {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::filesystem::path path = it->path();
        const std::string name = path.filename().string();
        // Only names of the cache's own pattern become candidates; other files in the folder are
        // left alone.
        if (name.size() < 5 || name.compare(0, 5, "skin-") != 0 || path.extension() != ".vmsk") continue;
        std::error_code entry_ec;
        if (!std::filesystem::is_regular_file(path, entry_ec)) continue;
        const auto time = std::filesystem::last_write_time(path, entry_ec);
        // A file that vanished since it was listed, perhaps pruned by another instance, is passed
        // over.
        if (entry_ec) continue;
        const std::uintmax_t size = std::filesystem::file_size(path, entry_ec);
        if (entry_ec) continue;
        candidates.push_back({path, time, size});
    }
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    std::uintmax_t total = candidates.front().size;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        total += candidates[i].size;
        // The total keeps the size of removed files, so once the byte limit is passed every older
        // file goes too. With a limit of 128 and sizes 60, 80 and 10 from newest to oldest, the
        // second brings 140 and is removed, and so is the third at 150.
        if (i < max_files && total <= max_bytes) continue;
        std::error_code remove_ec;
        std::filesystem::remove(candidates[i].path, remove_ec);
    }
}

} // namespace velmorant::ui
