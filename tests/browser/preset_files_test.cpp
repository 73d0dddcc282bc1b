/*
 * Checks how presets are saved, read back, refused and duplicated, using real files below a
 * temporary home. A known patch is encoded or saved, the file is read again, and the outcome is
 * compared with the patch or with the exact sentence shown on refusal. Damaged files come from a
 * valid encoding with one field altered by byte offset, so these tests depend on the file layout.
 * Output arguments start with unlikely values, which shows that a failed call leaves them alone.
 */
#include "browser/preset_files.h"

#include "browser/preset_library.h"
#include "io/fxp.h"
#include "io/stable_name.h"
#include "model/default_patch.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const auto write = test::write_bytes;
const auto read = test::read_bytes;

// Most significant byte first, as the chunk size at offset 56 is stored: 7 becomes 00 00 00 07.
// The buffer must already reach past at + 3, since nothing here grows it.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Least significant byte first, as the fields inside the chunk are stored: 129 becomes 81 00 00
// 00.
void put_le32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Note and tempo are set to 40 and 128 so that a round trip can show that they were carried by the
// file.
Patch sample_patch(const char* name = "Stored Name", const char* author = "") {
    Patch patch = legacy::effects_init_patch();
    patch.name = fxp::detail::stable_name(name);
    patch.author = fxp::detail::stable_name(author);
    patch.ideal_note = 40;
    patch.bpm = 128;
    return patch;
}

class PresetFiles : public ::testing::Test {
protected:
    test::TempHome home;
    // Built from home, so it has to be declared after it: members are initialised in declaration
    // order.
    fs::path dir = home.root() / "lib";
};

TEST_F(PresetFiles, SaveAndReadRoundTripUnderTheFileName) {
    // The stem decodes to "Kick/Snare" and differs from the name in the patch, which proves that
    // the file name wins on reading.
    const fs::path file = dir / "Kick%2FSnare.vlmrt";
    ASSERT_TRUE(save_preset(file, sample_patch("Header Name", "Someone"), 7));
    int ideal = -5;
    std::string error = "untouched";
    const auto patch = read_preset(file, &ideal, &error);
    ASSERT_TRUE(patch.has_value()) << error;
    EXPECT_STREQ(patch->name, "Kick/Snare");
    EXPECT_STREQ(patch->author, "Someone");
    EXPECT_EQ(patch->ideal_note, 40);
    EXPECT_EQ(patch->bpm, 128);
    // The pitch class passed to save_preset travels apart from the patch's own ideal_note, which
    // is still 40 above.
    EXPECT_EQ(ideal, 7);
    EXPECT_EQ(error, "untouched");
}

TEST_F(PresetFiles, EveryRefusalHasItsSentence) {
    const Bytes good = fxp::encode(sample_patch(), 5);
    const Bytes with_author = fxp::encode(sample_patch("n", "Author"), 5);
    // Takes the bytes by value, so a change stays in one case and good remains intact for the
    // next.
    auto with = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    // Offsets follow the layout: size at 56, tag at 60, pitch class at 64. With an author, its
    // length is at 68 and its text starts at 72, so byte 73 is the second letter of "Author";
    // without one, the settings start at 68. The bytes from 60 on number size - 60, so a chunk
    // size of size - 59 claims exactly one too many.
    const std::vector<Case> cases = {
        {"empty", {}, "The file is incomplete."},
        {"67 bytes", Bytes(good.begin(), good.begin() + 67), "The file is incomplete."},
        {"wrong magic", with(good, [](Bytes& b) { b[0] = 'X'; }), "It is not a preset of this plugin."},
        {"wrong plug-in", with(good, [](Bytes& b) { b[19] = 'X'; }), "It is not a preset of this plugin."},
        {"chunk size 7", with(good, [](Bytes& b) { put_be32(b, 56, 7); }), "The file is incomplete."},
        {"chunk past the end", with(good, [&](Bytes& b) { put_be32(b, 56, static_cast<std::uint32_t>(b.size() - 59)); }),
         "The file is incomplete."},
        {"older bank", with(good, [](Bytes& b) { std::memcpy(&b[60], "VLF2", 4); }),
         "This preset requires an unavailable older preset bank."},
        {"unknown tag", with(good, [](Bytes& b) { std::memcpy(&b[60], "VLFX", 4); }),
         "This version of the plugin cannot read its format."},
        {"author over 128", with(with_author, [](Bytes& b) { put_le32(b, 68, 129); }), "Its author metadata is damaged."},
        {"author with a zero byte", with(with_author, [](Bytes& b) { b[73] = 0; }), "Its author metadata is damaged."},
        {"damaged blob", with(good, [](Bytes& b) { std::memset(&b[68], 0xFF, b.size() - 68); }), "Its settings are damaged."},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / (std::string(c.what) + ".vlmrt");
        write(file, c.file);
        std::string error;
        int ideal = 99;
        EXPECT_FALSE(read_preset(file, &ideal, &error).has_value()) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(ideal, 99) << c.what;
    }
    std::string error;
    EXPECT_FALSE(read_preset(dir / "missing.vlmrt", nullptr, &error));
    EXPECT_EQ(error, "The file cannot be read, or is too large.");
    Bytes huge = good;
    // The front is still a valid preset, so the length alone, one byte over the limit, causes the
    // refusal.
    huge.resize(fxp::kMaxPresetFileBytes + 1);
    write(dir / "huge.vlmrt", huge);
    EXPECT_FALSE(read_preset(dir / "huge.vlmrt", nullptr, &error));
    EXPECT_EQ(error, "The file cannot be read, or is too large.");
}

