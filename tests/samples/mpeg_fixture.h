// MPEG audio made at test time by the installed encoder: a sine written as a 16-bit WAV and encoded
// with `lame -t` (no Info frame, so every MPEG frame holds audio), and a walk over the stream's
// frame headers that counts and cuts whole MPEG frames independently of the decoder under test.
// Shared by the preview tests and benchmarks.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace velmorant::test {

// A 16-bit PCM WAV file of interleaved `samples` (within -1..1).
inline std::vector<std::uint8_t> pcm16_wav(std::uint32_t rate, int channels,
                                           std::vector<float> const& samples) {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](char const* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    std::uint32_t const data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    b.reserve(44 + data_bytes);
    tag("RIFF");
    put(36 + data_bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(rate, 4);
    put(rate * static_cast<std::uint32_t>(channels) * 2, 4);
    put(static_cast<std::uint32_t>(channels) * 2, 2);
    put(16, 2);
    tag("data");
    put(data_bytes, 4);
    for (float const v : samples)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(double{v} * 32767.0))), 2);
    return b;
}

// `frames` frames of a sine; a second channel carries it in opposite phase, so a mix-up shows.
inline std::vector<float> sine(std::uint32_t rate, int channels, std::size_t frames, double freq_hz = 440.0,
                               double amplitude = 0.5) {
    std::vector<float> out;
    out.reserve(frames * static_cast<std::size_t>(channels));
    double const pi = std::acos(-1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        double const v = amplitude * std::sin(2.0 * pi * freq_hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<float>(c == 0 ? v : -v));
    }
    return out;
}

inline std::vector<std::uint8_t> sine_wav16(std::uint32_t rate, int channels, std::size_t frames,
                                            double freq_hz = 440.0, double amplitude = 0.5) {
    return pcm16_wav(rate, channels, sine(rate, channels, frames, freq_hz, amplitude));
}

// `lame -t --quiet -q 9 -b <kbps> --resample <rate>` over `wav`, kept at the WAV's own `rate_hz`
// (44,100 or 48,000: MPEG-1, 1,152 frames per MPEG frame) where the encoder would lower it for a
// low bit rate; empty when the encoder cannot run.
inline std::vector<std::uint8_t> lame_encode(std::vector<std::uint8_t> const& wav, std::uint32_t rate_hz,
                                             int kbps = 96) {
    static std::atomic<int> serial{0};
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path const dir = fs::temp_directory_path(ec) / ("velmorant-mpeg-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(serial.fetch_add(1)));
    fs::create_directories(dir, ec);
    fs::path const in = dir / "in.wav";
    fs::path const out = dir / "out.mp3";
    std::vector<std::uint8_t> mp3;
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<char const*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    std::string const bit_rate = std::to_string(kbps);
    std::string const resample = rate_hz == 44100 ? "44.1" : std::to_string(rate_hz / 1000);
    std::string const in_text = in.string();
    std::string const out_text = out.string();
    char const* argv[] = {"lame",
                          "-t",
                          "--quiet",
                          "-q",
                          "9",
                          "-b",
                          bit_rate.c_str(),
                          "--resample",
                          resample.c_str(),
                          in_text.c_str(),
                          out_text.c_str(),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream file(out, std::ios::binary);
            mp3.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    fs::remove_all(dir, ec);
    return mp3;
}

// Byte offsets of the consecutive MPEG-1 layer III frames from `start`, plus the end of the last one.
inline std::vector<std::size_t> mpeg_frame_bounds(std::vector<std::uint8_t> const& b, std::size_t start = 0) {
    static constexpr int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<std::size_t> bounds{start};
    std::size_t at = start;
    while (at + 4 <= b.size()) {
        // Sync, MPEG-1, layer III.
        if (b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xFA) break;
        int const kbps = kKbps[b[at + 2] >> 4];
        int const rate = kRates[(b[at + 2] >> 2) & 3];
        if (kbps == 0 || rate == 0) break;
        std::size_t const length = static_cast<std::size_t>(144000 * kbps / rate + ((b[at + 2] >> 1) & 1));
        if (at + length > b.size()) break;
        at += length;
        bounds.push_back(at);
    }
    return bounds;
}

// The first `count` whole MPEG frames of `mp3` (all of them when it holds fewer).
inline std::vector<std::uint8_t> first_mpeg_frames(std::vector<std::uint8_t> const& mp3, std::size_t count) {
    std::vector<std::size_t> const bounds = mpeg_frame_bounds(mp3);
    std::size_t const end = bounds[std::min(count, bounds.size() - 1)];
    return {mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(end)};
}

} // namespace velmorant::test
