// The preview cache on a real folder: keys, the size and shape rules of loads and stores, and the
// pruning of the oldest files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "samples/preview_cache.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Joined by appending: GCC 12 at -O3 warns falsely about chains of string additions.
template <class... Parts> std::string cat(Parts const&... parts) {
    std::string out;
    (out.append(parts), ...);
    return out;
}

// Counts the entries directly inside dir; a subfolder counts as one and its contents are not
// visited. Errors go to ec instead of throwing, so a folder that does not exist gives 0.
std::size_t files_in(fs::path const& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

class PreviewCacheFolder : public ::testing::Test {
protected:
    // Must stay above cache: members are initialised in order of declaration, and the folder of
    // cache is built from temp.path().
    test::TempDir temp;
    PreviewCache cache{temp.path() / "previews"};
};

TEST(PreviewCacheKeys, CommunityKeysAndTheKeyAlphabet) {
    EXPECT_EQ(PreviewCache::community_key(123, 4500), "c123-4500");
    EXPECT_EQ(PreviewCache::community_key(-5, 0), "c-5-0");

    PreviewCache const cache{"/cache"};
    struct Case {
        std::string key;
        bool valid;
    };
    // Both sides of the length limit (64 and 65 characters), then single characters outside
    // lower-case letters, digits and the dash. Refusing the slash and the dot keeps a key from
    // naming anything outside the cache folder.
    Case const cases[] = {
        {"c123-4500", true},
        {"c-5-0", true},
        {std::string(64, 'a'), true},
        {"f0123456789abcdef", true},
        {std::string(65, 'a'), false},
        {"", false},
        {"C123-4500", false},
        {"c1/2", false},
        {"..", false},
        {"c1.2", false},
        {"c1 2", false},
        {"c1_2", false},
    };
    for (Case const& c : cases) {
        fs::path const p = cache.path(c.key, ".audio");
        EXPECT_EQ(!p.empty(), c.valid) << '"' << c.key << '"';
        if (c.valid) {
            EXPECT_EQ(p, fs::path("/cache") / cat(c.key, ".audio"));
        }
    }
    EXPECT_TRUE(PreviewCache{}.path("c1-2", ".audio").empty()) << "an empty folder turns the cache off";
}

TEST(PreviewCacheKeys, FileKeysFollowTheFilesIdentity) {
    test::TempDir temp;
    fs::path const file = temp.path() / "a" / "b.mp3";
    test::touch(file, "preview bytes");
    std::string const key = PreviewCache::file_key(file);
    EXPECT_TRUE(std::regex_match(key, std::regex("f[0-9a-f]{16}"))) << key;
    // Spellings with . and .. lead to the same file and must share its key, or one file would be
    // cached several times.
    EXPECT_EQ(PreviewCache::file_key(temp.path() / "a" / "." / "b.mp3"), key);
    EXPECT_EQ(PreviewCache::file_key(temp.path() / "a" / ".." / "a" / "b.mp3"), key);
    EXPECT_FALSE(PreviewCache{temp.path()}.path(key, ".shape").empty());

    // Contents and size stay the same; the time alone moves, by ten seconds so that a file system
    // with coarse time stamps still records a change.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(10));
    std::string const touched = PreviewCache::file_key(file);
    EXPECT_NE(touched, key) << "a touched file is another preview";
    // The file grows from 13 to 19 bytes. Moving its new time back ten seconds as well brings it
    // close to the touched time, so the difference in size counts even if the two times come out
    // equal.
    test::touch(file, "other bytes, longer");
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(10));
    EXPECT_NE(PreviewCache::file_key(file), touched);

    EXPECT_EQ(PreviewCache::file_key(temp.path() / "missing.mp3"), "");
}

TEST(PreviewCacheKeys, TheDefaultFolderIsBelowTheConfigurationRoot) {
    test::TempHome home;
    fs::path const dir = PreviewCache::default_dir();
    EXPECT_EQ(dir.filename(), "previews");
    EXPECT_EQ(dir.parent_path(), UserPaths::under_config(user_paths().config_root(), UserLocation::root));
}

