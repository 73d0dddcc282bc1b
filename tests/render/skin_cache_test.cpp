// The skin cache file: byte-exact round trips, a table of damaged files that must all be refused
// with an empty map, the 128 MiB read bound, the writer's refusal of files that could never load,
// and the folder bound of the pruner.
#include "render/skin_cache.h"

#include "tests/support/temp_home.h"
#include "widgets/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// The eight bytes of this key all differ, so a key written or compared in the wrong byte order
// would not match.
constexpr std::uint64_t kKey = 0x0123456789abcdefull;

// Pixels count up from a value scaled by the seed, in wrapping unsigned arithmetic, so
// neighbouring pixels differ and a shifted or swapped pixel breaks the comparison. Seed 0 gives 0,
// 1, 2 and so on.
Image image_of(int w, int h, std::uint32_t seed) {
    Image image;
    image.width = w;
    image.height = h;
    // Widening before the multiplication keeps the product out of int arithmetic.
    image.pixels.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = seed * 2654435761u + static_cast<std::uint32_t>(i);
    return image;
}

// Three sprites whose names are 1, 7 and 13 bytes long and whose shapes all differ. The damage
// table and the size sum in the round trip test rely on these exact names and sizes, and on "a"
// being the first record in the file.
Skin small_skin() {
    Skin skin;
    skin.sprites["a"] = image_of(3, 2, 1);
    skin.sprites["knob/12"] = image_of(1, 1, 2);
    skin.sprites["static/signal"] = image_of(5, 4, 3);
    return skin;
}

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty vector.
std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends the lowest byte first by shifting, so the result is little-endian whatever the host's
// byte order: the 16-bit value 0x0102 becomes 02 01.
template <class T> void put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A file written by hand, so the reader meets records the writer would refuse.
struct Record {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
};
// Lays out magic, version, key and count (20 bytes), then each record as a 16-bit name length,
// name, width, height and zero pixels, and last the 8-byte checksum. The count is passed apart
// from the records so that the two can disagree. The extra zero bytes go before the checksum,
// which therefore covers them.
std::vector<std::uint8_t> hand_file(const std::vector<Record>& records, std::uint32_t count,
                                    std::size_t extra = 0) {
    std::vector<std::uint8_t> out;
    // Stored low byte first, this reads 'V', 'M', 'S', 'K' in the file.
    put(out, std::uint32_t{0x4B534D56});
    put(out, std::uint32_t{1});
    put(out, kKey);
    put(out, count);
    for (const Record& r : records) {
        put(out, static_cast<std::uint16_t>(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        put(out, r.width);
        put(out, r.height);
        out.resize(out.size() + static_cast<std::size_t>(r.width) * r.height * 4, 0);
    }
    out.resize(out.size() + extra, 0);
    // The hash is computed before put appends anything, so it covers everything except itself.
    put(out, block_hash(out.data(), out.size()));
    return out;
}

// Replaces the last 8 bytes with a fresh checksum, so that an edited file is judged by its content
// and not turned away for a stale hash. It needs at least 8 bytes, since the size subtraction
// would wrap below that.
void reseal(std::vector<std::uint8_t>& bytes) {
    bytes.resize(bytes.size() - 8);
    put(bytes, block_hash(bytes.data(), bytes.size()));
}

TEST(BlockHash, FoldsWholeWordsThenBytes) {
    const char abc[] = "abc";
    Hash bytewise;
    for (int i = 0; i < 3; ++i) bytewise.byte(static_cast<std::uint8_t>(abc[i]));
    // Three bytes do not fill a word, so the result must equal the plain byte-by-byte fold.
    EXPECT_EQ(block_hash(abc, 3), bytewise.value);
    EXPECT_EQ(block_hash(nullptr, 0), kHashSeed);
    const char eight[] = "abcdefgh";
    std::uint64_t byte_fold = kHashSeed;
    // This is what folding the eight bytes one at a time would give; the last check requires
    // block_hash to differ from it.
    for (int i = 0; i < 8; ++i)
        byte_fold = (byte_fold ^ static_cast<std::uint8_t>(eight[i])) * 0x100000001b3ull;
    std::uint64_t word = 0;
    // Going from the last byte to the first leaves 'a' in the lowest byte, which is the
    // little-endian word 0x6867666564636261.
    for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<std::uint8_t>(eight[i]);
    EXPECT_EQ(block_hash(eight, 8), (kHashSeed ^ word) * 0x100000001b3ull);
    EXPECT_NE(block_hash(eight, 8), byte_fold);
}

TEST(SkinCacheFile, NamesTheKeyInSixteenHexDigits) {
    // The digits are lower case and padded with zeros, so every key gives a name of the same
    // length.
    EXPECT_EQ(skin_cache_file("/c", 0).string(), "/c/skin-0000000000000000.vmsk");
    EXPECT_EQ(skin_cache_file("/c", 0x1f).string(), "/c/skin-000000000000001f.vmsk");
    EXPECT_EQ(skin_cache_file("/c", ~0ull).string(), "/c/skin-ffffffffffffffff.vmsk");
}

TEST(SkinCache, RoundTripsByteExactly) {
    test::TempDir folder;
    const fs::path file = skin_cache_file(folder.path(), kKey);
    const Skin skin = small_skin();
    ASSERT_TRUE(save_skin_cache(file, kKey, skin));
    std::map<std::string, Image, std::less<>> loaded;
    ASSERT_TRUE(load_skin_cache(file, kKey, &loaded));
    ASSERT_EQ(loaded.size(), skin.sprites.size());
    for (const auto& [name, image] : skin.sprites) {
        ASSERT_TRUE(loaded.count(name)) << name;
        EXPECT_EQ(loaded.at(name).width, image.width);
        EXPECT_EQ(loaded.at(name).height, image.height);
        EXPECT_EQ(loaded.at(name).pixels, image.pixels) << name;
    }
    // Saving what was loaded gives the same bytes; pixels are little-endian words in the file.
    const std::vector<std::uint8_t> first = bytes_of(file);
    Skin again;
    again.sprites = loaded;
    ASSERT_TRUE(save_skin_cache(file, kKey, again));
    EXPECT_EQ(bytes_of(file), first);
    // The fixed part is 28 bytes. Each record adds 10 bytes of lengths and sizes, its name, and 4
    // bytes per pixel: 3x2 is 24, 1x1 is 4 and 5x4 is 80, for 187 bytes in total.
    EXPECT_EQ(first.size(), 28u + (10 + 1 + 24) + (10 + 7 + 4) + (10 + 13 + 80));
    EXPECT_EQ(first[0], 'V');
    EXPECT_EQ(first[3], 'K');

    // An empty skin makes the smallest valid file.
    ASSERT_TRUE(save_skin_cache(file, kKey, Skin{}));
    // Magic 4, version 4, key 8, count 4 and checksum 8 make 28 bytes.
    EXPECT_EQ(fs::file_size(file), 28u);
    // The map still holds three sprites from the first load, so the next check also shows that a
    // successful load replaces old content.
    EXPECT_TRUE(load_skin_cache(file, kKey, &loaded));
    EXPECT_TRUE(loaded.empty());
    // Another key's file is refused even under this key's name.
    EXPECT_FALSE(load_skin_cache(file, kKey + 1, &loaded));
    EXPECT_FALSE(load_skin_cache(folder.path() / "missing.vmsk", kKey, &loaded));
}

TEST(SkinCache, RefusesDamagedFiles) {
    test::TempDir folder;
    const fs::path file = folder.path() / "skin.vmsk";
    ASSERT_TRUE(save_skin_cache(file, kKey, small_skin()));
    const std::vector<std::uint8_t> good = bytes_of(file);
    struct Case {
        const char* what;
        // Run only inside the loop below. The lambdas that edit the good file copy it first, so no
        // case sees another's damage.
        std::function<std::vector<std::uint8_t>()> make;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"intact", [&] { return good; }, true},
        {"a flipped bit in a pixel",
         [&] {
             auto b = good;
             // The first record's pixels occupy bytes 31 to 54, so byte 40 is pixel data. The
             // checksum is left as it was and no longer matches.
             b[40] ^= 0x10;
             return b;
         },
         false},
        {"a flipped bit in the checksum",
         [&] {
             auto b = good;
             b.back() ^= 1;
             return b;
         },
         false},
        {"a byte added",
         [&] {
             auto b = good;
             // Byte 30 is the last byte of the first record's height, so everything from there on
             // moves by one.
             b.insert(b.begin() + 30, 0);
             return b;
         },
         false},
        {"a byte removed",
         [&] {
             auto b = good;
             b.erase(b.begin() + 30);
             return b;
         },
         false},
        {"truncated to the header",
         [&] { return std::vector<std::uint8_t>(good.begin(), good.begin() + 27); }, false},
        {"empty", [&] { return std::vector<std::uint8_t>{}; }, false},
        {"another version",
         [&] {
             auto b = good;
             b[4] = 2;
             // With the checksum renewed, the version number is the only thing left to refuse.
             reseal(b);
             return b;
         },
         false},
        {"another magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             reseal(b);
             return b;
         },
         false},
        {"count one short, bytes left over",
         [&] {
             auto b = good;
             // The count starts at byte 16, after magic, version and key. Lowering it from 3 to 2
             // leaves the 103 bytes of the third record unread.
             b[16] = 2;
             reseal(b);
             return b;
         },
         false},
        {"count one more than the records",
         [&] {
             auto b = good;
             b[16] = 4;
             reseal(b);
             return b;
         },
         false},
        {"name length 0",
         [] {
             return hand_file({{"", 1, 1}}, 1);
         },
         false},
        {"name length 128",
         [] {
             return hand_file({{std::string(128, 'n'), 1, 1}}, 1);
         },
         true},
        {"name length 129",
         [] {
             return hand_file({{std::string(129, 'n'), 1, 1}}, 1);
         },
         false},
        {"width 0",
         [] {
             return hand_file({{"w", 0, 1}}, 1);
         },
         false},
        {"height 0",
         [] {
             return hand_file({{"h", 1, 0}}, 1);
         },
         false},
        {"width 4096",
         [] {
             return hand_file({{"w", 4096, 1}}, 1);
         },
         true},
        {"height 4096",
         [] {
             return hand_file({{"h", 1, 4096}}, 1);
         },
         true},
        {"width 4097",
         [] {
             return hand_file({{"w", 4097, 1}}, 1);
         },
         false},
        {"height 4097",
         [] {
             return hand_file({{"h", 1, 4097}}, 1);
         },
         false},
        {"count 4097 and no records", [] { return hand_file({}, 4097); }, false},
        {"count 0 and no records", [] { return hand_file({}, 0); }, true},
        {"trailing bytes under a good checksum",
         [] {
             // The final 1 adds one zero byte between the last pixel and the checksum.
             return hand_file({{"t", 1, 1}}, 1, 1);
         },
         false},
        {"a record cut short",
         [] {
             auto b = hand_file({{"t", 2, 2}}, 1);
             // Removes the 4 bytes just before the checksum, which are the last of four pixels, so
             // the record promises 16 pixel bytes and has 12.
             b.erase(b.end() - 12, b.end() - 8);
             reseal(b);
             return b;
         },
         false},
    };
    for (const Case& c : cases) {
        write_bytes(file, c.make());
        std::map<std::string, Image, std::less<>> sprites;
        // An entry from before the call shows that a refused load empties the map and does not
        // merely leave it untouched.
        sprites["stale"] = image_of(1, 1, 9);
        EXPECT_EQ(load_skin_cache(file, kKey, &sprites), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_TRUE(sprites.empty()) << c.what;
        }
    }
}

