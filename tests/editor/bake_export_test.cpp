// A baked key as a file: its WAV bytes, the refusals that write nothing, its name and URI, the
// export into a folder of ours and the folder's cap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/bake_export.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using velmorant::dsp::BakeAudio;
using velmorant::test::TempDir;
using namespace velmorant::ui;

// A file that cannot be opened reads as an empty string, which the callers' size checks then
// catch.
std::string read_all(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four little-endian bytes from the highest down, whatever the host's byte order: 44 AC 00
// 00 gives 0xAC44 = 44100. The cast to unsigned char keeps bytes from 0x80 up from sign-extending
// into the higher bits. The caller must make sure that at + 4 bytes exist.
std::uint32_t u32(std::string const& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return v;
}

// A key of 48,000 frames at 44,100 Hz in slot 12, a ramp so every sample differs.
BakeAudio key_audio() {
    BakeAudio audio;
    audio.rate = 44100.0;
    audio.beat_frames = 12000.0;
    audio.beats = 4;
    // Holds 48,004 stereo frames, four more than the 4 * 12000 the beats ask for, so the tests can
    // tell a length taken from the beats from one taken from the buffer.
    auto samples = std::make_shared<std::vector<float>>(2 * 48004);
    for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = float(i) * 1e-5f - 0.5f;
    audio.keys[12] = samples;
    return audio;
}

TEST(BakeWav, AKeyIsWrittenAsStereoFloatWithItsHeader) {
    TempDir dir;
    BakeAudio const audio = key_audio();
    fs::path const path = dir.path() / "key.wav";
    ASSERT_TRUE(write_bake_wav(path, audio, 12));
    std::string const bytes = read_all(path);
    // 56 bytes of header plus 48000 frames * 2 channels * 4 bytes = 384000. The four spare frames
    // of the buffer are left out.
    ASSERT_EQ(bytes.size(), 384056u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own eight leading bytes: 384056 - 8.
    EXPECT_EQ(u32(bytes, 4), 384048u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // The word at 20 packs two 16-bit fields: format tag 3, IEEE float, in the low half and the
    // channel count in the high half.
    EXPECT_EQ(u32(bytes, 20) & 0xFFFF, 3u);
    EXPECT_EQ(u32(bytes, 20) >> 16, 2u);
    EXPECT_EQ(u32(bytes, 24), 44100u);
    // Bytes per second: 44100 frames * 8 bytes. The next word packs the 8-byte frame with 32 bits
    // per sample.
    EXPECT_EQ(u32(bytes, 28), 352800u);
    EXPECT_EQ(u32(bytes, 32), 8u | (32u << 16));
    EXPECT_EQ(bytes.substr(36, 4), "fact");
    EXPECT_EQ(u32(bytes, 44), 48000u);
    EXPECT_EQ(bytes.substr(48, 4), "data");
    EXPECT_EQ(u32(bytes, 52), 384000u);
    // Compares raw memory, so the samples must reach the file bit for bit; this expects a
    // little-endian host.
    EXPECT_EQ(std::memcmp(bytes.data() + 56, audio.keys[12]->data(), 384000), 0);
}

TEST(BakeWav, UnusableAudioWritesNothing) {
    struct Refusal {
        const char* label;
        int slot;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(BakeAudio&);
    };
    // Each row breaks one thing about an otherwise valid key. In the last, 4 * 12002 = 48008
    // frames are asked of a buffer that holds 48004.
    const Refusal cases[] = {
        {"slot -1", -1, [](BakeAudio&) {}},
        {"slot 25", 25, [](BakeAudio&) {}},
        {"empty slot", 11, [](BakeAudio&) {}},
        {"rate 0", 12, [](BakeAudio& a) { a.rate = 0.0; }},
        {"rate 800,000", 12, [](BakeAudio& a) { a.rate = 800000.0; }},
        {"rate NaN", 12, [](BakeAudio& a) { a.rate = std::numeric_limits<double>::quiet_NaN(); }},
        {"count 0", 12, [](BakeAudio& a) { a.beats = 0; }},
        {"length 0", 12, [](BakeAudio& a) { a.beat_frames = 0.0; }},
        {"too few floats", 12, [](BakeAudio& a) { a.beat_frames = 12002.0; }},
    };
    TempDir dir;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row so that one row's damage does not reach the next.
        BakeAudio audio = key_audio();
        c.spoil(audio);
        fs::path const path = dir.path() / "refused.wav";
        EXPECT_FALSE(write_bake_wav(path, audio, c.slot));
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(BakeWav, NamesAndUris) {
    // The octave is key / 12 - 1: key 60 gives C4, and 127 = 10 * 12 + 7 gives G9. Sharps are
    // spelled out as a word.
    const std::pair<int, const char*> names[] = {
        {0, "VELMORANT-C-1-"},      {11, "VELMORANT-B-1-"}, {60, "VELMORANT-C4-"},
        {61, "VELMORANT-Csharp4-"}, {127, "VELMORANT-G9-"},
    };
    for (auto const& [key, name] : names) EXPECT_EQ(bake_file_prefix(key), name) << key;
    // Escaping works on UTF-8 bytes, so one accented letter becomes two escapes, while the slashes
    // stay. In the literal a hex escape runs on through any hex digit that follows; here the n and
    // the dot end it.
    EXPECT_EQ(file_uri("/tmp/a b/\xC3\x9Cn\xC3\xAF.wav"), "file:///tmp/a%20b/%C3%9Cn%C3%AF.wav\r\n");
    EXPECT_EQ(file_uri("/a?b#c~d"), "file:///a%3Fb%23c~d\r\n");
}

TEST(BakeExport, AKeyLandsUnderAUniqueNameAndAFailedOneLeavesNothing) {
    TempDir dir;
    fs::path const folder = dir.path() / "config" / "baked-exports";
    BakeAudio const audio = key_audio();
    // The test does not create the folder itself, so the export has to cope with one that is not
    // there yet.
    fs::path const first = export_baked_key(folder, 60, audio, 12);
    fs::path const second = export_baked_key(folder, 60, audio, 12);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.filename().string().rfind("VELMORANT-C4-", 0), 0u);
    EXPECT_EQ(first.extension(), ".wav");
    EXPECT_EQ(read_all(first).size(), 384056u);

    EXPECT_TRUE(export_baked_key(folder, 60, audio, 3).empty()); // an empty slot
    // Still two entries: the refused export left neither a finished file nor a partial one behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_TRUE(export_baked_key("relative/folder", 60, audio, 12).empty());
    EXPECT_TRUE(export_baked_key({}, 60, audio, 12).empty());
    // Root is not held back by the permission bits, so this part would not fail as expected there.
    if (geteuid() != 0) {
        // Without the write bit the folder can be listed and entered, but no file can be created
        // in it.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_TRUE(export_baked_key(folder, 60, audio, 12).empty());
        // Write permission has to come back, or the files inside could not be deleted afterwards.
        fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST(BakeExport, TheCapRemovesOnlyOldOwnFilesOldestFirst) {
    TempDir dir;
    fs::path const folder = dir.path();
    auto file = [&](std::string const& name, std::uintmax_t size, int hours_old) {
        fs::path const path = folder / name;
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, 'w');
        // Closing flushes the data first; a later flush would set the modification time back to
        // now and spoil the age.
        out.close();
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours_old));
        return path;
    };
    // Sizes count as blocks on disk; 64 KiB files and a 100 KiB cap keep this small.
    fs::path const oldest = file("VELMORANT-C4-aaaaaa.wav", 65536, 72);
    fs::path const older = file("VELMORANT-D4-bbbbbb.wav", 65536, 48);
    fs::path const recent = file("VELMORANT-E4-cccccc.wav", 65536, 1);
    fs::path const foreign = file("other.wav", 65536, 96);
    fs::path const link = folder / "VELMORANT-F4-dddddd.wav";
    fs::create_symlink(foreign, link);
    // Three own files make 192 KiB. Dropping the oldest leaves 128, which fits under 150, so the
    // second stays. Had the foreign file or the link counted, the second would have gone too.
    prune_bake_exports(folder, 150 * 1024);
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(older));
    // 128 KiB is over 100, so the next oldest goes, and the 64 KiB left fit.
    prune_bake_exports(folder, 100 * 1024);
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::is_symlink(link));

    // Under the cap nothing goes.
    fs::path const kept = file("VELMORANT-G4-eeeeee.wav", 4096, 100);
    // 64 + 4 KiB is under the cap, so even a file 100 hours old stays: age alone removes nothing.
    prune_bake_exports(folder, 100 * 1024);
    EXPECT_TRUE(fs::exists(kept));
}

TEST(BakeExport, TheCapNeverRemovesAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    fs::path const theirs = dir.path() / "VELMORANT-C4-aaaaaa.wav";
    fs::path const mine = dir.path() / "VELMORANT-D4-bbbbbb.wav";
    for (fs::path const& path : {theirs, mine}) {
        // The temporary stream closes at the end of this statement, before the time is set below.
        std::ofstream(path, std::ios::binary) << std::string(65536, 'w');
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(72));
    }
    // Name pattern, size and age match the other file's, so with a cap of 0 the owner alone
    // decides which one stays.
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
    prune_bake_exports(dir.path(), 0);
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_FALSE(fs::exists(mine));
}

} // namespace