TEST_F(PreviewCacheFolder, AudioOfOneByteTo4MiBIsStoredAndLoaded) {
    struct Case {
        std::size_t size;
        bool stored;
    };
    // 4u << 20 is 4194304 bytes. The sizes sit on either side of both limits, and each has its own
    // key, so a load cannot find the file of an earlier case.
    for (Case const c : {Case{0, false}, Case{1, true}, Case{4u << 20, true}, Case{(4u << 20) + 1, false}}) {
        Bytes const bytes(c.size, 0x5a);
        std::string const key = cat("c1-", std::to_string(c.size));
        cache.store_audio(key, bytes.data(), bytes.size());
        Bytes loaded;
        EXPECT_EQ(cache.load_audio(key, &loaded), c.stored) << c.size;
        if (c.stored) {
            EXPECT_EQ(loaded, bytes);
        }
        // Looks at the folder too, because a load that misses does not show whether the store
        // wrote a file.
        EXPECT_EQ(fs::exists(cache.dir / cat(key, ".audio")), c.stored) << c.size;
    }
    Bytes const bytes(10, 1);
    cache.store_audio("C1-1", bytes.data(), bytes.size());
    cache.store_audio(std::string(65, 'a'), bytes.data(), bytes.size());
    Bytes out;
    EXPECT_FALSE(cache.load_audio("C1-1", &out));
    EXPECT_EQ(files_in(cache.dir), 2u) << "invalid keys write nothing";

    // Written around the cache: a store would refuse these sizes, so this is the way to reach the
    // size check in load_audio.
    test::write_bytes(cache.dir / "c9-9.audio", {});
    EXPECT_FALSE(cache.load_audio("c9-9", &out)) << "an empty file is a miss";
    test::write_bytes(cache.dir / "c9-8.audio", Bytes((4u << 20) + 1, 1));
    EXPECT_FALSE(cache.load_audio("c9-8", &out)) << "a file over the limit is a miss";
}

TEST_F(PreviewCacheFolder, ShapesRoundTripAndDamagedOnesAreMisses) {
    Bytes shape(160);
    for (std::size_t i = 0; i < shape.size(); ++i) shape[i] = static_cast<std::uint8_t>(i);
    cache.store_shape("f1", shape);
    EXPECT_EQ(test::read_bytes(cache.dir / "f1.shape").size(), 164u);
    Bytes out;
    ASSERT_TRUE(cache.load_shape("f1", &out));
    EXPECT_EQ(out, shape);

    cache.store_shape("f2", Bytes(159, 1));
    cache.store_shape("f3", Bytes(161, 1));
    EXPECT_FALSE(fs::exists(cache.dir / "f2.shape"));
    EXPECT_FALSE(fs::exists(cache.dir / "f3.shape"));

    Bytes good = {'V', 'P', 'S', '1'};
    good.insert(good.end(), 160, 9);
    Bytes longer = good;
    longer.push_back(9);
    Bytes other_magic = good;
    other_magic[3] = '2';
    Bytes const sentinel = {1, 2, 3};
    // 165 bytes, 164 with a wrong tag, 163 and none: each differs from a good file in one respect.
    for (Bytes const& damaged : {longer, other_magic, Bytes(good.begin(), good.end() - 1), Bytes{}}) {
        test::write_bytes(cache.dir / "f4.shape", damaged);
        // A miss must leave the caller's buffer as it was; out still held a good shape from the
        // load above, so it is reset to a recognisable value each time.
        out = sentinel;
        EXPECT_FALSE(cache.load_shape("f4", &out)) << damaged.size() << " bytes";
        EXPECT_EQ(out, sentinel);
    }
    cache.store_shape("f4", shape);
    ASSERT_TRUE(cache.load_shape("f4", &out)) << "a store replaces a damaged file";
    EXPECT_EQ(out, shape);
}

