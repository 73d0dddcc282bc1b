// The local preview rendered through the real built module, as the editor renders it after a save:
// a factory preset saved into a temporary folder gets a WAV beside it that decodes as 44.1 kHz
// stereo 16-bit and is not silent, over an older preview. The second instance runs its whole
// start-up, so the process has a home of its own and the community origin stays at its ".invalid"
// default (answered at once, no lookup).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "dsp/sample_wav.h"
#include "io/fxp.h"
#include "samples/patch_preview.h"
#include "tests/support/files.h"
#include "tests/support/module_suite.h"
#include "tests/support/temp_home.h"
#include "tools/presets/preview_render.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> factory_preset(const std::string& path) {
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; assets && i < count; ++i) {
        if (path != assets[i].path) continue;
        for (std::size_t c = 0; c < assets[i].count; ++c)
            bytes.insert(bytes.end(), assets[i].chunks[c].data,
                         assets[i].chunks[c].data + assets[i].chunks[c].size);
    }
    return bytes;
}

class LocalPreviewModule : public test::ModuleSuite, public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* origin = std::getenv("VELMORANT_COMMUNITY_URL")) saved_origin_ = origin;
        unsetenv("VELMORANT_COMMUNITY_URL");
        ModuleSuite::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ModuleSuite::TearDownTestSuite();
        if (saved_origin_) setenv("VELMORANT_COMMUNITY_URL", saved_origin_->c_str(), 1);
    }

    static inline std::optional<std::string> saved_origin_;
};

TEST_F(LocalPreviewModule, AFactoryPresetGetsAPlayableWavBesideItsFile) {
    ASSERT_NE(factory_, nullptr) << error_;
    const std::vector<std::uint8_t> bytes = factory_preset("PADS/String Pad.vlmrt");
    ASSERT_FALSE(bytes.empty());
    std::string error;
    const fxp::DecodedPreset decoded =
        fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), &error);
    ASSERT_TRUE(decoded.valid) << error;

    test::TempDir folder;
    const fs::path preset = folder.path() / "String Pad.vlmrt";
    test::write_bytes(preset, bytes);
    const fs::path wav_path = folder.path() / "String Pad.wav";
    test::touch(wav_path, "an older preview");

    ASSERT_TRUE(render_local_preview(preset, decoded.patch, 0, factory_));
    const std::vector<std::uint8_t> wav = test::read_bytes(wav_path);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav[34], 16) << "16 bits per sample";
    dsp::SampleWav audio;
    ASSERT_TRUE(dsp::decode_sample_wav(wav, &audio));
    EXPECT_EQ(audio.sample_rate, 44100u);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_GE(audio.frames(), 11025u);
    float peak = 0.0f;
    double energy = 0.0;
    for (float s : audio.samples) {
        peak = std::max(peak, std::fabs(s));
        energy += static_cast<double>(s) * static_cast<double>(s);
    }
    EXPECT_NEAR(peak, 0.89f, 0.01f) << "normalised to the preview peak";
    EXPECT_GT(std::sqrt(energy / static_cast<double>(audio.samples.size())), 0.01) << "not silent";

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"String Pad.vlmrt", "String Pad.wav"})) << "no temporary left";

    // The instance was a complete one: it started up in this home as a first run would.
    EXPECT_TRUE(fs::exists(config_dir() / "factory-library-v1.done"));
}

} // namespace
} // namespace velmorant::ui
