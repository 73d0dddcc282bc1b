/*
 * Exercises the two small files kept for the community service: the saved session and the
 * installation id. Each fixture gives its test a fresh temporary folder, and the tests write files
 * there directly or through the functions under test, then compare the bytes, the mode and the
 * folder's contents. A session is three lines (server, user, token) and must name the expected
 * server to load; an id is a bare 64-digit token without a line end. Counting the folder's entries
 * shows whether a write left a temporary file behind.
 */
#include "community/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"
#include "user/files.h"

namespace velmorant::community {
namespace {

namespace fs = std::filesystem;

const std::string kBase = "https://community.example.invalid/apps/velmorant/community";
// 32 letters and 32 digits make the 64 lower-case hexadecimal digits that valid_token asks for.
const std::string kToken = std::string(32, 'a') + std::string(32, '7');

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Reads at most 1 MiB. A failed read gives a marker that matches no expected content, so the
// comparison fails and shows the cause.
std::string read_text(const fs::path& file) {
    std::vector<std::uint8_t> bytes;
    if (!ui::read_file(file, &bytes, 1 << 20)) return "<unreadable>";
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// dir must stay declared before file, because members are initialised in declaration order and
// file is built from dir.
class SessionFile : public testing::Test {
protected:
    test::TempDir dir;
    fs::path file = dir.path() / "community-session";
};

TEST_F(SessionFile, SavedSessionReadsBackWithMode0600) {
    ASSERT_TRUE(save_session(file, Session{kBase, "ada", kToken}));
    EXPECT_EQ(read_text(file), kBase + "\nada\n" + kToken + "\n");
    const Session loaded = load_session(file, kBase);
    EXPECT_EQ(loaded.server, kBase);
    EXPECT_EQ(loaded.user, "ada");
    EXPECT_EQ(loaded.token, kToken);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The token is a secret, so neither group nor others may have any access. The mask 0777 drops
    // the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir.path()).size(), 1u);
}

// An existing file keeps its mode when it is merely opened and rewritten, so a save over a 0644
// file has to bring about the narrower mode itself.
TEST_F(SessionFile, ReplacingAWiderFileLeavesMode0600) {
    write_text(file, "old");
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(save_session(file, Session{kBase, "ada", kToken}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionFile, CreatesMissingFolders) {
    const fs::path deep = dir.path() / "a" / "b" / "community-session";
    ASSERT_TRUE(save_session(deep, Session{kBase, "ada", kToken}));
    EXPECT_EQ(load_session(deep, kBase).token, kToken);
}

struct LoadCase {
    const char* name;
    std::string text;
    bool valid;
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the parameter through WithParamInterface because SessionFile already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class SessionLoad : public SessionFile, public testing::WithParamInterface<LoadCase> {};

TEST_P(SessionLoad, AcceptsOnlyWellFormedFilesForThisService) {
    write_text(file, GetParam().text);
    const Session loaded = load_session(file, kBase);
    if (GetParam().valid) {
        EXPECT_EQ(loaded.token, kToken);
        EXPECT_EQ(loaded.user, "ada");
    } else {
        // A refused file must yield a wholly empty session, not one with the fields that happened
        // to parse.
        EXPECT_TRUE(loaded.server.empty() && loaded.user.empty() && loaded.token.empty());
    }
}

// Each refused row spoils one thing in an otherwise good file. token63 and token65 miss the length
// by one on either side; crLf leaves a '\r' at the end of each line, so even the server no longer
// matches. The oversized row has three good lines, so its size alone is what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionLoad,
    testing::Values(LoadCase{"written", kBase + "\nada\n" + kToken + "\n", true},
                    LoadCase{"noFinalLineEnd", kBase + "\nada\n" + kToken, true},
                    LoadCase{"extraLinesIgnored", kBase + "\nada\n" + kToken + "\nmore\nlines\n", true},
                    LoadCase{"otherService",
                             "https://other.invalid/apps/velmorant/community\nada\n" + kToken + "\n", false},
                    LoadCase{"token63", kBase + "\nada\n" + kToken.substr(1) + "\n", false},
                    LoadCase{"token65", kBase + "\nada\n" + kToken + "a\n", false},
                    LoadCase{"upperCaseHex", kBase + "\nada\n" + std::string(64, 'A') + "\n", false},
                    LoadCase{"crLf", kBase + "\r\nada\r\n" + kToken + "\r\n", false},
                    LoadCase{"emptyUser", kBase + "\n\n" + kToken + "\n", false},
                    // save_session never writes a control byte, so a file with one was not written by it.
                    LoadCase{"tabInUser", kBase + "\nad\ta\n" + kToken + "\n", false},
                    LoadCase{"escapeInUser", kBase + "\nada\x1b[2J\n" + kToken + "\n", false},
                    LoadCase{"deleteInUser", kBase + "\nada\x7f\n" + kToken + "\n", false},
                    LoadCase{"nulInUser", kBase + "\nad" + std::string(1, '\0') + "a\n" + kToken + "\n",
                             false},
                    LoadCase{"twoLines", kBase + "\nada\n", false}, LoadCase{"empty", "", false},
                    LoadCase{"oversized", kBase + "\nada\n" + kToken + "\n" + std::string(8192, 'x'), false}),
    [](const testing::TestParamInfo<LoadCase>& p) { return p.param.name; });

TEST_F(SessionFile, FileOfExactly8192BytesIsRead) {
    std::string text = kBase + "\nada\n" + kToken + "\n";
    // The three lines take 59 + 4 + 65 = 128 bytes, so 8064 letters are added as a fourth line,
    // which the loader ignores. One more byte then passes the limit, and the same good lines are
    // refused.
    text.resize(8192, 'x');
    write_text(file, text);
    EXPECT_EQ(load_session(file, kBase).token, kToken);
    text += 'x';
    write_text(file, text);
    EXPECT_TRUE(load_session(file, kBase).token.empty());
}

TEST_F(SessionFile, MissingFileIsNoSession) {
    // Starts non-empty to prove that load_session clears it: a missing file is the ordinary
    // signed-out state and gives no reason to report.
    std::string refused = "stale";
    EXPECT_TRUE(load_session(file, kBase, &refused).token.empty());
    EXPECT_EQ(refused, "");
}

TEST_F(SessionFile, OnlyAFileOfTheUsersOwnIsTrusted) {
    const std::string text = kBase + "\nada\n" + kToken + "\n";
    const fs::path elsewhere = dir.path() / "planted";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string refused; // empty: the session is loaded
    };
    auto with_mode = [&](unsigned mode) {
        // mode is captured by value because the returned function runs after with_mode has ended,
        // when a reference to its parameter would dangle.
        return [&, mode] {
            write_text(file, text);
            // Sets the mode explicitly because the umask may strip bits when the file is created.
            // A failing ASSERT leaves just this lambda, not the test.
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        };
    };
    for (const Case& c : std::vector<Case>{
             {"mode 0600", with_mode(0600), ""},
             {"mode 0644", with_mode(0644), ""},
             {"mode 0400", with_mode(0400), ""},
             {"writable by others", with_mode(0602), "others than its user may write it"},
             {"writable by the group", with_mode(0620), "others than its user may write it"},
             {"world-writable", with_mode(0666), "others than its user may write it"},
             {"a link to a good file",
              [&] {
                  write_text(elsewhere, text);
                  ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
                  fs::create_symlink(elsewhere, file);
              },
              "it is a symbolic link"},
             {"a dangling link", [&] { fs::create_symlink(dir.path() / "nothing", file); },
              "it is a symbolic link"},
             {"a folder", [&] { fs::create_directory(file); }, "it is not a regular file"},
             // Opened for reading, a FIFO without a writer would block the caller for good.
             {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
         }) {
        // Removing a link leaves its target in place, so the target is removed separately. Without
        // this, a later case could write through an old link or meet a leftover folder.
        fs::remove_all(file);
        fs::remove_all(elsewhere);
        c.make();
        std::string refused = "stale";
        const Session loaded = load_session(file, kBase, &refused);
        EXPECT_EQ(loaded.token, c.refused.empty() ? kToken : "") << c.what;
        // The reason names the file without its folder.
        EXPECT_EQ(refused, c.refused.empty() ? "" : "session file community-session not loaded: " + c.refused)
            << c.what;
    }
}

TEST_F(SessionFile, AnotherUsersFileIsNotTrusted) {
    // Root can read the file whatever its owner and mode, so the refusal below comes from the
    // ownership check and not from a failed open.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(save_session(file, Session{kBase, "ada", kToken}));
    ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);
    std::string refused;
    EXPECT_EQ(load_session(file, kBase, &refused).token, "");
    EXPECT_EQ(refused, "session file community-session not loaded: it belongs to another user");
}

TEST_F(SessionFile, RefusesSessionsThatWouldNotReadBack) {
    ASSERT_TRUE(save_session(file, Session{kBase, "ada", kToken}));
    // Kept to show that a refused save leaves the earlier session byte for byte as it was. The
    // refused values would break the three-line format or fail the checks on loading: "ada\nx",
    // for instance, would push the token to the fourth line.
    const std::string before = read_text(file);
    const Session refused[] = {
        {kBase, "ada", ""},       {kBase, "ada", std::string(64, 'A')}, {kBase, "ada\nx", kToken},
        {kBase, "ada\r", kToken}, {kBase + "\n", "ada", kToken},
    };
    for (const Session& session : refused) EXPECT_FALSE(save_session(file, session)) << session.user;
    EXPECT_EQ(read_text(file), before);
    EXPECT_EQ(entries(dir.path()).size(), 1u);
}

TEST_F(SessionFile, FailedRenameLeavesNoTemporary) {
    // A folder at the target path makes the save fail at its last step, since a regular file
    // cannot be renamed over a folder. The folder must then be the sole entry left.
    fs::create_directories(file / "occupied");
    EXPECT_FALSE(save_session(file, Session{kBase, "ada", kToken}));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"community-session"});
}

TEST_F(SessionFile, RemoveIgnoresMissingFiles) {
    ASSERT_TRUE(save_session(file, Session{kBase, "ada", kToken}));
    remove_session(file);
    EXPECT_FALSE(fs::exists(file));
    // Removing twice, or with an empty path, must neither throw nor crash, so callers need not
    // check first.
    remove_session(file);
    remove_session({});
}

TEST(SessionNames, TokenAndUserNameRules) {
    EXPECT_TRUE(valid_token(kToken));
    EXPECT_TRUE(valid_token("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(valid_token(kToken.substr(1)));
    EXPECT_FALSE(valid_token(kToken + "0"));
    // 'g' is the first letter past the hexadecimal digits. This value and the next two have the
    // right length of 64, so it is the last character that refuses them.
    EXPECT_FALSE(valid_token(std::string(63, 'a') + "g"));
    EXPECT_FALSE(valid_token(std::string(63, 'a') + "F"));
    EXPECT_FALSE(valid_token(std::string(63, 'a') + "\n"));
    EXPECT_TRUE(valid_user_name("ada"));
    EXPECT_TRUE(valid_user_name("J\xc3\xb6rg"));
    EXPECT_FALSE(valid_user_name(""));
    EXPECT_FALSE(valid_user_name("ada\r"));
    EXPECT_FALSE(valid_user_name("a\nb"));
    // The length 3 keeps the NUL and the 'b'; a plain literal would end after "a", which is a
    // valid name.
    EXPECT_FALSE(valid_user_name(std::string("a\0b", 3)));
    EXPECT_FALSE(valid_user_name("a\x7f"));
}

class InstallationId : public testing::Test {
protected:
    test::TempDir dir;
    fs::path file = dir.path() / "community-installation-id";
};

TEST_F(InstallationId, CreatedOnceThenKept) {
    const std::string id = installation_id(file);
    EXPECT_TRUE(valid_token(id)) << id;
    EXPECT_EQ(read_text(file), id);
    EXPECT_EQ(installation_id(file), id);
    EXPECT_EQ(entries(dir.path()).size(), 1u);
    // A second path gives a different id, so the id is not derived from something fixed such as
    // the machine or the user.
    EXPECT_NE(installation_id(dir.path() / "other-id"), id);
}

TEST_F(InstallationId, ExistingValidIdIsReturned) {
    const std::string id(64, 'c');
    write_text(file, id);
    EXPECT_EQ(installation_id(file), id);
}

TEST_F(InstallationId, DamagedFileIsReplacedByAFreshId) {
    // The first entry is a good id plus a line end: 65 bytes, hence damaged. The 200 letters would
    // look valid to a reader that stopped after 64 bytes.
    const std::string damaged[] = {std::string(64, 'c') + "\n", std::string(64, 'C'), "", "short",
                                   std::string(200, 'a')};
    for (const std::string& text : damaged) {
        write_text(file, text);
        const std::string id = installation_id(file);
        EXPECT_TRUE(valid_token(id)) << text;
        EXPECT_EQ(read_text(file), id);
        // A second call must return the replacement, which shows that the fresh id was stored and
        // not just returned.
        EXPECT_EQ(installation_id(file), id);
        EXPECT_EQ(entries(dir.path()).size(), 1u);
    }
}

TEST_F(InstallationId, EmptyPathTouchesNothing) {
    EXPECT_EQ(installation_id({}), "");
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST_F(InstallationId, UnwritableFolderGivesEmpty) {
    // A regular file in place of the parent folder stops root too, which a folder without write
    // permission would not.
    const fs::path blocker = dir.path() / "blocker";
    write_text(blocker, "a file where a folder should be");
    EXPECT_EQ(installation_id(blocker / "community-installation-id"), "");
}

// Six threads ask for the id of a file that does not exist yet, and all must get the one that ends
// up on disk. A creator that loses the race therefore has to return the winner's id, not its own.
// Each round uses a new folder so that the file is missing again.
TEST(InstallationIdConcurrency, RacingCreatorsAgreeOnOneId) {
    for (int round = 0; round < 20; ++round) {
        test::TempDir dir;
        const fs::path file = dir.path() / "community-installation-id";
        constexpr int kRacers = 6;
        std::vector<std::string> ids(kRacers);
        std::vector<std::thread> racers;
        // i is captured by value because the loop changes it while threads run. Each thread writes
        // its own, already allocated element, so no lock is needed, and the results are read after
        // the joins.
        for (int i = 0; i < kRacers; ++i) racers.emplace_back([&, i] { ids[i] = installation_id(file); });
        for (std::thread& racer : racers) racer.join();
        EXPECT_TRUE(valid_token(ids[0]));
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u) << "round " << round;
        EXPECT_EQ(read_text(file), ids[0]);
    }
}

} // namespace
} // namespace velmorant::community
