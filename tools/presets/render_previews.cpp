// Renders the audio preview of every factory preset through the built module, the way a host
// drives it: the module is loaded with dlopen, one full instance per preset gets the preset as its
// component state and plays the library's preview note pattern in offline mode at 44,100 Hz in
// blocks of 512 frames. Each preview is written as a 16-bit stereo WAV, peak-normalised like the
// editor's own local previews, for the encoder to turn into the shipped MP3.
//
//   render_previews MODULE_SO FACTORY_DIR WAV_DIR
//
// Prints one line per preset with the peak it rendered before normalising; exits 1 when a preset
// could not be rendered or rendered silence, so silent content is never shipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/fxp.h"
#include "tools/presets/preview_render.h"

namespace velmorant::ui {
namespace {

// Below this raw peak a preset counts as silent.
constexpr float kAudiblePeak = 1e-3f;

float peak_of(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

std::vector<std::uint8_t> read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const char* module_path, const std::filesystem::path& factory_dir,
        const std::filesystem::path& wav_dir) {
    PluginModule module(module_path);
    std::string load_error;
    Steinberg::IPluginFactory* factory = module.factory(&load_error);
    if (!factory) {
        std::fprintf(stderr, "render_previews: cannot load %s: %s\n", module_path, load_error.c_str());
        return 1;
    }
    std::vector<std::filesystem::path> presets;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(factory_dir))
        if (entry.is_regular_file() && entry.path().extension() == ".vlmrt") presets.push_back(entry.path());
    std::sort(presets.begin(), presets.end());

    int failures = 0;
    for (const std::filesystem::path& file : presets) {
        const std::filesystem::path relative = std::filesystem::relative(file, factory_dir);
        const std::vector<std::uint8_t> bytes = read_all(file);
        std::string error;
        const fxp::DecodedPreset decoded =
            fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), &error);
        std::vector<float> samples;
        if (!decoded.valid || !render_preview_samples(factory, decoded.patch, 0, samples)) {
            std::fprintf(stderr, "render_previews: %s: %s\n", relative.c_str(),
                         decoded.valid ? "the module did not render it" : error.c_str());
            ++failures;
            continue;
        }
        const float peak = peak_of(samples);
        std::printf("%-36s peak %7.4f  %5.2f s\n", relative.c_str(), static_cast<double>(peak),
                    static_cast<double>(samples.size()) / 2.0 / kPreviewRateHz);
        if (peak < kAudiblePeak) {
            std::fprintf(stderr, "render_previews: %s rendered silence\n", relative.c_str());
            ++failures;
            continue;
        }
        std::filesystem::path target = wav_dir / relative;
        target.replace_extension(".wav");
        std::filesystem::create_directories(target.parent_path());
        std::vector<std::uint8_t> wav;
        append_preview_wav(samples, wav);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        if (!out) {
            std::fprintf(stderr, "render_previews: cannot write %s\n", target.c_str());
            ++failures;
        }
    }
    factory->release();
    std::fprintf(stderr, "render_previews: %zu presets, %d failed\n", presets.size(), failures);
    return failures == 0 && !presets.empty() ? 0 : 1;
}

} // namespace
} // namespace velmorant::ui

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_previews MODULE_SO FACTORY_DIR WAV_DIR\n");
        return 2;
    }
    try {
        return velmorant::ui::run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_previews: %s\n", e.what());
        return 1;
    }
}
