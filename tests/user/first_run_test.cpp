/*
 * Checks how files embedded in the program reach a user's configuration folder, singly and as a
 * whole library. Content turns literal strings into the chunked asset table that the installer
 * takes, and the installer then runs inside a temporary home. Marker files steer it: with none it
 * fills in what is missing, with only the v1 marker it upgrades files whose size and hash match an
 * earlier shipped version, and with the v2 marker it changes nothing. A run that fails writes no
 * v2 marker, so a later call tries again.
 */
#include "user/first_run.h"

#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

const auto read = test::read_text;

// Paths are made relative by text alone and sorted, because the iterator's order is unspecified.
// The folder must exist, or the iterator throws.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(e.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A small table of files split into chunks like the module's own.
struct Content {
    // Cuts each text into pieces of at most three bytes, so "kick" becomes "kic" and "k", and code
    // that used only the first chunk would publish a wrong file. An empty text gets no chunks at
    // all. The tables hold pointers into files_ and chunks_, so a copy of a Content would still
    // point into the one it was copied from.
    explicit Content(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
        for (const auto& [path, text] : files_) {
            chunks_.emplace_back();
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            for (std::size_t at = 0; at < text.size(); at += 3)
                chunks_.back().push_back({bytes + at, std::min<std::size_t>(3, text.size() - at)});
        }
        // Runs as a second pass because an asset stores the address and length of its chunk list,
        // and both can change while that list is still growing.
        for (std::size_t i = 0; i < files_.size(); ++i)
            assets_.push_back({files_[i].first.c_str(), chunks_[i].data(), chunks_[i].size()});
    }
    const FactoryAsset* data() const { return assets_.data(); }
    std::size_t size() const { return assets_.size(); }
    const FactoryAsset& operator[](std::size_t i) const { return assets_[i]; }

private:
    // Owns the paths and bytes. chunks_ points into these strings and assets_ points into both, so
    // this vector must not change after construction.
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::vector<AssetChunk>> chunks_;
    std::vector<FactoryAsset> assets_;
};

TEST(PublishFileOnce, WritesOnceAndNeverReplaces) {
    test::TempDir dir;
    const Content content({{"a", "first content"}, {"b", "second"}});
    const fs::path target = dir.path() / "deep" / "file.bin";
    // The folder "deep" does not exist yet, so publishing has to create it.
    ASSERT_TRUE(publish_file_once(target, content[0]));
    EXPECT_EQ(read(target), "first content");
    // Finding a file already there counts as success even though its bytes differ from the asset;
    // the return value says that a file is in place, not that this call wrote it.
    EXPECT_TRUE(publish_file_once(target, content[1]));
    EXPECT_EQ(read(target), "first content");
    EXPECT_EQ(entries(dir.path() / "deep"), std::vector<std::string>{"file.bin"});

    fs::create_directories(dir.path() / "folder");
    EXPECT_FALSE(publish_file_once(dir.path() / "folder", content[0])) << "a folder in the way is not a file";
}

// Eight threads publish to one path, even indices with 'x' and odd ones with 'y'. Losing the race
// is success too, hence eight good results. Which text wins is left open, but it must be one of
// the two in full, with no temporary beside it.
TEST(PublishFileOnceConcurrency, RacingWritersLeaveOneWholeFile) {
    test::TempDir dir;
    // At three bytes a chunk this makes 33334 chunks, the last holding a single byte, so a write
    // consists of many steps that another thread could interleave with.
    const std::string big(100000, 'x');
    const Content content({{"a", big}, {"b", std::string(100000, 'y')}});
    const fs::path target = dir.path() / "raced.bin";
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&, i] { ok += publish_file_once(target, content[static_cast<std::size_t>(i % 2)]) ? 1 : 0; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
    const std::string text = read(target);
    EXPECT_TRUE(text == big || text == std::string(100000, 'y'));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"raced.bin"});
}

TEST(InstallFactoryLibrary, InstallsOnceKeepsEditsAndRetriesAfterAFailure) {
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / "Factory Presets";
    const fs::path marker = root / "factory-library-v2.done";
    const fs::path first_marker = root / "factory-library-v1.done";
    const Content content(
        {{"KICKS A/Kick.vlmrt", "kick"}, {"KICKS A/Kick.mp3", "mp3"}, {"PADS/Air.vlmrt", "air"}});

    // A folder where a file must go stops the run before the marker.
    fs::create_directories(base / "PADS" / "Air.vlmrt");
    EXPECT_FALSE(install_factory_library(root, content.data(), content.size()));
    EXPECT_FALSE(fs::exists(marker));
    // Both KICKS A entries precede the blocked one in the table, so they are published before the
    // run fails.
    EXPECT_EQ(read(base / "KICKS A" / "Kick.vlmrt"), "kick") << "what was published stays";
    // The obstacle is an empty folder, which fs::remove can delete. The next call then picks up
    // where the failed one left off, with no cleanup needed.
    fs::remove(base / "PADS" / "Air.vlmrt");

    ASSERT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_EQ(read(marker), kFactoryLibraryMarkerText);
    EXPECT_EQ(read(first_marker), kFactoryMarkerText) << "an earlier build finds its library installed";
    EXPECT_EQ(read(base / "PADS" / "Air.vlmrt"), "air");

    // Deleted files stay deleted while the marker exists.
    fs::remove(base / "KICKS A" / "Kick.mp3");
    EXPECT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_FALSE(fs::exists(base / "KICKS A" / "Kick.mp3"));

    // Without the markers the missing files come back and a user's edit is kept.
    fs::remove(marker);
    // Both markers have to go. With the v1 marker left, this would be an account to upgrade and
    // not a fresh install.
    fs::remove(first_marker);
    std::ofstream(base / "KICKS A" / "Kick.vlmrt") << "edited";
    ASSERT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_EQ(read(base / "KICKS A" / "Kick.vlmrt"), "edited");
    EXPECT_EQ(read(base / "KICKS A" / "Kick.mp3"), "mp3");
    // No entry with this fragment in its name may remain after the failed, repeated and completed
    // runs above.
    for (const auto& e : entries(root)) EXPECT_EQ(e.find(".install-"), std::string::npos) << e;
}

