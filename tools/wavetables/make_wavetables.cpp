// Builds the wavetable pack "wavetables-v1.bin": 12 tables of 33 frames, each frame the amplitudes of
// harmonics 1 to 64. Every table morphs across its frames from a calm to a bright or hollow timbre,
// so the position control always sweeps something audible. Run by the build; the output is
// deterministic, so the pack can be reviewed by rebuilding it.
//
//   make_wavetables OUTPUT
#include "io/byte_order.h"
#include "user/wavetable_pack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kTables = velmorant::kWavetables;
constexpr int kFrames = velmorant::kWavetableFrames;
constexpr int kHarmonics = velmorant::kWavetableHarmonics;
constexpr double kPi = 3.14159265358979323846;

using Frame = std::array<double, kHarmonics>; // index n-1 is harmonic n

// Gaussian bump on a log-frequency axis: a formant at harmonic `centre` with `width` octaves.
double formant(int n, double centre, double width) {
    const double octaves = std::log2(n / centre);
    return std::exp(-0.5 * (octaves / width) * (octaves / width));
}

// t runs from 0 (first frame) to 1 (last frame).
Frame table_frame(int table, double t) {
    Frame a{};
    for (int n = 1; n <= kHarmonics; ++n) {
        double v = 0.0;
        switch (table) {
        case 0: // sine growing into a saw: harmonics fade in from the bottom up
            v = (1.0 / n) * std::clamp(t * 24.0 - (n - 1) + 1.0, 0.0, 1.0);
            break;
        case 1: // saw into square: even harmonics fade out
            v = (n % 2 ? 1.0 : 1.0 - t) / n;
            break;
        case 2: // pulse width from 50 % down to a thin 5 % pulse
            v = std::abs(std::sin(kPi * n * (0.5 - 0.45 * t))) / n;
            break;
        case 3: // triangle into a hollow, reedy square
            v = n % 2 ? std::pow(1.0 / n, 2.0 - t) : 0.0;
            break;
        case 4: // vowel sweep "oo" - "ah" - "ee": two formants moving apart
            v = (formant(n, 2.0 + 4.0 * t, 0.35) + 0.6 * formant(n, 4.0 + 18.0 * t, 0.3)) / std::sqrt(n);
            break;
        case 5: // organ drawbars pulled out one by one (8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1')
            for (const auto& [harmonic, at] : std::array<std::pair<int, double>, 7>{
                     {{1, 0.0}, {2, 0.1}, {3, 0.25}, {4, 0.4}, {5, 0.55}, {6, 0.7}, {8, 0.85}}})
                if (n == harmonic) v = std::clamp((t - at) * 8.0 + (at == 0.0 ? 1.0 : 0.0), 0.0, 1.0) * 0.8;
            break;
        case 6: // bell-like: sparse upper partials rising out of a sine
            v = n == 1
                    ? 1.0
                    : ((n == 3 || n == 5 || n == 9 || n == 14 || n == 21 || n == 33) ? t * 0.7 / std::sqrt(n)
                                                                                     : 0.0);
            break;
        case 7: // hard-sync sweep: a resonant peak climbing through a saw
            v = (0.4 + 2.5 * formant(n, 1.0 + 30.0 * t * t, 0.18)) / n;
            break;
        case 8: // comb filter over a saw: notches drawing closer as the delay grows
            v = std::abs(std::cos(kPi * n * (0.05 + 0.2 * t))) / n;
            break;
        case 9: // digital: a fixed scatter of partials, fading from odd-only to all
        {
            std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u;
            h ^= h >> 15;
            const double weight = (h % 1000) / 1000.0;
            v = weight > 0.55 ? weight / std::sqrt(n) * (n % 2 ? 1.0 : t) : 0.0;
        } break;
        case 10: // soft into hard clipping of a sine: odd harmonics of a driven curve
            v = n % 2 ? std::pow(0.05 + 0.6 * t, (n - 1) / 2.0) / n : 0.0;
            break;
        default: // growl: a narrow peak climbing past a wide one that falls
            v = (formant(n, 3.0 + 12.0 * t, 0.2) + 0.6 * formant(n, 15.0 - 12.0 * t, 0.4)) / std::sqrt(n) +
                (n == 1 ? 0.5 : 0.0);
            break;
        }
        a[static_cast<std::size_t>(n - 1)] = v;
    }
    return a;
}

// Scales a frame so its waveform peaks at 0.9 over the harmonics the oscillator reads for this table.
void normalise(Frame& frame, int used) {
    double peak = 0.0;
    for (int i = 0; i < 2048; ++i) {
        const double p = i / 2048.0;
        double y = 0.0;
        for (int n = 1; n <= used; ++n)
            y += frame[static_cast<std::size_t>(n - 1)] * std::sin(2 * kPi * n * p);
        peak = std::max(peak, std::abs(y));
    }
    const double gain = peak > 1e-9 ? 0.9 / peak : 0.0;
    for (int n = 1; n <= kHarmonics; ++n) frame[static_cast<std::size_t>(n - 1)] *= n <= used ? gain : 0.0;
}

using velmorant::ui::io::append_le32;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wavetables OUTPUT\n");
        return 2;
    }
    std::vector<std::uint8_t> out;
    for (char c : {'V', 'L', 'W', 'T'}) out.push_back(static_cast<std::uint8_t>(c));
    for (int v : {1, kTables, kFrames, kHarmonics}) append_le32(out, static_cast<std::uint32_t>(v));
    for (int table = 0; table < kTables; ++table) {
        // The oscillator reads 24 harmonics of tables 0 to 3 and all 64 of the others.
        const int used = table < 4 ? 24 : kHarmonics;
        for (int f = 0; f < kFrames; ++f) {
            Frame frame = table_frame(table, f / double(kFrames - 1));
            normalise(frame, used);
            for (double v : frame) {
                const float value = static_cast<float>(v);
                std::uint32_t bits;
                std::memcpy(&bits, &value, 4);
                append_le32(out, bits);
            }
        }
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
