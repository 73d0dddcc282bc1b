// The factory library as the module carries it: the embedded table, what its first-run install
// leaves in a user's configuration root, every preset read back the way the browser and start-up
// read it, every preview decoded as the browser's player would, and the install rules against the
// real content.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "plugin/start_patch.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "user/first_run.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShippedPresets = 80;
constexpr std::size_t kMaxAssetPath = 48;

// Joins the chunks in table order, so the result can be compared with the whole content of an
// installed file.
std::string bytes_of(const FactoryAsset& asset) {
    std::string out;
    for (std::size_t i = 0; i < asset.count; ++i)
        out.append(reinterpret_cast<const char*>(asset.chunks[i].data), asset.chunks[i].size);
    return out;
}

// Returns pointers into the module's own table, which stays the owner. A null table gives an empty
// vector, and loops over it then check nothing; the count of kShippedPresets catches that case.
std::vector<const FactoryAsset*> table() {
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    std::vector<const FactoryAsset*> out;
    for (std::size_t i = 0; assets && i < count; ++i) out.push_back(assets + i);
    return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length is tested first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string without_extension(const std::string& path) {
    // Cuts at the last dot, so "PADS/Warm Pad.vlmrt" and "PADS/Warm Pad.mp3" both give "PADS/Warm
    // Pad". A path without a dot comes back whole, since rfind then yields npos.
    return path.substr(0, path.rfind('.'));
}

// Files below `dir` with their modification times, relative paths as keys.
std::map<std::string, fs::file_time_type> snapshot(const fs::path& dir) {
    // Keys use forward slashes, which lets a test erase an entry by a literal such as "PADS/Warm
    // Pad.vlmrt".
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = e.last_write_time();
    return out;
}

// What the browser's preview player needs of an MP3: it decodes to 44.1 kHz stereo audio.
struct DecodedPreview {
    // Set when decoding ran to the end of the stream and gave at least one frame. A file that
    // breaks off with an error leaves it false even if rate and channels were read.
    bool ok = false;
    long rate_hz = 0;
    int channels = 0;
    double seconds = 0.0;
    float peak = 0.0f;
};

DecodedPreview decode_mp3(const fs::path& file) {
    DecodedPreview d;
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return d;
    // Clearing the accepted formats first leaves the next call's as the sole choice, so the
    // samples arrive as 32-bit floats and fit the block. Mono stays allowed beside stereo so that
    // a mono file reports one channel and fails the channel check instead of being converted
    // unnoticed.
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(h, file.c_str()) == MPG123_OK) {
        int encoding = 0;
        if (mpg123_getformat(h, &d.rate_hz, &d.channels, &encoding) == MPG123_OK) {
            std::vector<float> block(4096);
            std::size_t done = 0, frames = 0;
            int rc = MPG123_OK;
            // mpg123_read takes and reports sizes in bytes, hence the sizeof factors. A format
            // notice is not an error and must not end the loop; the end of the file or a real
            // error does.
            while ((rc = mpg123_read(h, block.data(), block.size() * sizeof(float), &done)) == MPG123_OK ||
                   rc == MPG123_NEW_FORMAT) {
                const std::size_t n = done / sizeof(float);
                for (std::size_t i = 0; i < n; ++i) d.peak = std::max(d.peak, std::fabs(block[i]));
                // A full block of 4096 floats in stereo counts as 2048 frames. The max keeps a
                // channel count of zero from dividing by zero.
                frames += n / static_cast<std::size_t>(std::max(d.channels, 1));
            }
            d.ok = rc == MPG123_DONE && frames > 0;
            // For example, 88200 frames at 44100 Hz give 2.0 seconds.
            d.seconds = static_cast<double>(frames) / static_cast<double>(std::max(d.rate_hz, 1L));
        }
        mpg123_close(h);
    }
    // Runs whether or not the file opened, because the handle exists from mpg123_new on.
    mpg123_delete(h);
    return d;
}

