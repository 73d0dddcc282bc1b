/*
 * Checks how the preset library turns a folder on disk into a tree of names, and how paths are
 * sorted into factory and user areas. The scanning tests build a small library in a temporary
 * folder, scan it once or more and compare the listed names, paths or entry counts. Together they
 * fix the order of entries, the treatment of links and the bounds on size and depth. The helpers
 * flatten or count the tree, so that a preset listed twice shows up as an extra entry.
 */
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
    // An escape needs two hex digits with letters in upper case: "%2F" becomes a slash, while
    // "%2e", "%G1" and the cut-short "%4" stay as written. "%00" also stays, which keeps zero
    // bytes out of names.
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
    // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, '`' and '{' those of 'a' and 'z', so
    // a range that is off by one is caught. Bytes from 0x80 up must pass unchanged, or UTF-8
    // sequences would be broken.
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
    // The path with ".." starts with the factory folder's text but leads to the user folder, so
    // comparing raw text would classify it wrongly. A folder counts as part of its own area, and
    // an empty path belongs to neither.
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
    // With no root the user folder is an empty path, which must not count as a prefix of
    // everything.
    EXPECT_FALSE(is_user_preset_folder("/anything"));
    EXPECT_FALSE(is_factory_preset("/Factory Presets"));
    // Scanning an empty path yields an empty tree, not the contents of the current folder.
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
    // Folders come before presets, and case is ignored, so "alpha" precedes "Beta". Decoded names
    // are compared, not file names: "Kick" precedes "Kick 2", although "Kick 2.vlmrt" sorts before
    // "Kick.vlmrt" because a space is lower than a dot. Hidden entries, other extensions and the
    // upper-case ".VLMRT" are missing.
    EXPECT_EQ(entry_names(tree), (std::vector<std::string>{"Empty/", "Kicks / Snares/", "50%", "a.b", "alpha",
                                                           "Beta", "Dark%2eBass", "Kick", "Kick 2"}));
    // Folder 0 is "Empty": a folder without presets is still listed.
    EXPECT_TRUE(tree.folders[0].files.empty());
    // The name is the last path component, which is empty after a trailing slash; the contents are
    // found all the same.
    EXPECT_EQ(scan_presets(root.string() + "/").name, "");
    EXPECT_EQ(scan_presets(root.string() + "/").files.size(), 7u);
}

TEST(ScanPresets, EqualNamesAreOrderedByPath) {
    test::TempDir dir;
    touch(dir.path() / "bass.vlmrt");
    touch(dir.path() / "Bass.vlmrt");
    // Ignoring case, both names are equal, so without a second key their order would depend on how
    // the file system returns them. By path, 'B' (0x42) comes before 'b' (0x62).
    const PresetFolder tree = scan_presets(dir.path());
    ASSERT_EQ(tree.files.size(), 2u);
    EXPECT_EQ(tree.files[0].path.filename(), "Bass.vlmrt");
    EXPECT_EQ(tree.files[1].path.filename(), "bass.vlmrt");
}

TEST(ScanPresets, FollowsFileLinksAndSkipsBrokenOnes) {
    test::TempDir dir;
    touch(dir.path() / "real/Pad.vlmrt");
    fs::create_symlink(dir.path() / "real/Pad.vlmrt", dir.path() / "Alias.vlmrt");
    fs::create_symlink(dir.path() / "gone.vlmrt", dir.path() / "Broken.vlmrt");
    fs::create_directory_symlink(dir.path() / "gone", dir.path() / "Gone");
    const PresetFolder tree = scan_presets(dir.path());
    // A link to a preset is listed under the link's own name, even though its target is listed
    // inside "real" too; the rule against repeats in the next tests concerns folder links.
    EXPECT_EQ(entry_names(tree), (std::vector<std::string>{"real/", "Alias"}));
}

// Counts folders and presets at every level below the given folder, but not that folder itself.
std::size_t entry_count(const PresetFolder& folder) {
    std::size_t count = folder.files.size() + folder.folders.size();
    for (const PresetFolder& sub : folder.folders) count += entry_count(sub);
    return count;
}

// Every folder path of the tree below `folder`, relative to `root`, each with a trailing '/', then
// every preset file, in tree order.
void collect_paths(const PresetFolder& folder, const fs::path& root, std::vector<std::string>& out) {
    for (const PresetFolder& sub : folder.folders) {
        out.push_back(sub.path.lexically_relative(root).string() + "/");
        collect_paths(sub, root, out);
    }
    for (const PresetFile& file : folder.files) out.push_back(file.path.lexically_relative(root).string());
}

