/*
 * Turns one slot of baked stereo audio into a WAV file with a hand-built 56-byte header, and keeps
 * the folder of such files near a size cap. An export creates the folder, prunes it, claims a
 * unique name with mkstemps and passes the open descriptor to the writer, which closes it whatever
 * happens. Both writers rely on the same check of slot, rate, length and sample count, and the
 * frame count it returns sizes header and data alike. No state is kept between calls: pruning
 * reads the folder afresh.
 */
#include "editor/bake_export.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "user/user_paths.h"

namespace velmorant::ui {

namespace {

// The limit is exact: 536870905 frames give 4294967288, and one more would give 2^32, which wraps
// to 0 in the header's 32-bit size.
constexpr double kLargestFrames = 536870905.0; // 8 x frames + 48 stays below 2^32
constexpr std::string_view kPrefix = "VELMORANT-";
constexpr std::string_view kSuffix = ".wav";

void put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The frames to write, 0 when the audio or slot is unusable.
std::uint32_t usable_frames(dsp::BakeAudio const& audio, int slot) {
    // The slot is checked before it indexes the keys.
    if (slot < 0 || slot >= dsp::kBakeSlots) return 0;
    auto const& samples = audio.keys[std::size_t(slot)];
    if (!samples || samples->empty()) return 0;
    if (!std::isfinite(audio.rate) || audio.rate < 1.0 || audio.rate > 768000.0) return 0;
    if (!std::isfinite(audio.beat_frames) || audio.beat_frames <= 0.0 || audio.beats <= 0) return 0;
    // A fractional length rounds up to a whole frame: 3 beats of 22050.5 frames are 66151.5, so
    // 66152 are written.
    double const frames = std::ceil(audio.beat_frames * audio.beats);
    if (!std::isfinite(frames) || frames < 1.0 || frames > kLargestFrames) return 0;
    // Samples are interleaved left and right, so a frame takes two. A buffer shorter than the
    // rounded length is refused, not padded.
    if (frames > double(samples->size() / 2)) return 0;
    return std::uint32_t(frames);
}

// One write may take only part of the data, so the loop moves on by what was accepted. An
// interrupted call is repeated; after another error the file may hold part of the data.
bool write_all(int descriptor, void const* data, std::size_t size) {
    auto const* at = static_cast<unsigned char const*>(data);
    while (size > 0) {
        ssize_t const wrote = ::write(descriptor, at, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

bool write_body(int descriptor, dsp::BakeAudio const& audio, int slot, std::uint32_t frames) {
    std::uint32_t const rate = std::uint32_t(std::lround(audio.rate));
    std::array<unsigned char, 56> header{};
    std::memcpy(&header[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 48 header bytes left plus 8 per frame,
    // so 48000 frames give 384048.
    put32(&header[4], 48 + 8 * frames);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    put32(&header[16], 16);
    // Format 3 is IEEE float, which is why the "fact" chunk with the frame count follows.
    put16(&header[20], 3);
    put16(&header[22], 2);
    put32(&header[24], rate);
    put32(&header[28], rate * 8);
    put16(&header[32], 8);
    put16(&header[34], 32);
    std::memcpy(&header[36], "fact", 4);
    put32(&header[40], 4);
    put32(&header[44], frames);
    std::memcpy(&header[48], "data", 4);
    put32(&header[52], 8 * frames);
    if (!write_all(descriptor, header.data(), header.size())) return false;
    float const* samples = audio.keys[std::size_t(slot)]->data();
    std::size_t const count = std::size_t(frames) * 2;
    // The host is little-endian on every platform the plug-in is built for.
    static_assert(sizeof(float) == 4);
    return write_all(descriptor, samples, count * sizeof(float));
}

} // namespace

bool write_bake_wav(int descriptor, dsp::BakeAudio const& audio, int slot) {
    if (descriptor < 0) return false;
    std::uint32_t const frames = usable_frames(audio, slot);
    bool ok = frames > 0 && write_body(descriptor, audio, slot, frames);
    // The close counts towards success, as some file systems report a failed write only then.
    if (::close(descriptor) != 0) ok = false;
    return ok;
}

bool write_bake_wav(std::filesystem::path const& path, dsp::BakeAudio const& audio, int slot) {
    // Checked before opening, because O_TRUNC would already have emptied an existing file.
    if (usable_frames(audio, slot) == 0) return false;
    int const descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    return write_bake_wav(descriptor, audio, slot);
}

std::string file_uri(std::filesystem::path const& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char const c : path.native()) {
        bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    uri += "\r\n";
    return uri;
}

std::string bake_file_prefix(int key) {
    static constexpr char const* kNames[12] = {"C",      "Csharp", "D",      "Dsharp", "E",      "F",
                                               "Fsharp", "G",      "Gsharp", "A",      "Asharp", "B"};
    // The second modulo keeps negative keys in 0..11: key -1 gives pitch 11 and octave -2, so
    // "B-2". Key 61 gives "Csharp4".
    int const pitch = ((key % 12) + 12) % 12;
    int const octave = (key - pitch) / 12 - 1;
    return std::string(kPrefix) + kNames[pitch] + std::to_string(octave) + "-";
}

std::filesystem::path bake_exports_dir() {
    std::filesystem::path const root = config_dir();
    return root.empty() ? root : root / "baked-exports";
}

void prune_bake_exports(std::filesystem::path const& folder, std::uintmax_t cap, std::int64_t keep_seconds) {
    struct Own {
        std::filesystem::path path;
        std::uintmax_t size;
        std::int64_t changed; // seconds since the epoch
    };
    std::vector<Own> files;
    std::uintmax_t total = 0;
    std::error_code error;
    // A missing or unreadable folder ends the loop through the error code, without an exception;
    // files collected up to then are still pruned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string const name = it->path().filename().string();
        // The length test comes first so that the suffix offset cannot wrap below zero and prefix
        // and suffix cannot overlap.
        if (name.size() < kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        struct stat info {};
        // lstat: a link is not ours to count or remove, whatever it points at; nor is a file of
        // another user, who may share the configuration folder or have put it there.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // Sparse files count by what they occupy on disk.
        std::uintmax_t const size = std::uintmax_t(info.st_blocks) * 512;
        files.push_back({it->path(), size, std::int64_t(info.st_mtime)});
        total += size;
    }
    // Oldest first, which lets either test below end the whole loop.
    std::sort(files.begin(), files.end(), [](Own const& a, Own const& b) { return a.changed < b.changed; });
    std::int64_t const now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (Own const& file : files) {
        if (total <= cap) break;
        if (now - file.changed < keep_seconds) break; // the rest are newer still
        // A file that could not be removed stays in the total, so the next older-than-limit file
        // is tried in its place.
        if (std::filesystem::remove(file.path, error)) total -= file.size;
    }
}

std::filesystem::path export_baked_key(std::filesystem::path const& folder, int key,
                                       dsp::BakeAudio const& audio, int slot) {
    if (folder.empty() || !folder.is_absolute()) return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    // Runs before the new file exists, so the folder may exceed the cap by that file until the
    // next export.
    prune_bake_exports(folder);
    std::string name = (folder / (bake_file_prefix(key) + "XXXXXX.wav")).string();
    // mkstemps overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy; the path is read back from it afterwards.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int const descriptor = ::mkstemps(buffer.data(), int(kSuffix.size()));
    if (descriptor < 0) return {};
    std::filesystem::path const path(buffer.data());
    // The descriptor is already closed here, even on failure, so only the file is left to remove.
    if (!write_bake_wav(descriptor, audio, slot)) {
        std::filesystem::remove(path, error);
        return {};
    }
    return path;
}

} // namespace velmorant::ui
