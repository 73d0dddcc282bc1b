/*
 * Exercises whole-file reads, atomic writes and folder creation on real temporary directories,
 * judging them by return values, bytes on disk and folder modes. A read has to succeed completely
 * or leave the caller's buffer as it was, so several tests start from a sentinel buffer. After a
 * write, the folder tree is listed, because a leftover temporary is as much a failure as wrong
 * content. The last test runs several writers against one reader to show that replacement is seen
 * whole.
 */
#include "user/files.h"

#include "tests/support/temp_home.h"
#include "user/diagnostic_log.h"
#include "user/user_paths.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// at once. Parent folders must already exist, since opening the file does not create them.
void write_plain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sizing the string first means a missing file throws from file_size and ends the test, instead of
// passing for an empty one.
std::string slurp(const fs::path& path) {
    std::string text(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// Everything in a folder tree, so tests can see stray temporaries.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no defined order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Preloaded into output buffers. None of the files read in these tests holds these bytes, so a
// buffer cleared, resized or partly filled by a failed read no longer compares equal.
const std::vector<std::uint8_t> kSentinel = {0xde, 0xad, 0xbe, 0xef};

TEST(ReadFile, HonoursTheLimitExactly) {
    test::TempDir dir;
    const fs::path file = dir.path() / "data.bin";
    write_plain(file, std::string("0123456789"));

    std::vector<std::uint8_t> out = kSentinel;
    // The file holds ten bytes. A limit of 9 refuses it outright instead of returning nine bytes,
    // while a limit of 10 is inclusive and accepts it.
    EXPECT_FALSE(read_file(file, &out, 9));
    EXPECT_EQ(out, kSentinel);

    ASSERT_TRUE(read_file(file, &out, 10));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
}

TEST(ReadFile, EmptyFileGivesEmptyBuffer) {
    test::TempDir dir;
    write_plain(dir.path() / "empty", "");
    std::vector<std::uint8_t> out = kSentinel;
    // Zero bytes fit a limit of zero, so this succeeds, and success must replace the old buffer
    // content even when there is nothing to copy.
    ASSERT_TRUE(read_file(dir.path() / "empty", &out, 0));
    EXPECT_TRUE(out.empty());
}

TEST(ReadFile, FailsWithoutTouchingTheBuffer) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "folder");
    // /dev/null can be opened and reads as empty, so being able to open a path is not enough:
    // anything but a regular file must fail. The limit of 1 MiB keeps size from being the reason.
    for (const fs::path& path : {dir.path() / "folder", dir.path() / "missing", fs::path("/dev/null")}) {
        std::vector<std::uint8_t> out = kSentinel;
        EXPECT_FALSE(read_file(path, &out, 1 << 20)) << path;
        EXPECT_EQ(out, kSentinel) << path;
    }
}

// Session files in the configuration root are the user's alone, and so is the root, whichever
// file creates it first. Folders elsewhere, and a root that already exists, keep their modes.
TEST(CreateFolders, TheConfigurationRootIsTheUsersAlone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> create;
    };
    const Case cases[] = {
        {"folder inside",
         [](const fs::path& root) { EXPECT_TRUE(create_folders(root / "presets" / "Mine")); }},
        {"the root itself", [](const fs::path& root) { EXPECT_TRUE(create_folders(root)); }},
        {"file inside",
         [](const fs::path& root) { EXPECT_TRUE(write_file_atomic(root / "settings.json", "{}", 2)); }},
        {"diagnostic log", [](const fs::path&) { DiagnosticLog log; }},
    };
    // Fixes the mask so that an ordinary new folder gets mode 0755. Under a runner's mask of 077
    // the root would come out private without any help, and the group_read check below would fail.
    // The mask belongs to the whole process.
    const mode_t umask_before = ::umask(022);
    for (const Case& c : cases) {
        // A new home for each case keeps the root absent, so the action under test is the one that
        // creates it.
        test::TempHome home;
        const fs::path root = config_dir();
        ASSERT_FALSE(root.empty());
        ASSERT_FALSE(fs::exists(root));
        c.create(root);
        ASSERT_TRUE(fs::is_directory(root)) << c.name;
        EXPECT_EQ(fs::status(root).permissions(), fs::perms::owner_all) << c.name;
    }
    {
        test::TempHome home;
        ASSERT_TRUE(create_folders(home.root() / "elsewhere" / "deep"));
        EXPECT_EQ(fs::status(home.root() / "elsewhere").permissions() & fs::perms::group_read,
                  fs::perms::group_read);
        // The root is made here by the standard library and set to 0750. Writing a file into it
        // must leave 0750 and not tighten it to 0700.
        fs::create_directories(config_dir());
        fs::permissions(config_dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        ASSERT_TRUE(write_file_atomic(config_dir() / "settings.json", "{}", 2));
        EXPECT_EQ(fs::status(config_dir()).permissions(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    ::umask(umask_before);
}

TEST(WriteFileAtomic, CreatesMissingFoldersAndReplacesFiles) {
    test::TempDir dir;
    const fs::path file = dir.path() / "a" / "b" / "c.txt";
    ASSERT_TRUE(write_file_atomic(file, "first", 5));
    EXPECT_EQ(slurp(file), "first");
    // Shorter than the text it replaces: overwriting in place without truncation would leave
    // "2ndst".
    ASSERT_TRUE(write_file_atomic(file, "2nd", 3));
    EXPECT_EQ(slurp(file), "2nd");
    // A null pointer is valid with a size of zero and produces an empty file.
    ASSERT_TRUE(write_file_atomic(file, nullptr, 0));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "a/b", "a/b/c.txt"}));
}