TEST(ScanPresets, FolderLinksListNothingTwice) {
    struct Link {
        const char* at;     // below the library
        const char* target; // "@/..." lies in the library, "^/..." outside it
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        std::vector<std::string> listed; // below the library, links as they are named
    };
    // What the library lists without links. Cases that expect exactly this require the link to
    // vanish without a trace, not to appear as an empty folder.
    const std::vector<std::string> real = {"Factory Presets/", "Factory Presets/Bass/",
                                           "Factory Presets/Bass/Sub.vlmrt", "User Presets/",
                                           "User Presets/Mine.vlmrt"};
    // A folder link is dropped if it leads into the library, to its root or to a folder that holds
    // it. One to an outside folder is listed once: Pack leads to pack, Pack/Other to other, and
    // Back is dropped because pack is already on the list. That also ends the cycle.
    for (const Case& c : std::vector<Case>{
             {"a link to its own folder", {{"User Presets/self", "@/User Presets"}}, real},
             {"two links to their own folder",
              {{"User Presets/again", "@/User Presets"}, {"User Presets/more", "@/User Presets"}},
              real},
             {"a link to the library root", {{"User Presets/up", "@"}}, real},
             {"a link to the factory folder", {{"User Presets/Factory", "@/Factory Presets"}}, real},
             {"a link to a folder inside the library", {{"Sub", "@/Factory Presets/Bass"}}, real},
             {"a link to a folder that holds the library", {{"User Presets/all", "^/.."}}, real},
             {"a link to an outside folder",
              {{"User Presets/Pack", "^/pack"}},
              {"Factory Presets/", "Factory Presets/Bass/", "Factory Presets/Bass/Sub.vlmrt", "User Presets/",
               "User Presets/Pack/", "User Presets/Pack/Lead.vlmrt", "User Presets/Mine.vlmrt"}},
             {"an outside folder that links back to itself and to the library",
              {{"User Presets/Pack", "^/pack"},
               {"^/pack/again", "^/pack"},
               {"^/pack/home", "@/User Presets"}},
              {"Factory Presets/", "Factory Presets/Bass/", "Factory Presets/Bass/Sub.vlmrt", "User Presets/",
               "User Presets/Pack/", "User Presets/Pack/Lead.vlmrt", "User Presets/Mine.vlmrt"}},
             {"two outside folders that link to each other",
              {{"Pack", "^/pack"}, {"^/pack/Other", "^/other"}, {"^/other/Back", "^/pack"}},
              {"Factory Presets/", "Factory Presets/Bass/", "Factory Presets/Bass/Sub.vlmrt", "Pack/",
               "Pack/Other/", "Pack/Other/Pad.vlmrt", "Pack/Lead.vlmrt", "User Presets/",
               "User Presets/Mine.vlmrt"}},
         }) {
        test::TempDir dir;
        const fs::path root = dir.path() / "presets";
        const fs::path outside = dir.path() / "outside";
        touch(root / "Factory Presets/Bass/Sub.vlmrt");
        touch(root / "User Presets/Mine.vlmrt");
        touch(outside / "pack/Lead.vlmrt");
        touch(outside / "other/Pad.vlmrt");
        // Drops the marker and its slash, so "@/User Presets" becomes root / "User Presets". The
        // min handles a lone "@", where substr(2) would throw; it yields the root itself. Text
        // without a marker lies below the library.
        auto place = [&](const std::string& text) {
            if (text[0] == '@') return root / text.substr(std::min<std::size_t>(2, text.size()));
            if (text[0] == '^') return outside / text.substr(std::min<std::size_t>(2, text.size()));
            return root / text;
        };
        for (const Link& link : c.links) fs::create_directory_symlink(place(link.target), place(link.at));

        const PresetFolder tree = scan_presets(root);
        std::vector<std::string> listed;
        collect_paths(tree, root, listed);
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

TEST(ScanPresets, ManyLinksToOneFolderListItsPresetsOnce) {
    test::TempDir dir;
    const fs::path user = dir.path() / "User Presets";
    for (int i = 0; i < 200; ++i) touch(user / ("Preset " + std::to_string(i) + ".vlmrt"));
    for (const char* name : {"a", "b", "c", "d", "e"}) fs::create_directory_symlink(user, user / name);
    const PresetFolder tree = scan_presets(dir.path());
    // 200 presets and their folder make 201. Any of the five links that was followed would add to
    // that.
    EXPECT_EQ(entry_count(tree), 201u);
}

TEST(ScanPresets, StopsAtTheEntryBoundAfterTheRealFolders) {
    test::TempDir dir;
    const fs::path root = dir.path() / "presets";
    touch(root / "A/1.vlmrt");
    touch(root / "A/2.vlmrt");
    touch(root / "B/3.vlmrt");
    touch(dir.path() / "outside/4.vlmrt");
    // Named to come first, yet listed only after every real folder.
    fs::create_directory_symlink(dir.path() / "outside", root / "0 linked");
    struct Case {
        std::size_t bound;
        bool cut;
        std::size_t listed;
        bool link_listed;
    };
    // The whole tree has 7 entries: folders A, B and the link, and presets 1 to 4. A bound of 7
    // just fits and is not a cut. With 6 the link is still listed but its preset is not; with 5
    // the real entries use up the bound and the link is lost.
    for (const Case c : {Case{7, false, 7, true}, Case{6, true, 6, true}, Case{5, true, 5, false},
                         Case{2, true, 2, false}, Case{0, true, 0, false}}) {
        // Starts as the opposite of the expected value, so the scan must write the flag in both
        // outcomes.
        bool cut = !c.cut;
        const PresetFolder tree = scan_presets(root, &cut, c.bound);
        EXPECT_EQ(cut, c.cut) << c.bound;
        EXPECT_EQ(entry_count(tree), c.listed) << c.bound;
        // Although it is scanned last, the link still takes its sorted place at the front of the
        // folder list.
        EXPECT_EQ(!tree.folders.empty() && tree.folders[0].name == "0 linked", c.link_listed) << c.bound;
    }
}

TEST(ScanPresets, StopsSixFoldersDown) {
    test::TempDir dir;
    touch(dir.path() / "1/2/3/4/5/6/six.vlmrt");
    touch(dir.path() / "1/2/3/4/5/6/7/seven.vlmrt");
    const PresetFolder tree = scan_presets(dir.path());
    const PresetFolder* node = &tree;
    // The scanned root is level 0, so six steps down reach folder "6", the deepest one whose
    // presets are read.
    for (int level = 1; level <= 6; ++level) {
        ASSERT_EQ(node->folders.size(), 1u) << level;
        node = &node->folders[0];
    }
    // The list has no "7/": the folder beyond the bound is left out altogether, not shown as
    // empty.
    EXPECT_EQ(entry_names(*node), std::vector<std::string>{"six"});
}

} // namespace
} // namespace velmorant::ui
