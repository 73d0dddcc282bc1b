// What a user feels of the sample path: loading a large sample, a sampler's cost per output sample,
// and the preset previews: decoding and outlining the longest preview on the editor thread (against
// its 16.7 ms frame), mixing a clip into one 512-frame audio block, and rendering the local preview
// after a save, which freezes the editor for as long as it takes.
#include "assets/assets.h"
#include "dsp/sample_player.h"
#include "dsp/sample_wav.h"
#include "io/fxp.h"
#include "model/patch.h"
#include "samples/patch_preview.h"
#include "samples/preview_audio.h"
#include "samples/preview_player.h"
#include "samples/preview_shape.h"
#include "tests/samples/mpeg_fixture.h"
#include "tests/support/alloc_guard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vst3/factory.h"

namespace {

using namespace velmorant;

std::vector<std::uint8_t> stereo16_wav(std::size_t data_bytes) {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    b.reserve(data_bytes + 44);
    tag("RIFF");
    put(static_cast<std::uint32_t>(36 + data_bytes), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(48000, 4);
    put(48000 * 4, 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(static_cast<std::uint32_t>(data_bytes), 4);
    for (std::size_t i = 0; i < data_bytes; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
    return b;
}

void DecodeLargestSampleFile(benchmark::State& state) {
    const auto bytes = stereo16_wav(64u * 1024 * 1024 - 44);
    for (auto _ : state) {
        dsp::SampleWav wav;
        benchmark::DoNotOptimize(dsp::decode_sample_wav(bytes, &wav));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(DecodeLargestSampleFile)->Unit(benchmark::kMillisecond);

// One sampler oscillator (two heads, one fading) for one second of 48 kHz output.
void SamplerSecondOfAudio(benchmark::State& state) {
    dsp::SampleWav wav;
    wav.sample_rate = 44100;
    wav.channels = 2;
    for (int i = 0; i < 44100 * 4; ++i) {
        wav.samples.push_back(static_cast<float>(std::sin(i * 0.01)));
        wav.samples.push_back(static_cast<float>(std::cos(i * 0.01)));
    }
    const double ratio = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        dsp::SamplePlayer::Head heads[2];
        heads[0].sample = &wav;
        heads[0].gain = 1.0;
        heads[1] = heads[0];
        heads[1].position = 1000.5;
        heads[1].release = 1.0;
        double l = 0, r = 0;
        for (int i = 0; i < 48000; ++i)
            for (auto& head : heads) dsp::SamplePlayer::render_head(head, ratio, 48000.0, l, r, 1.0);
        benchmark::DoNotOptimize(l + r);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(48000.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SamplerSecondOfAudio)->Arg(100)->Arg(137)->Unit(benchmark::kMicrosecond);

// The longest MPEG preview the frame limit admits: 2,296 MPEG frames, about 60 s of 44.1 kHz stereo.
void DecodeLongestPreviewMp3(benchmark::State& state) {
    std::vector<std::uint8_t> const mp3 =
        test::first_mpeg_frames(test::lame_encode(test::sine_wav16(44100, 2, 2297 * 1152), 44100, 128), 2296);
    for (auto _ : state) {
        dsp::SampleWav wav;
        if (!ui::decode_preview_audio(mp3, &wav)) {
            state.SkipWithError("the longest preview did not decode (is the encoder installed?)");
            break;
        }
        benchmark::DoNotOptimize(wav.samples.data());
    }
}
BENCHMARK(DecodeLongestPreviewMp3)->Unit(benchmark::kMillisecond);

void PreviewShapeOfTheLongestPreview(benchmark::State& state) {
    dsp::SampleWav wav;
    wav.sample_rate = 44100;
    wav.channels = 2;
    wav.samples.resize(2 * ui::kMaxPreviewFrames);
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.013) * (i % 7 ? 0.5 : 0.9));
    for (auto _ : state) benchmark::DoNotOptimize(ui::preview_shape(wav));
}
BENCHMARK(PreviewShapeOfTheLongestPreview)->Unit(benchmark::kMillisecond);

// One audio block of a looping 44.1 kHz stereo clip played at 48 kHz; "allocations" must stay 0.
void PreviewMixBlock(benchmark::State& state) {
    auto clip = std::make_shared<dsp::SampleWav>();
    clip->sample_rate = 44100;
    clip->channels = 2;
    for (int i = 0; i < 44100 * 2 * 5; ++i) clip->samples.push_back(static_cast<float>(std::sin(i * 0.01)));
    ui::PreviewPlayer player;
    player.publish(clip, true);
    std::vector<float> left(512), right(512);
    player.mix(left.data(), right.data(), 512, 48000.0, 0.8f);
    test::AllocGuard guard;
    for (auto _ : state) {
        player.mix(left.data(), right.data(), 512, 48000.0, 0.8f);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["allocations"] = static_cast<double>(guard.count());
}
BENCHMARK(PreviewMixBlock)->Unit(benchmark::kMicrosecond);

// A HOME and XDG folders of the benchmark's own, so the instances it starts write no user's files;
// the community origin stays at its ".invalid" default.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorant-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) root_ = pattern;
        for (const char* name : {"home", "config", "cache"})
            std::filesystem::create_directories(root_ / name);
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        unsetenv("VELMORANT_COMMUNITY_URL");
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

bool factory_patch(const std::string& path, ui::Patch* patch) {
    std::size_t count = 0;
    const ui::FactoryAsset* assets = ui::factory_assets(count);
    for (std::size_t i = 0; assets && i < count; ++i) {
        if (path != assets[i].path) continue;
        std::vector<std::uint8_t> bytes;
        for (std::size_t c = 0; c < assets[i].count; ++c)
            bytes.insert(bytes.end(), assets[i].chunks[c].data,
                         assets[i].chunks[c].data + assets[i].chunks[c].size);
        const fxp::DecodedPreset decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size());
        if (!decoded.valid) return false;
        *patch = decoded.patch;
        return true;
    }
    return false;
}

// The whole local preview as the editor runs it after a save: a second instance from this module's
// factory, its start-up, the render and the file written beside the preset. The first render (the
// first-run installs of a fresh home) is left out of the timing.
void render_local_preview_of(benchmark::State& state, const ui::Patch& patch) {
    const ScratchHome home;
    Steinberg::IPluginFactory* const factory = GetPluginFactory();
    const std::filesystem::path preset = home.root() / "Bench.vlmrt";
    if (!ui::render_local_preview(preset, patch, 0, factory)) {
        state.SkipWithError("the preview did not render");
    } else {
        for (auto _ : state)
            if (!ui::render_local_preview(preset, patch, 0, factory)) {
                state.SkipWithError("the preview did not render");
                break;
            }
    }
    if (factory) factory->release();
}

void LocalPreviewDefaultPatch(benchmark::State& state) {
    render_local_preview_of(state, ui::Patch{});
}
BENCHMARK(LocalPreviewDefaultPatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The factory preset whose preview takes longest (measured over the whole library).
void LocalPreviewHeavyFactoryPreset(benchmark::State& state) {
    ui::Patch patch;
    if (!factory_patch("FX/Drone.vlmrt", &patch)) {
        state.SkipWithError("no such factory preset");
        return;
    }
    render_local_preview_of(state, patch);
}
BENCHMARK(LocalPreviewHeavyFactoryPreset)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