// Expected hashes come from the module's own function, so the upgrade tests check how versions are
// matched, not the hash values themselves. The test of the shipped table is what ties the function
// to stored numbers.
std::uint64_t hash_of(const std::string& text) {
    return factory_file_hash(text.data(), text.size());
}

// An account that an earlier build set up: its marker, one file per way a user can leave a
// shipped file (untouched, edited, deleted), and this build bringing one file more.
TEST(InstallFactoryLibrary, AnUpgradeReplacesOnlyTheFilesStillAsShipped) {
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / "Factory Presets";
    // The six names cover the possible outcomes: replaced, left as edited, left deleted, replaced
    // from an older version, already up to date, and new in this build.
    const Content now({{"BASS/Kept.vlmrt", "new kept"},
                       {"BASS/Edited.vlmrt", "new edited"},
                       {"BASS/Deleted.vlmrt", "new deleted"},
                       {"BASS/Older.vlmrt", "new older"},
                       {"BASS/Current.vlmrt", "same bytes"},
                       {"BASS/Added.vlmrt", "added"}});
    // A row holds path, byte size and hash, and the size must equal the length of the hashed text:
    // "old kept" is 8. A path may occur in several rows, and matching one of them is enough to
    // count as shipped.
    const std::vector<ShippedFile> earlier = {
        {"BASS/Kept.vlmrt", 8, hash_of("old kept")},
        {"BASS/Edited.vlmrt", 10, hash_of("old edited")},
        {"BASS/Deleted.vlmrt", 11, hash_of("old deleted")},
        // Two earlier versions of one file: the first build's bytes are still recognised.
        {"BASS/Older.vlmrt", 5, hash_of("first")},
        {"BASS/Older.vlmrt", 6, hash_of("second")},
        {"BASS/Current.vlmrt", 10, hash_of("same bytes")},
        // Same size and path as a shipped file, other bytes: a user's file.
        {"BASS/Edited.vlmrt", 10, hash_of("user wrote")},
    };
    // Only the v1 marker is written, which selects the upgrade. Deleted.vlmrt is listed as shipped
    // but not created here, and that is how the installer can tell a deletion from a file that is
    // new, such as Added.vlmrt.
    test::touch(root / "factory-library-v1.done", kFactoryMarkerText);
    test::touch(base / "BASS" / "Kept.vlmrt", "old kept");
    // Ten bytes, the same as both rows for this path, so the size cannot tell it from a shipped
    // file and the hash has to.
    test::touch(base / "BASS" / "Edited.vlmrt", "user edits");
    test::touch(base / "BASS" / "Older.vlmrt", "first");
    test::touch(base / "BASS" / "Current.vlmrt", "same bytes");

    ASSERT_TRUE(install_factory_library(root, now.data(), now.size(), earlier.data(), earlier.size()));
    EXPECT_EQ(read(base / "BASS" / "Kept.vlmrt"), "new kept");
    EXPECT_EQ(read(base / "BASS" / "Edited.vlmrt"), "user edits");
    EXPECT_FALSE(fs::exists(base / "BASS" / "Deleted.vlmrt")) << "a shipped file the user deleted stays gone";
    EXPECT_EQ(read(base / "BASS" / "Older.vlmrt"), "new older");
    EXPECT_EQ(read(base / "BASS" / "Current.vlmrt"), "same bytes");
    EXPECT_EQ(read(base / "BASS" / "Added.vlmrt"), "added") << "a file no earlier build shipped arrives";
    EXPECT_EQ(read(root / "factory-library-v2.done"), kFactoryLibraryMarkerText);
    EXPECT_EQ(read(root / "factory-library-v1.done"), kFactoryMarkerText);
    for (const auto& e : entries(root)) EXPECT_EQ(e.find(".install-"), std::string::npos) << e;
    for (const auto& e : entries(base / "BASS")) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;

    // Once upgraded, the next start touches nothing, even a file put back as shipped.
    test::touch(base / "BASS" / "Kept.vlmrt", "old kept");
    EXPECT_TRUE(install_factory_library(root, now.data(), now.size(), earlier.data(), earlier.size()));
    EXPECT_EQ(read(base / "BASS" / "Kept.vlmrt"), "old kept");
}

