#include "browser/preset_library.h"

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

TEST(DecodeFileStem, TurnsOnlyUpperCaseNonZeroEscapesBack) {
    struct Case {
        const char* stem;
        const char* name;
    };
    for (const Case c : {Case{"Kicks %2F Snares", "Kicks / Snares"}, Case{"Dark%2eBass", "Dark%2eBass"},
                         Case{"A%00B", "A%00B"}, Case{"50%", "50%"}, Case{"x%4", "x%4"}, Case{"%41%42", "AB"},
                         Case{"%G1", "%G1"}, Case{"100%25", "100%"}, Case{"", ""}}) {
        EXPECT_EQ(decode_file_stem(c.stem), c.name) << c.stem;
    }
}

TEST(ToLowerCopy, LowersOnlyAToZ) {
    struct Case {
        std::string text;
        std::string lowered;
    };
    for (const Case& c : std::vector<Case>{{"AbZ@[`{", "abz@[`{"},
                                           {"\xC3\x89"
                                            "CLAT",
                                            "\xC3\x89"
                                            "clat"},                         // É stays a capital
                                           {"\xC0\xC9\xDE", "\xC0\xC9\xDE"}, // Latin-1 capitals untouched
                                           {"", ""}}) {
        EXPECT_EQ(to_lower_copy(c.text), c.lowered) << c.text;
    }
}

TEST(PresetFolders, FactoryAndUserTests) {
    test::TempHome home;
    const fs::path root = presets_dir();
    ASSERT_EQ(root, home.config() / "velmorant" / "presets");
    EXPECT_EQ(user_presets_dir(), root / "User Presets");
    struct Case {
        fs::path path;
        bool factory;
        bool user;
    };
    fs::create_directories(root / "User Presets");
    for (const Case& c : std::vector<Case>{
             {root / "Factory Presets", true, false},
             {root / "Factory Presets/KICKS A/Kick.vlmrt", true, false},
             {root / "Factory Presets/../User Presets/x.vlmrt", false, true},
             {root / "User Presets", false, true},
             {root / "User Presets/sub/deeper", false, true},
             {root / "Community", false, false},
             {"", false, false},
         }) {
        EXPECT_EQ(is_factory_preset(c.path), c.factory) << c.path;
        EXPECT_EQ(is_user_preset_folder(c.path), c.user) << c.path;
    }
}

TEST(PresetFolders, NoConfigurationRoot) {
    test::TempHome home;
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(presets_dir().empty());
    EXPECT_TRUE(user_presets_dir().empty());
    EXPECT_FALSE(is_user_preset_folder("/anything"));
    EXPECT_FALSE(is_factory_preset("/Factory Presets"));
    const PresetFolder tree = scan_presets(presets_dir());
    EXPECT_TRUE(tree.name.empty() && tree.folders.empty() && tree.files.empty());
}

TEST(ScanPresets, ListsPresetFilesAndEveryFolderInOrder) {
    test::TempDir dir;
    const fs::path root = dir.path() / "presets";
    for (const char* file : {"alpha.vlmrt", "Beta.vlmrt", "Kick 2.vlmrt", "Kick.vlmrt", "UPPER.VLMRT",
                             ".hidden.vlmrt", "a.b.vlmrt", "Dark%2eBass.vlmrt", "50%.vlmrt", "Bass.mp3",
                             "Bass.wav", ".cache/x.vlmrt", "Kicks %2F Snares/one.vlmrt"})
        touch(root / file);
    fs::create_directories(root / "Empty");

    const PresetFolder tree = scan_presets(root);
    EXPECT_EQ(tree.name, "presets");
    EXPECT_EQ(entry_names(tree), (std::vector<std::string>{"Empty/", "Kicks / Snares/", "50%", "a.b", "alpha",
                                                           "Beta", "Dark%2eBass", "Kick", "Kick 2"}));
    EXPECT_TRUE(tree.folders[0].files.empty());
    EXPECT_EQ(scan_presets(root.string() + "/").name, "");
    EXPECT_EQ(scan_presets(root.string() + "/").files.size(), 7u);
}

TEST(ScanPresets, EqualNamesAreOrderedByPath) {
    test::TempDir dir;
    touch(dir.path() / "bass.vlmrt");
    touch(dir.path() / "Bass.vlmrt");
    const PresetFolder tree = scan_presets(dir.path());
    ASSERT_EQ(tree.files.size(), 2u);
    EXPECT_EQ(tree.files[0].path.filename(), "Bass.vlmrt");
    EXPECT_EQ(tree.files[1].path.filename(), "bass.vlmrt");
}

TEST(ScanPresets, FollowsLinksAndSkipsBrokenOnes) {
    test::TempDir dir;
    touch(dir.path() / "real/Pad.vlmrt");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    fs::create_symlink(dir.path() / "real/Pad.vlmrt", dir.path() / "Alias.vlmrt");
    fs::create_symlink(dir.path() / "gone.vlmrt", dir.path() / "Broken.vlmrt");
    fs::create_directory_symlink(dir.path(), dir.path() / "real" / "loop");
    const PresetFolder tree = scan_presets(dir.path());
    EXPECT_EQ(entry_names(tree), (std::vector<std::string>{"linked/", "real/", "Alias"}));
    EXPECT_EQ(tree.folders[0].path, dir.path() / "linked");
}

TEST(ScanPresets, StopsSixFoldersDown) {
    test::TempDir dir;
    touch(dir.path() / "1/2/3/4/5/6/six.vlmrt");
    touch(dir.path() / "1/2/3/4/5/6/7/seven.vlmrt");
    const PresetFolder tree = scan_presets(dir.path());
    const PresetFolder* node = &tree;
    for (int level = 1; level <= 6; ++level) {
        ASSERT_EQ(node->folders.size(), 1u) << level;
        node = &node->folders[0];
    }
    EXPECT_EQ(entry_names(*node), std::vector<std::string>{"six"});
}

} // namespace
} // namespace velmorant::ui