// Both records count towards the 2 in the header, yet the map ends with one entry. The widths 1
// and 2 tell which record won.
TEST(SkinCache, DuplicateNameKeepsTheFirstRecord) {
    test::TempDir folder;
    const fs::path file = folder.path() / "skin.vmsk";
    std::vector<std::uint8_t> bytes = hand_file({{"d", 1, 1}, {"d", 2, 1}}, 2);
    write_bytes(file, bytes);
    std::map<std::string, Image, std::less<>> sprites;
    ASSERT_TRUE(load_skin_cache(file, kKey, &sprites));
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites.at("d").width, 1);
}

// Writes only the blocks that hold a non-zero byte, so a 128 MiB file of mostly zero pixels costs
// almost no disk.
void write_sparse(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    // The big test file is 2048 such blocks, and only three hold anything but zeros: the first,
    // the one where record "b" starts, and the last.
    constexpr std::size_t kBlock = 65536;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, bytes.size() - at);
            bool zero = true;
            for (std::size_t i = 0; i < n && zero; ++i) zero = bytes[at + i] == 0;
            if (zero) continue;
            // Seeking past the skipped blocks leaves gaps that read back as zeros.
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::streamsize>(n));
        }
    }
    // Sets the full length even when the last blocks were skipped. The stream has been closed by
    // the inner scope, so its buffered bytes are already in the file.
    fs::resize_file(file, bytes.size());
}

