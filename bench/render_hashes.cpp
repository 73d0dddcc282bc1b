// Prints one hash per factory preset and scene of the engine's exact output, so that speed work
// which must not move a single bit can be checked against the build before it:
//   scripts/render-hashes.sh BASE_REVISION
// builds this program at both revisions and compares their lists. Scenes play tone, silence and
// tone again, with host parameters moved during the silence, so every shortcut taken at rest meets
// the state the sound left and the sound after it shows what the shortcut left behind.
//   velmorant_render_hashes [SCENE]   all scenes unless one is named
// Work that may move bits at rounding level only is measured instead (scripts/render-difference.sh):
//   VELMORANT_RENDER_KEEP=DIR    also writes each render's samples to DIR
//   VELMORANT_RENDER_AGAINST=DIR also prints each render's largest difference from DIR's, in dBFS
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "engine/engine.h"
#include "io/fxp.h"
#include "model/host_parameters.h"
#include "tests/host/process_block.h"

namespace velmorant {
namespace {

constexpr double kRate = 48000.0;

struct Hash {
    std::uint64_t value = 1469598103934665603ull;
    double peak = 0.0;
    void add(float sample) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(sample);
        for (int i = 0; i < 4; ++i) {
            value ^= bits & 0xffu;
            value *= 1099511628211ull;
            bits >>= 8;
        }
        double const magnitude = sample < 0.0f ? -double{sample} : double{sample};
        if (magnitude > peak) peak = magnitude;
    }
};

double pitch_value(double semitones) {
    return (semitones + 24.0) / 48.0;
}

double algorithm_value(int algorithm) {
    return algorithm / 2.0;
}

// One step of a scene: `blocks` blocks, with these events and changes in the first of them.
struct Step {
    int blocks = 0;
    std::vector<int> keys_on;
    std::vector<int> keys_off;
    std::vector<std::pair<std::uint32_t, double>> changes;
};

struct Scene {
    char const* name;
    int frames;   // per block
    bool rolling; // transport rolling at 120 BPM
    std::vector<Step> steps;
};

std::vector<Scene> scenes() {
    using namespace ui;
    return {
        // A note, its tail into the rack's reset, a note again.
        {"notes",
         256,
         false,
         {{188, {60}, {}, {}}, {1400, {}, {60}, {}}, {188, {64}, {}, {}}, {300, {}, {64}, {}}}},
        // The master stage shifted: each algorithm through tone, silence (short and long) and tone,
        // with the shift, the algorithm and the phase lock moved while it is silent.
        {"pitch",
         128,
         false,
         {{200, {57}, {}, {{kParamMasterPitch, pitch_value(5)}, {kParamPitchAlgorithm, algorithm_value(1)}}},
          {1300, {}, {57}, {}},
          {10, {}, {}, {{kParamMasterPitch, pitch_value(-7)}, {kParamMasterPitchPhaseLock, 1.0}}},
          {200, {62}, {}, {}},
          {40, {}, {62}, {{kParamPitchAlgorithm, algorithm_value(2)}}},
          {1300, {}, {}, {{kParamMasterPitch, pitch_value(5)}}},
          {200, {55}, {}, {}},
          {1300, {}, {55}, {{kParamPitchAlgorithm, algorithm_value(0)}}},
          {30, {}, {}, {{kParamMasterPitch, pitch_value(-7)}}},
          {200, {60}, {}, {}},
          {400, {}, {60}, {}}}},
        // A rolling transport in odd-sized blocks: a chord, its tail, a note, its tail.
        {"rolling",
         173,
         true,
         {{250, {48, 55, 60, 64, 67, 72, 76, 79}, {}, {}},
          {2000, {}, {48, 55, 60, 64, 67, 72, 76, 79}, {}},
          {250, {50}, {}, {}},
          {400, {}, {50}, {}}}},
    };
}

bool decode(ui::FactoryAsset const& asset, ui::Patch& patch) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t c = 0; c < asset.count; ++c)
        bytes.insert(bytes.end(), asset.chunks[c].data, asset.chunks[c].data + asset.chunks[c].size);
    fxp::DecodedPreset decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size());
    if (!decoded.valid) return false;
    patch = decoded.patch;
    return true;
}