// Six instances upgrade the same account at once. One of them may find Organ.vlmrt already
// replaced: its 60000 bytes then match no earlier row, yet the call must still report success. The
// final listing rules out temporaries left by instances that lost a race.
TEST(InstallFactoryLibraryConcurrency, InstancesUpgradingTogetherAllSucceed) {
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / "Factory Presets";
    const std::string big_old(50000, 'o');
    const std::string big_new(60000, 'n');
    const Content now({{"KEYS/Organ.vlmrt", big_new}, {"KEYS/Clav.vlmrt", "new clav"}});
    const std::vector<ShippedFile> earlier = {{"KEYS/Organ.vlmrt", big_old.size(), hash_of(big_old)},
                                              {"KEYS/Clav.vlmrt", 8, hash_of("old clav")}};
    test::touch(root / "factory-library-v1.done", kFactoryMarkerText);
    test::touch(base / "KEYS" / "Organ.vlmrt", big_old);
    test::touch(base / "KEYS" / "Clav.vlmrt", "old clav");

    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            ok +=
                install_factory_library(root, now.data(), now.size(), earlier.data(), earlier.size()) ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 6);
    EXPECT_EQ(read(base / "KEYS" / "Organ.vlmrt"), big_new);
    EXPECT_EQ(read(base / "KEYS" / "Clav.vlmrt"), "new clav");
    EXPECT_EQ(entries(base / "KEYS"), (std::vector<std::string>{"Clav.vlmrt", "Organ.vlmrt"}));
}

TEST(InstallFactoryLibrary, AnUpgradeThatCannotReplaceAFileWritesNoNewMarker) {
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / "Factory Presets";
    const Content now({{"PADS/Air.vlmrt", "new air"}, {"PADS/Warm.vlmrt", "new warm"}});
    const std::vector<ShippedFile> earlier = {{"PADS/Air.vlmrt", 7, hash_of("old air")},
                                              {"PADS/Warm.vlmrt", 8, hash_of("old warm")}};
    test::touch(root / "factory-library-v1.done", kFactoryMarkerText);
    test::touch(base / "PADS" / "Air.vlmrt", "old air");
    // A folder stands where the second file belongs, so Air.vlmrt can be replaced and Warm.vlmrt
    // cannot. The missing v2 marker is what lets a later start try again.
    fs::create_directories(base / "PADS" / "Warm.vlmrt");

    EXPECT_FALSE(install_factory_library(root, now.data(), now.size(), earlier.data(), earlier.size()));
    EXPECT_FALSE(fs::exists(root / "factory-library-v2.done"));
    EXPECT_EQ(read(base / "PADS" / "Air.vlmrt"), "new air") << "what was brought up to date stays";
}

// The module's own table describes the library it replaces: every entry names a file of this
// build's library, and the files this build ships that are unchanged are recognised as shipped.
TEST(InstallFactoryLibrary, TheShippedTableDescribesTheFactoryLibrary) {
    std::size_t earlier_count = 0;
    const ShippedFile* earlier = shipped_factory_files(earlier_count);
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    ASSERT_GT(earlier_count, 0u);
    std::size_t unchanged = 0;
    for (std::size_t i = 0; i < earlier_count; ++i) {
        bool known = false;
        // Stops at the first asset with the same path, so one table row adds at most one to the
        // unchanged count.
        for (std::size_t a = 0; a < count && !known; ++a) {
            if (std::string(assets[a].path) != earlier[i].path) continue;
            known = true;
            std::string bytes;
            // The hash covers the whole file, so the chunks are joined before hashing.
            for (std::size_t c = 0; c < assets[a].count; ++c)
                bytes.append(reinterpret_cast<const char*>(assets[a].chunks[c].data),
                             assets[a].chunks[c].size);
            // Files that changed since they shipped simply add nothing. One match is enough to
            // show that the hash function and the stored table agree.
            unchanged += bytes.size() == earlier[i].size && hash_of(bytes) == earlier[i].hash ? 1 : 0;
        }
        EXPECT_TRUE(known) << earlier[i].path;
    }
    EXPECT_GT(unchanged, 0u) << "no file of this library hashes as shipped: the hash or the table is wrong";
}

TEST(InstallFactoryLibrary, RefusesPathsThatLeaveTheLibrary) {
    test::TempHome home;
    // A parent step, an absolute path, a "." component and an empty path are each refused, and one
    // such entry makes the whole call fail.
    for (const char* bad : {"../escape.vlmrt", "/abs.vlmrt", "a/./b.vlmrt", ""}) {
        const Content content(std::vector<std::pair<std::string, std::string>>{{bad, "x"}});
        EXPECT_FALSE(install_factory_library(config_dir(), content.data(), content.size())) << bad;
    }
    EXPECT_FALSE(fs::exists(home.config() / "velmorant" / "escape.vlmrt"));
    // An empty root is an error even with no files to install, not a trivial success.
    EXPECT_FALSE(install_factory_library({}, nullptr, 0));
}

} // namespace
} // namespace velmorant::ui