TEST(WriteFileAtomic, ParentIsAFileLeavesNothingBehind) {
    test::TempDir dir;
    write_plain(dir.path() / "plain", "keep");
    EXPECT_FALSE(write_file_atomic(dir.path() / "plain" / "x.txt", "data", 4));
    EXPECT_EQ(slurp(dir.path() / "plain"), "keep");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plain"});
}

TEST(WriteFileAtomic, TargetIsAFolderRemovesTheTemporary) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "target" / "inside");
    // The parent exists, so the failure comes from the target itself: a file cannot be renamed
    // over a folder. The listing then shows that no temporary stayed beside it.
    EXPECT_FALSE(write_file_atomic(dir.path() / "target", "data", 4));
    EXPECT_TRUE(fs::is_directory(dir.path() / "target"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"target", "target/inside"}));
}

// Every payload has the same size, so a reader that measures one version and opens another still
// reads a whole payload; any mixture of two writes shows as bytes that disagree with the header.
TEST(FileWriteConcurrency, ReadersSeeOnlyWholePayloads) {
    test::TempDir dir;
    const fs::path file = dir.path() / "shared.bin";
    constexpr std::size_t kSize = 64 * 1024;
    constexpr int kWriters = 6;
    constexpr int kWritesEach = 60;

    // The first two bytes carry the arguments and the others follow from them modulo 256: writer
    // 2, round 3, index 10 gives 62 + 21 + 10 = 93. Writers up to 6 and rounds below 60 fit in a
    // byte, so a reader can rebuild the expected payload from the header alone.
    auto payload = [](int writer, int round) {
        std::vector<std::uint8_t> bytes(kSize);
        for (std::size_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<std::uint8_t>(writer * 31 + round * 7 + i);
        bytes[0] = static_cast<std::uint8_t>(writer);
        bytes[1] = static_cast<std::uint8_t>(round);
        return bytes;
    };
    // Seeds the file before any thread starts, so the reader has something to open from its first
    // pass.
    ASSERT_TRUE(write_file_atomic(file, payload(0, 0).data(), kSize));

    std::atomic<bool> done{false};
    std::atomic<int> failed_writes{0};
    std::vector<std::thread> writers;
    for (int w = 1; w <= kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int round = 0; round < kWritesEach; ++round) {
                const std::vector<std::uint8_t> bytes = payload(w, round);
                if (!write_file_atomic(file, bytes.data(), bytes.size())) ++failed_writes;
            }
        });

    // Plain ints suffice: only the reader thread changes them, and the main thread looks after
    // joining it.
    int reads = 0, torn = 0;
    std::thread reader([&] {
        std::vector<std::uint8_t> out;
        while (!done.load()) {
            if (!read_file(file, &out, kSize)) continue;
            ++reads;
            // The size is tested first, so out[0] and out[1] are not touched in a short buffer.
            if (out.size() != kSize || out != payload(out[0], out[1])) ++torn;
        }
    });
    // Writers are joined before done is set, which keeps the reader running for as long as writes
    // are possible. Joining the reader first would wait forever, as nothing would have set done.
    for (std::thread& t : writers) t.join();
    done = true;
    reader.join();

    EXPECT_EQ(failed_writes.load(), 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared.bin"});
}

} // namespace
} // namespace velmorant::ui