Hash play(ui::Patch const& patch, Scene const& scene, std::vector<float>& samples) {
    auto synth = std::make_unique<Engine>();
    synth->change_rate(kRate);
    synth->apply_patch(0);
    *synth->live_patch = patch;
    synth->samples.load(*synth->live_patch);
    synth->apply_patch(0);
    auto block =
        std::make_unique<test::ProcessBlock>(test::BlockSetup{scene.frames, 2, kRate, scene.rolling, false});
    double beats = 0.0;
    Hash hash;
    for (Step const& step : scene.steps) {
        for (int b = 0; b < step.blocks; ++b) {
            block->clear_inputs();
            if (b == 0) {
                for (int key : step.keys_off) block->note_off(0, key);
                for (int key : step.keys_on) block->note_on(0, key, 0.8f);
                for (auto const& [id, value] : step.changes) block->parameter(id, 0, value);
            }
            if (scene.rolling) block->transport(true, 120.0, beats);
            synth->process_block(block->data());
            beats += scene.frames / kRate * 2.0;
            for (int s = 0; s < scene.frames; ++s) {
                float const left = block->left()[static_cast<std::size_t>(s)];
                float const right = block->right()[static_cast<std::size_t>(s)];
                hash.add(left);
                hash.add(right);
                samples.push_back(left);
                samples.push_back(right);
            }
        }
    }
    return hash;
}

// The file under `folder` that keeps one render's samples: the scene and the preset's place.
std::string kept_file(char const* folder, Scene const& scene, std::size_t index) {
    return std::string(folder) + "/" + scene.name + "-" + std::to_string(index) + ".f32";
}

// The largest difference between `samples` and those kept in `file`, in dBFS; +inf when the file is
// missing or of another length, -inf when every sample is equal.
double largest_difference_db(std::vector<float> const& samples, std::string const& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> kept(samples.size());
    in.read(reinterpret_cast<char*>(kept.data()), static_cast<std::streamsize>(kept.size() * sizeof(float)));
    if (!in || in.peek() != std::ifstream::traits_type::eof()) return HUGE_VAL;
    double largest = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(double{samples[i]} - double{kept[i]}));
    return 20.0 * std::log10(largest);
}

int run(char const* only) {
    char const* const keep = std::getenv("VELMORANT_RENDER_KEEP");
    char const* const against = std::getenv("VELMORANT_RENDER_AGAINST");
    std::size_t count = 0;
    ui::FactoryAsset const* assets = ui::factory_assets(count);
    int failures = 0;
    for (Scene const& scene : scenes()) {
        if (only && std::strcmp(only, scene.name) != 0) continue;
        for (std::size_t i = 0; assets && i < count; ++i) {
            std::string const path = assets[i].path;
            if (path.size() < 6 || path.compare(path.size() - 6, 6, ".vlmrt") != 0) continue;
            ui::Patch patch;
            if (!decode(assets[i], patch)) {
                std::fprintf(stderr, "render_hashes: %s does not decode\n", path.c_str());
                ++failures;
                continue;
            }
            std::vector<float> samples;
            Hash const hash = play(patch, scene, samples);
            std::printf("%-8s %-40s %016llx peak %.6f", scene.name, path.c_str(),
                        static_cast<unsigned long long>(hash.value), hash.peak);
            if (against)
                std::printf(" difference %.1f dBFS",
                            largest_difference_db(samples, kept_file(against, scene, i)));
            std::printf("\n");
            if (keep) {
                std::ofstream out(kept_file(keep, scene, i), std::ios::binary);
                out.write(reinterpret_cast<char const*>(samples.data()),
                          static_cast<std::streamsize>(samples.size() * sizeof(float)));
                if (!out) {
                    std::fprintf(stderr, "render_hashes: cannot write %s\n",
                                 kept_file(keep, scene, i).c_str());
                    ++failures;
                }
            }
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace
} // namespace velmorant

int main(int argc, char** argv) {
    return velmorant::run(argc > 1 ? argv[1] : nullptr);
}