TEST(SkinCache, ReadsUpTo128MiBAndNotOneByteMore) {
    test::TempDir folder;
    const fs::path file = folder.path() / "big.vmsk";
    // Three records chosen so the whole file lands exactly on the bound.
    std::vector<std::uint8_t> bytes = hand_file({{"a", 4096, 4096}, {"b", 4096, 4095}, {"cccc", 4080, 1}}, 3);
    // The pixels take 67108864 + 67092480 + 16320 bytes, and the fixed part, record fields and
    // names take 64, which gives 134217728. Changing a name's length would break the sum.
    ASSERT_EQ(bytes.size(), kSkinCacheMaxBytes);
    write_sparse(file, bytes);
    std::map<std::string, Image, std::less<>> sprites;
    EXPECT_TRUE(load_skin_cache(file, kKey, &sprites));
    EXPECT_EQ(sprites.size(), 3u);
    fs::resize_file(file, kSkinCacheMaxBytes + 1);
    EXPECT_FALSE(load_skin_cache(file, kKey, &sprites));
    EXPECT_TRUE(sprites.empty());
}

TEST(SkinCache, SaveRefusesWhatCouldNeverLoad) {
    test::TempDir folder;
    const fs::path file = folder.path() / "skin.vmsk";
    struct Case {
        const char* what;
        std::function<void(Skin&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a 0x0 image", [](Skin& s) { s.sprites["empty"] = Image{}; }},
        {"a 129-byte name", [](Skin& s) { s.sprites[std::string(129, 'n')] = image_of(1, 1, 0); }},
        {"an empty name", [](Skin& s) { s.sprites[""] = image_of(1, 1, 0); }},
        {"a 4097-wide image", [](Skin& s) { s.sprites["wide"] = image_of(4097, 1, 0); }},
        {"a 4097-tall image", [](Skin& s) { s.sprites["tall"] = image_of(1, 4097, 0); }},
        {"4097 sprites",
         [](Skin& s) {
             // Together with the three sprites already there, this makes 4100.
             for (int i = 0; i < 4097; ++i) s.sprites[std::to_string(i)] = image_of(1, 1, 0);
         }},
        {"more than 128 MiB",
         [](Skin& s) {
             // Each image is 64 MiB, so each is allowed alone and only the total of 192 MiB is too
             // much.
             for (const char* n : {"x", "y", "z"}) s.sprites[n] = image_of(4096, 4096, 0);
         }},
    };
    for (const Case& c : cases) {
        Skin skin = small_skin();
        c.spoil(skin);
        EXPECT_FALSE(save_skin_cache(file, kKey, skin)) << c.what;
        // All cases share one path, so a file left by any refused save would show here.
        EXPECT_FALSE(fs::exists(file)) << c.what;
    }
    // A 128-byte name and a 4096-wide image are within bounds.
    Skin fits = small_skin();
    fits.sprites[std::string(128, 'n')] = image_of(4096, 1, 0);
    EXPECT_TRUE(save_skin_cache(file, kKey, fits));
    // One entry in the folder means the successful save left no temporary file beside its result.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Files of the given MiB, newest first, a second apart.
void make_files(const fs::path& folder, const std::vector<std::size_t>& mib) {
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < mib.size(); ++i) {
        const fs::path file = skin_cache_file(folder, i);
        { std::ofstream out(file, std::ios::binary); }
        fs::resize_file(file, mib[i] << 20);
        // Set after the resize, which would itself update the time. The clock is read once, so the
        // gaps are exactly one second.
        fs::last_write_time(file, now - std::chrono::seconds(static_cast<int>(i)));
    }
}

// Returns the surviving indexes in ascending order, ready to compare with an expected list.
std::vector<std::uint64_t> kept(const fs::path& folder, std::size_t count) {
    std::vector<std::uint64_t> left;
    for (std::uint64_t i = 0; i < count; ++i)
        if (fs::exists(skin_cache_file(folder, i))) left.push_back(i);
    return left;
}

TEST(SkinCachePrune, KeepsTheNewestWithinTheBounds) {
    struct Case {
        const char* what;
        std::vector<std::size_t> mib; // newest first
        std::size_t max_files;
        std::vector<std::uint64_t> left;
    };
    const std::vector<Case> cases = {
        {"nine files of 1 MiB", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"the newest alone over the bound", {129, 1, 1, 1, 1, 1, 1, 1, 1}, 8, {0}},
        {"max_files 0", {1, 1, 1}, 0, {0}},
        {"100, 50 and 10 MiB", {100, 50, 10}, 8, {0}},
    };
    // The newest file stays even when it alone exceeds the byte bound or when no files are
    // allowed. For 100, 50 and 10 MiB, the second file brings the sum to 150, over 128, and the
    // third goes too although 100 + 10 would fit: nothing older than the first file that does not
    // fit is kept.
    for (const Case& c : cases) {
        test::TempDir folder;
        make_files(folder.path(), c.mib);
        prune_skin_cache(folder.path(), c.max_files, kSkinCacheMaxBytes);
        EXPECT_EQ(kept(folder.path(), c.mib.size()), c.left) << c.what;
    }
}

TEST(SkinCachePrune, LeavesOtherEntriesAlone) {
    test::TempDir folder;
    make_files(folder.path(), {1, 1});
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // These are an hour older than the two cache files, so pruning by age alone would take them
    // first.
    for (const char* name : {"skin-x.vmsk.tmp-1-2", "skin.vmsk", "skin-1.png"}) {
        const fs::path file = folder.path() / name;
        { std::ofstream out(file, std::ios::binary); }
        fs::resize_file(file, 1 << 20);
        fs::last_write_time(file, old);
    }
    // A directory whose name resembles a cache file must stay as well.
    fs::create_directory(folder.path() / "skin-1.vmsk");
    prune_skin_cache(folder.path(), 1, kSkinCacheMaxBytes);
    EXPECT_EQ(kept(folder.path(), 2), std::vector<std::uint64_t>{0});
    for (const char* name : {"skin-x.vmsk.tmp-1-2", "skin.vmsk", "skin-1.png", "skin-1.vmsk"})
        EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
    // A folder that does not exist must be accepted quietly, since an exception would fail the
    // test.
    prune_skin_cache(folder.path() / "missing", 8, kSkinCacheMaxBytes);
}

} // namespace
} // namespace velmorant::ui