TEST(FactoryTable, HoldsEveryPresetWithItsPreviewUnderSafeShortPaths) {
    std::set<std::string> presets, previews, all;
    for (const FactoryAsset* a : table()) {
        const std::string path = a->path;
        // The sets below would swallow a repeated path silently, so duplicates have to be caught
        // here.
        EXPECT_TRUE(all.insert(path).second) << "listed twice: " << path;
        EXPECT_LE(path.size(), kMaxAssetPath) << path;
        const fs::path p(path);
        EXPECT_FALSE(p.has_root_path()) << path;
        for (const fs::path& part : p) EXPECT_TRUE(part != "." && part != "..") << path;
        // "PADS/Warm Pad.vlmrt" has two parts, the folder and the file.
        EXPECT_EQ(std::distance(p.begin(), p.end()), 2) << "presets live one folder deep: " << path;
        // The stem must pass through the browser's own file naming unchanged, or the name shown
        // and the name on disk would differ.
        EXPECT_EQ(preset_file_stem(p.stem().string().c_str()), p.stem().string())
            << "a stem the browser would escape: " << path;
        if (ends_with(path, kPresetExtension))
            presets.insert(without_extension(path));
        else if (ends_with(path, ".mp3"))
            previews.insert(without_extension(path));
        else
            ADD_FAILURE() << "neither a preset nor a preview: " << path;
    }
    EXPECT_EQ(presets.size(), kShippedPresets);
    // Comparing the sets of extensionless paths finds both a preset without a preview and a
    // preview without a preset.
    EXPECT_EQ(previews, presets) << "every preset has exactly one preview of the same path";
}

// Installs the library into a temporary home before each test. A fatal failure in SetUp keeps the
// test body from running on a half-installed library.
class InstalledLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_factory_library(root));
        ASSERT_TRUE(fs::is_directory(base));
    }

    // Must stay the first member: members are initialised in declaration order, and config_dir()
    // below has to see the temporary home, not the real one.
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / kFactoryPresetFolder;
    const fs::path marker = root / "factory-library-v2.done";
    const fs::path first_marker = root / "factory-library-v1.done";
};

TEST_F(InstalledLibrary, EveryFileArrivesWithTheBytesOfTheModule) {
    for (const FactoryAsset* a : table()) {
        const fs::path file = base / a->path;
        ASSERT_TRUE(fs::is_regular_file(file)) << a->path;
        EXPECT_EQ(test::read_text(file), bytes_of(*a)) << a->path;
    }
    EXPECT_EQ(test::read_text(marker), kFactoryLibraryMarkerText);
}

TEST_F(InstalledLibrary, EveryPresetReadsBackAsAFactorySound) {
    int read = 0;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
        if (e.path().extension() != kPresetExtension) continue;
        const std::string where = e.path().lexically_relative(base).generic_string();
        std::string error;
        int ideal = -2;
        const std::optional<Patch> patch = read_preset(e.path(), &ideal, &error);
        // An unreadable preset ends the test, since the checks below dereference the patch; the
        // other mismatches are collected across the whole library.
        ASSERT_TRUE(patch) << where << ": " << error;
        ++read;
        EXPECT_EQ(std::string(patch->name), e.path().stem().string()) << where;
        EXPECT_STREQ(patch->author, "VELMORANT") << where;
        EXPECT_GE(patch->ideal_note, 0) << where;
        EXPECT_LE(patch->ideal_note, 127) << where;
        EXPECT_GE(patch->bpm, kMinRecommendedBpm) << where;
        EXPECT_LE(patch->bpm, kMaxRecommendedBpm) << where;
        int sounding = 0;
        // The order list holds indexes into the oscillator array, and its first count entries are
        // the ones in use.
        for (int i = 0; i < patch->osc_order.count; ++i) {
            const Oscillator& o = patch->oscillators[static_cast<std::size_t>(
                patch->osc_order.items[static_cast<std::size_t>(i)])];
            EXPECT_NE(o.kind, OscKind::Sampler) << where << ": factory sounds must work without user samples";
            EXPECT_EQ(o.sample[0], '\0') << where;
            // An oscillator counts as sounding when it has a kind, is switched on and has a level
            // above zero; a preset needs one of these to be heard.
            sounding += o.kind != OscKind::Empty && o.on && o.level > 0.0f ? 1 : 0;
        }
        EXPECT_GE(sounding, 1) << where;
        EXPECT_GE(patch->rack.count, 1) << where;
    }
    // Without this count an empty folder would pass, as the loop would have nothing to check.
    EXPECT_EQ(read, static_cast<int>(kShippedPresets));
}

TEST_F(InstalledLibrary, KicksAHoldsTheDefaultPresetThatStartUpLoads) {
    const fs::path kicks = base / kDefaultPresetFolder;
    ASSERT_TRUE(fs::is_directory(kicks));
    std::string error;
    const std::optional<Patch> patch = read_preset(kicks / kDefaultPresetFile, nullptr, &error);
    ASSERT_TRUE(patch) << error;
    EXPECT_EQ(presets_dir() / kFactoryPresetFolder, base) << "start-up looks below the library root";
    EXPECT_STREQ(patch->name, "Kick");
    EXPECT_TRUE(fs::is_regular_file(fs::path(kicks / kDefaultPresetFile).replace_extension(".mp3")));
}

