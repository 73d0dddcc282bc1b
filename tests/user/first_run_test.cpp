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

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(e.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A small table of files split into chunks like the module's own.
struct Content {
    explicit Content(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
        for (const auto& [path, text] : files_) {
            chunks_.emplace_back();
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            for (std::size_t at = 0; at < text.size(); at += 3)
                chunks_.back().push_back({bytes + at, std::min<std::size_t>(3, text.size() - at)});
        }
        for (std::size_t i = 0; i < files_.size(); ++i)
            assets_.push_back({files_[i].first.c_str(), chunks_[i].data(), chunks_[i].size()});
    }
    const FactoryAsset* data() const { return assets_.data(); }
    std::size_t size() const { return assets_.size(); }
    const FactoryAsset& operator[](std::size_t i) const { return assets_[i]; }

private:
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::vector<AssetChunk>> chunks_;
    std::vector<FactoryAsset> assets_;
};

TEST(PublishFileOnce, WritesOnceAndNeverReplaces) {
    test::TempDir dir;
    const Content content({{"a", "first content"}, {"b", "second"}});
    const fs::path target = dir.path() / "deep" / "file.bin";
    ASSERT_TRUE(publish_file_once(target, content[0]));
    EXPECT_EQ(read(target), "first content");
    EXPECT_TRUE(publish_file_once(target, content[1]));
    EXPECT_EQ(read(target), "first content");
    EXPECT_EQ(entries(dir.path() / "deep"), std::vector<std::string>{"file.bin"});

    fs::create_directories(dir.path() / "folder");
    EXPECT_FALSE(publish_file_once(dir.path() / "folder", content[0])) << "a folder in the way is not a file";
}

TEST(PublishFileOnceConcurrency, RacingWritersLeaveOneWholeFile) {
    test::TempDir dir;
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
    const fs::path marker = root / "factory-library-v1.done";
    const Content content(
        {{"KICKS A/Kick.vlmrt", "kick"}, {"KICKS A/Kick.mp3", "mp3"}, {"PADS/Air.vlmrt", "air"}});

    // A folder where a file must go stops the run before the marker.
    fs::create_directories(base / "PADS" / "Air.vlmrt");
    EXPECT_FALSE(install_factory_library(root, content.data(), content.size()));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(read(base / "KICKS A" / "Kick.vlmrt"), "kick") << "what was published stays";
    fs::remove(base / "PADS" / "Air.vlmrt");

    ASSERT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_EQ(read(marker), kFactoryMarkerText);
    EXPECT_EQ(read(base / "PADS" / "Air.vlmrt"), "air");

    // Deleted files stay deleted while the marker exists.
    fs::remove(base / "KICKS A" / "Kick.mp3");
    EXPECT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_FALSE(fs::exists(base / "KICKS A" / "Kick.mp3"));

    // Without the marker the missing files come back and a user's edit is kept.
    fs::remove(marker);
    std::ofstream(base / "KICKS A" / "Kick.vlmrt") << "edited";
    ASSERT_TRUE(install_factory_library(root, content.data(), content.size()));
    EXPECT_EQ(read(base / "KICKS A" / "Kick.vlmrt"), "edited");
    EXPECT_EQ(read(base / "KICKS A" / "Kick.mp3"), "mp3");
    for (const auto& e : entries(root)) EXPECT_EQ(e.find(".install-"), std::string::npos) << e;
}

TEST(InstallFactoryLibrary, RefusesPathsThatLeaveTheLibrary) {
    test::TempHome home;
    for (const char* bad : {"../escape.vlmrt", "/abs.vlmrt", "a/./b.vlmrt", ""}) {
        const Content content(std::vector<std::pair<std::string, std::string>>{{bad, "x"}});
        EXPECT_FALSE(install_factory_library(config_dir(), content.data(), content.size())) << bad;
    }
    EXPECT_FALSE(fs::exists(home.config() / "velmorant" / "escape.vlmrt"));
    EXPECT_FALSE(install_factory_library({}, nullptr, 0));
}

} // namespace
} // namespace velmorant::ui