TEST_F(PresetFiles, IdealPitchClassOutOfRangeReadsAsEleven) {
    // Values above 11 are clamped, not wrapped: 12 gives 11, not 0. The last value would be -1 as
    // a signed number and must end at the upper limit as well.
    for (const auto& [stored, expected] : std::vector<std::pair<std::uint32_t, int>>{{5, 5}, {12, 11}, {255, 11}, {0xFFFFFFFFu, 11}}) {
        Bytes bytes = fxp::encode(sample_patch(), 0);
        put_le32(bytes, 64, stored);
        write(dir / "p.vlmrt", bytes);
        int ideal = -1;
        ASSERT_TRUE(read_preset(dir / "p.vlmrt", &ideal, nullptr).has_value());
        EXPECT_EQ(ideal, expected) << stored;
    }
}

TEST_F(PresetFiles, SaveNewNeverReplacesAndLeavesNoTemporary) {
    const fs::path file = dir / "New.vlmrt";
    ASSERT_TRUE(save_new_preset(file, sample_patch(), 3));
    const Bytes first = read(file);
    EXPECT_FALSE(save_new_preset(file, sample_patch("Other"), 4));
    // The refused save used another name and pitch class, so equal bytes prove that the first file
    // was not rewritten.
    EXPECT_EQ(read(file), first);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"New.vlmrt"});
    // A bare file name has no parent folder, and the save must report failure for it.
    EXPECT_FALSE(save_new_preset("relative-without-parent.vlmrt", sample_patch(), 0));
}

// The file system stops the write part-way: the save fails, and neither the name nor a temporary
// is left. The limit is a file size limit in a child process, which binds root too (permissions
// do not, and the tests may run as root).
TEST_F(PresetFiles, SaveNewIsNeverHalfWritten) {
    constexpr rlim_t kLimit = 64;
    const fs::path file = dir / "x.vlmrt";
    fs::create_directories(dir);
    // The limit must be smaller than the file, or the write would succeed and the test would prove
    // nothing.
    ASSERT_GT(fxp::encode(sample_patch(), 0).size(), kLimit);
    // The size limit cannot be raised again by an ordinary process, so it is set in a child and
    // the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored, the signal lets the write stop short and then fail instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        // _exit skips destructors and the rest of the test run in the child; a normal return would
        // let the child's copy of the fixture clean up the shared folder. Status 0 means that the
        // save failed as wanted.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        ::_exit(save_new_preset(file, sample_patch(), 0) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as saved; 2: no file size limit";
    EXPECT_FALSE(fs::exists(file));
    for (const auto& entry : fs::directory_iterator(dir)) ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(PresetFiles, DuplicateNumbersTheCopy) {
    const fs::path user = user_presets_dir();
    struct Case {
        std::vector<std::string> existing;
        const char* name;
        const char* expected;
    };
    // A final number of 2 or more is counted on from: "Kick (2)" tries 3, and 4 if 3 is taken;
    // "(07)" goes on as 8. "(1)" is not treated as a copy number, so it stays in the name and
    // gains "(2)". An empty name becomes "Untitled" first and is then numbered like any other.
    for (const Case& c : std::vector<Case>{
             {{}, "Kick", "Kick"},
             {{"Kick"}, "Kick", "Kick (2)"},
             {{"Kick (2)"}, "Kick (2)", "Kick (3)"},
             {{"Kick (2)", "Kick (3)"}, "Kick (2)", "Kick (4)"},
             {{"Kick (07)"}, "Kick (07)", "Kick (8)"},
             {{"Kick (1)"}, "Kick (1)", "Kick (1) (2)"},
             {{"Untitled"}, "", "Untitled (2)"},
         }) {
        fs::remove_all(user);
        // One byte is no valid preset, but it is enough to occupy the name.
        for (const auto& name : c.existing) write(user / (name + ".vlmrt"), {1});
        fs::path out;
        std::string error;
        ASSERT_TRUE(duplicate_user_preset(sample_patch(c.name), 2, &out, &error)) << c.name << ": " << error;
        EXPECT_EQ(out, user / (std::string(c.expected) + ".vlmrt")) << c.name;
        const auto back = read_preset(out, nullptr, nullptr);
        ASSERT_TRUE(back.has_value());
        EXPECT_STREQ(back->name, c.expected);
    }
}

// Without either variable there is no folder to copy into; the call has to say so and leave the
// output path alone.
TEST(PresetFilesNoLibrary, DuplicateNeedsTheUserFolder) {
    test::TempHome home;
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    std::string error;
    fs::path out = "unchanged";
    EXPECT_FALSE(duplicate_user_preset(legacy::effects_init_patch(), 0, &out, &error));
    EXPECT_EQ(error, "The preset folder is unavailable.");
    EXPECT_EQ(out, "unchanged");
}

} // namespace
} // namespace velmorant::ui