TEST_F(InstalledLibrary, EveryPreviewDecodesToAFewSecondsOfNormalisedAudio) {
    int decoded = 0;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
        if (e.path().extension() != ".mp3") continue;
        const std::string where = e.path().lexically_relative(base).generic_string();
        const DecodedPreview d = decode_mp3(e.path());
        ASSERT_TRUE(d.ok) << where;
        ++decoded;
        EXPECT_EQ(d.rate_hz, 44100) << where;
        EXPECT_EQ(d.channels, 2) << where;
        EXPECT_GE(d.seconds, 0.25) << where;
        EXPECT_LE(d.seconds, 12.0) << where;
        EXPECT_GT(d.peak, 0.5f) << where << ": previews are normalised; this one is nearly silent";
        // Decoded MP3 samples can overshoot full scale a little, so the limit lies slightly above
        // 1.0.
        EXPECT_LT(d.peak, 1.05f) << where;
    }
    EXPECT_EQ(decoded, static_cast<int>(kShippedPresets));
}

TEST_F(InstalledLibrary, ASecondStartChangesNothing) {
    // Taken before the edits below, so the times are those of the first install. Comparing times
    // as well as paths also shows a file rewritten with identical bytes.
    const auto before = snapshot(base);
    const fs::path kick = base / kDefaultPresetFolder / kDefaultPresetFile;
    test::touch(kick, "the user's own kick");
    fs::remove(base / "PADS" / "Warm Pad.vlmrt");

    EXPECT_TRUE(install_factory_library(root));
    EXPECT_EQ(test::read_text(kick), "the user's own kick");
    EXPECT_FALSE(fs::exists(base / "PADS" / "Warm Pad.vlmrt")) << "a deleted factory file stays deleted";
    auto after = snapshot(base);
    // The edit itself changed the kick's time, so the kick is left out of both sides; its content
    // is checked above.
    after.erase(fs::path(kick).lexically_relative(base).generic_string());
    auto expected = before;
    expected.erase(fs::path(kick).lexically_relative(base).generic_string());
    // The deleted pad leaves the expected side alone, so its return would show up as an extra
    // entry.
    expected.erase("PADS/Warm Pad.vlmrt");
    EXPECT_EQ(after, expected);
}

TEST_F(InstalledLibrary, WithoutTheMarkerMissingFilesReturnAndEditsStay) {
    const fs::path kick = base / kDefaultPresetFolder / kDefaultPresetFile;
    const fs::path pad = base / "PADS" / "Warm Pad.vlmrt";
    // Read before the removal, to prove that the returned file has the factory bytes again.
    const std::string pad_bytes = test::read_text(pad);
    test::touch(kick, "the user's own kick");
    fs::remove(pad);
    // Both markers go, so that no trace of an earlier install is left to stop the next run.
    fs::remove(marker);
    fs::remove(first_marker);

    EXPECT_TRUE(install_factory_library(root));
    EXPECT_EQ(test::read_text(kick), "the user's own kick")
        << "a user's file of the same name is never replaced";
    EXPECT_EQ(test::read_text(pad), pad_bytes);
    EXPECT_TRUE(fs::exists(marker));
}

// Uses no fixture, because InstalledLibrary would have completed an install before the obstacle
// could be set up.
TEST(FactoryInstall, AFailedRunLeavesNoMarkerAndTheNextRunCompletesIt) {
    test::TempHome home;
    const fs::path root = config_dir();
    const fs::path base = root / "presets" / kFactoryPresetFolder;
    // A folder where a preset should go makes that file impossible to publish.
    const fs::path blocked = base / "LEADS" / "Saw Lead.vlmrt";
    fs::create_directories(blocked);

    EXPECT_FALSE(install_factory_library(root));
    EXPECT_FALSE(fs::exists(root / "factory-library-v1.done"));
    EXPECT_FALSE(fs::exists(root / "factory-library-v2.done"));

    // fs::remove deletes a folder only when it is empty, so this also relies on the failed run
    // having put nothing inside.
    fs::remove(blocked);
    EXPECT_TRUE(install_factory_library(root));
    EXPECT_TRUE(fs::exists(root / "factory-library-v2.done"));
    for (const FactoryAsset* a : table()) EXPECT_TRUE(fs::is_regular_file(base / a->path)) << a->path;
}

} // namespace
} // namespace velmorant::ui
