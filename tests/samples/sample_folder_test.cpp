/*
 * Checks how sample files on disk become the short references stored in a patch and back, and how
 * a folder is scanned into a tree. The reference tests work in a temporary home because both
 * directions depend on the configuration root; the scan tests pass their own root. Scans are
 * mostly compared through entry_names, which lists folders with a trailing slash before files
 * without their extension.
 */
#include "samples/sample_folder.h"

#include "tests/support/files.h"
#include "tests/support/temp_home.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;
using test::entry_names;
using test::touch;

TEST(SampleReference, FileToReferenceAndBack) {
    test::TempHome home;
    const fs::path folder = samples_dir();
    // An assert, since every expected path below is built from this folder.
    ASSERT_EQ(folder, home.config() / "velmorant" / "samples");

    struct ToReference {
        fs::path file;
        std::string reference;
    };
    // Paths are normalised before the check: "drums/./kick.wav" loses its dot, while "../x.wav"
    // ends up outside and gives an empty reference. A relative path is refused even if it would
    // match inside the folder.
    for (const auto& c : std::vector<ToReference>{
             {folder / "drums/./kick.wav", "drums/kick.wav"},
             {folder / "../x.wav", ""},
             {"/tmp/x.wav", ""},
             {"drums/kick.wav", ""},
             {folder, "."},
         }) {
        EXPECT_EQ(sample_reference(c.file), c.reference) << c.file;
    }

    struct ToFile {
        std::string reference;
        fs::path file;
    };
    // Any ".." is refused, even in "drums/../x.wav", which would still end inside the folder. A
    // refusal is an empty path.
    for (const auto& c : std::vector<ToFile>{
             {"drums/kick.wav", folder / "drums/kick.wav"},
             {"./kick.wav", folder / "kick.wav"},
             {"/etc/x.wav", {}},
             {"../x.wav", {}},
             {"drums/../x.wav", {}},
             {"a/../../etc/passwd", {}},
             {"", {}},
         }) {
        EXPECT_EQ(resolve_sample_reference(c.reference), c.file) << c.reference;
    }
}

TEST(SampleReference, NoConfigurationRootRefusesBothWays) {
    test::TempHome home;
    unsetenv("XDG_CONFIG_HOME");
    // A relative HOME does not count as a root, so with XDG_CONFIG_HOME gone none is left.
    setenv("HOME", "relative/home", 1);
    EXPECT_TRUE(samples_dir().empty());
    EXPECT_EQ(sample_reference("/anything/x.wav"), "");
    EXPECT_TRUE(resolve_sample_reference("kick.wav").empty());
}

// The extension matches in any case but must be exactly .wav, and dot names are skipped for files
// and folders alike. "empty" is dropped because nothing below it is a sample, however many folders
// it holds.
TEST(ScanSamples, ListsOnlyVisibleWavFilesAndFoldersWithSamples) {
    test::TempDir dir;
    const fs::path root = dir.path() / "samples";
    for (const char* file : {"Kick.WAV", "snare.Wav", ".kick.wav", "pad.wave", "pad.wav.bak", "noext",
                             ".hidden/x.wav", "empty/inner/.keep", "b/one.wav", "A/two.wav", "c/three.wav"})
        touch(root / file);
    fs::create_directories(root / "empty" / "deeper");

    const SampleFolder tree = scan_samples(root);
    EXPECT_EQ(tree.name, "samples");
    EXPECT_EQ(entry_names(tree), (std::vector<std::string>{"A/", "b/", "c/", "Kick", "snare"}));
    // The shown name loses its extension, but the path keeps the spelling on disk.
    EXPECT_EQ(tree.files[0].path, root / "Kick.WAV");
}

TEST(ScanSamples, SortsCaseInsensitively) {
    test::TempDir dir;
    // Plain byte order would put Kick2 and Snare before kick, as capitals sort first.
    for (const char* file : {"Snare.wav", "kick.wav", "Kick2.wav"}) touch(dir.path() / file);
    EXPECT_EQ(entry_names(scan_samples(dir.path())), (std::vector<std::string>{"kick", "Kick2", "Snare"}));
}

// The file in the eighth folder is found. The x branch has its only sample in the ninth, so the
// whole branch counts as empty and vanishes.
TEST(ScanSamples, StopsEightFoldersDeep) {
    test::TempDir dir;
    touch(dir.path() / "1/2/3/4/5/6/7/8/eight.wav");
    touch(dir.path() / "x/2/3/4/5/6/7/8/9/nine.wav");
    const SampleFolder tree = scan_samples(dir.path());
    ASSERT_EQ(entry_names(tree), std::vector<std::string>{"1/"});
    const SampleFolder* node = &tree.folders[0];
    // Starts in folder "1", so seven steps reach "8".
    for (int depth = 2; depth <= 8; ++depth) {
        ASSERT_EQ(node->folders.size(), 1u) << depth;
        node = &node->folders[0];
    }
    EXPECT_EQ(entry_names(*node), std::vector<std::string>{"eight"});
}

// The name comes from the path itself, so it is set even when nothing exists there.
TEST(ScanSamples, MissingRootIsAnEmptyTree) {
    const SampleFolder tree = scan_samples("/nonexistent/velmorant/samples");
    EXPECT_EQ(tree.name, "samples");
    EXPECT_TRUE(tree.folders.empty());
    EXPECT_TRUE(tree.files.empty());
    EXPECT_TRUE(scan_samples({}).files.empty());
}

TEST(ScanSamples, SymlinkCycleEndsAtTheDepthLimit) {
    test::TempDir dir;
    touch(dir.path() / "loop/hit.wav");
    fs::create_directory_symlink(dir.path() / "loop", dir.path() / "loop" / "again");
    const SampleFolder tree = scan_samples(dir.path());
    ASSERT_EQ(tree.folders.size(), 1u);
    int depth = 0;
    // "loop" is level 1 and each "again" goes one deeper, up to level 8, which makes 7 steps.
    // Every level shows hit.wav through the link, so none is pruned as empty.
    for (const SampleFolder* node = &tree.folders[0]; !node->folders.empty(); node = &node->folders[0])
        ++depth;
    EXPECT_EQ(depth, 7);
}

} // namespace
} // namespace velmorant::ui