TEST_F(PreviewCacheFolder, AStorePrunesTheOldestCountedFiles) {
    fs::create_directories(cache.dir);
    auto const now = fs::file_time_type::clock::now();
    Bytes const kib(1024, 7);
    for (int i = 0; i < 2001; ++i) {
        fs::path const file = cache.dir / cat("c", std::to_string(i), i % 2 ? "-0.shape" : "-0.audio");
        test::write_bytes(file, kib);
        // File i is one second younger than file i - 1, and even the last is over 23 hours old, so
        // the numbers give the order of age and the later store is the newest.
        fs::last_write_time(file, now - std::chrono::hours(24) + std::chrono::seconds(i));
    }
    // Older and larger than everything, but neither counted nor deleted.
    test::touch(cache.dir / "notes.txt");
    fs::resize_file(cache.dir / "notes.txt", 300u << 20); // sparse: over the byte limit, on no disk
    fs::last_write_time(cache.dir / "notes.txt", now - std::chrono::hours(48));
    test::touch(cache.dir / "sub" / "c0-0.audio", "nested");
    // Set after the nested file is made, since adding an entry renews the folder's own time.
    fs::last_write_time(cache.dir / "sub", now - std::chrono::hours(48));

    // The store makes 2002 counted files; at a limit of 2000 the two oldest go, one audio and one
    // shape, so both kinds share one count. Their total is about 2 MiB, so the byte limit plays no
    // part.
    cache.store_audio("cnew-1", kib.data(), kib.size());
    EXPECT_FALSE(fs::exists(cache.dir / "c0-0.audio"));
    EXPECT_FALSE(fs::exists(cache.dir / "c1-0.shape"));
    EXPECT_TRUE(fs::exists(cache.dir / "c2-0.audio"));
    EXPECT_TRUE(fs::exists(cache.dir / "cnew-1.audio"));
    EXPECT_TRUE(fs::exists(cache.dir / "notes.txt"));
    EXPECT_TRUE(fs::exists(cache.dir / "sub" / "c0-0.audio"));
    EXPECT_EQ(files_in(cache.dir), 2000u + 2u);
}

TEST_F(PreviewCacheFolder, PruningHonoursTheByteLimit) {
    fs::create_directories(cache.dir);
    auto const now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        fs::path const file = cache.dir / cat("c", std::to_string(i), "-0.audio");
        test::write_bytes(file, Bytes(1000, 1));
        fs::last_write_time(file, now - std::chrono::seconds(100 - i));
    }
    // 4000 bytes are over 2500: without c0 3000 remain, without c1 2000, and pruning stops there.
    // Four files are within the count of 10.
    cache.prune(10, 2500);
    EXPECT_FALSE(fs::exists(cache.dir / "c0-0.audio"));
    EXPECT_FALSE(fs::exists(cache.dir / "c1-0.audio"));
    EXPECT_TRUE(fs::exists(cache.dir / "c2-0.audio"));
    EXPECT_TRUE(fs::exists(cache.dir / "c3-0.audio"));
}

TEST(PreviewCacheOff, AnEmptyFolderNeverWritesOrDeletes) {
    test::TempDir temp;
    // Relative to the working folder is where a cache without a folder would write.
    fs::path const before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back at the end, before temp
    // goes out of scope.
    fs::current_path(temp.path());
    test::touch(temp.path() / "c1-0.audio", "kept");
    PreviewCache const off;
    Bytes const bytes(10, 1);
    off.store_audio("c2-0", bytes.data(), bytes.size());
    off.store_shape("c2-0", Bytes(160, 1));
    off.prune(0, 0);
    Bytes out;
    EXPECT_FALSE(off.load_audio("c1-0", &out));
    EXPECT_FALSE(off.load_shape("c1-0", &out));
    EXPECT_EQ(files_in(temp.path()), 1u);
    fs::current_path(before);
}

} // namespace
} // namespace velmorant::ui
