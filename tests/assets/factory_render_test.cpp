// Every factory sound played through the built module as a host plays it (the previews' own
// render: a full instance per preset, offline, 44.1 kHz, the preview note pattern on the preset's
// ideal note), measured: audible while the notes play, never clipped or broken, silent again
// after the last note. Also: a fresh instance starts with the default preset of "KICKS A". A
// failing case writes what it heard to factory-render-failures/ under the build folder.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "browser/preset_library.h"
#include "io/fxp.h"
#include "tests/support/module_suite.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_output.h"
#include "tools/presets/preview_render.h"
#include "user/first_run.h"
#include "user/user_paths.h"
#include "vst3/component.h"
#include "vst3/memory_stream.h"
#include "vst3/processor.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;

struct Preset {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const Preset& preset, std::ostream* os) {
    *os << preset.path;
}

std::vector<Preset> factory_presets() {
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    std::vector<Preset> out;
    for (std::size_t i = 0; assets && i < count; ++i) {
        const std::string path = assets[i].path;
        if (fs::path(path).extension() != kPresetExtension) continue;
        Preset p{path, {}};
        for (std::size_t c = 0; c < assets[i].count; ++c)
            p.bytes.insert(p.bytes.end(), assets[i].chunks[c].data,
                           assets[i].chunks[c].data + assets[i].chunks[c].size);
        out.push_back(std::move(p));
    }
    return out;
}

// Root mean square of frames [from, to) of an interleaved stereo render.
double rms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    to = std::min(to, stereo.size() / 2);
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i)
        sum += static_cast<double>(stereo[i]) * static_cast<double>(stereo[i]);
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

float peak(const std::vector<float>& stereo) {
    float p = 0.0f;
    for (float s : stereo) p = std::max(p, std::fabs(s));
    return p;
}

void keep_failure(const std::string& path, const std::vector<float>& stereo) {
    fs::path name = fs::path("factory-render") / path;
    name.replace_extension(".wav");
    std::vector<std::uint8_t> wav;
    append_preview_wav(stereo, wav);
    test::write_test_file(name.string(), wav);
}

class FactoryRender : public test::ModuleSuite, public ::testing::TestWithParam<Preset> {
public:
    static void SetUpTestSuite() { ModuleSuite::SetUpTestSuite(); }
    static void TearDownTestSuite() { ModuleSuite::TearDownTestSuite(); }
};

TEST_P(FactoryRender, PlaysWhileHeldAndFallsSilentAfterTheLastNote) {
    ASSERT_NE(factory_, nullptr) << error_;
    const Preset& preset = GetParam();
    std::string error;
    const fxp::DecodedPreset decoded =
        fxp::decode_preset_file(preset.bytes.data(), preset.bytes.data() + preset.bytes.size(), &error);
    ASSERT_TRUE(decoded.valid) << error;

    std::vector<float> out;
    std::size_t non_finite = 0;
    ASSERT_TRUE(render_preview_samples(factory_, decoded.patch, 0, out, &non_finite));
    const auto release = static_cast<std::size_t>(preview_last_release_frame(decoded.patch));
    const std::size_t frames = out.size() / 2;
    ASSERT_GT(frames, release + 44100 / 2);

    const double playing_db = 20.0 * std::log10(rms(out, 0, release) + 1e-12);
    // The last tenth of a second, at least 0.9 s after the last release.
    const double tail_db = 20.0 * std::log10(rms(out, frames - 4410, frames) + 1e-12);
    const float top = peak(out);

    EXPECT_EQ(non_finite, 0u);
    EXPECT_GT(playing_db, -40.0) << "barely audible while the notes play";
    EXPECT_LT(top, 1.0f) << "clips";
    EXPECT_LT(tail_db, -60.0) << "still sounding a second after the last note";
    if (HasFailure()) keep_failure(preset.path, out);
}

INSTANTIATE_TEST_SUITE_P(EveryFactoryPreset, FactoryRender, ::testing::ValuesIn(factory_presets()),
                         [](const ::testing::TestParamInfo<Preset>& param) {
                             std::string name;
                             for (char c : param.param.path)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

class StartUp : public test::ModuleSuite, public ::testing::Test {
public:
    static void SetUpTestSuite() { ModuleSuite::SetUpTestSuite(); }
    static void TearDownTestSuite() { ModuleSuite::TearDownTestSuite(); }
};

// The name field of a saved component state: after the header tag, program, gain, tempo and the
// length-prefixed patch blob.
std::string state_name(MemoryStream& state) {
    const char* data = state.getData();
    const auto size = static_cast<std::size_t>(state.getSize());
    if (size < 20 || std::memcmp(data, "0LVC", 4) != 0) return "<not a state>";
    std::int32_t blob = 0;
    std::memcpy(&blob, data + 16, 4);
    const std::size_t at = 20 + static_cast<std::size_t>(blob);
    if (blob < 0 || at + 128 > size) return "<damaged state>";
    return std::string(data + at, strnlen(data + at, 128));
}

TEST_F(StartUp, ANewInstanceStartsWithTheDefaultKick) {
    ASSERT_NE(factory_, nullptr) << error_;
    // The instance installs the library itself on its first start, as in a fresh user account.
    PClassInfo info{};
    ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
    void* object = nullptr;
    ASSERT_EQ(factory_->createInstance(info.cid, IComponent::iid, &object), kResultOk);
    auto* component = static_cast<IComponent*>(object);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_TRUE(fs::exists(config_dir() / "factory-library-v1.done"));
    MemoryStream state;
    EXPECT_EQ(component->getState(&state), kResultOk);
    EXPECT_EQ(state_name(state), "Kick") << "initialize did not load KICKS A's default preset";
    component->terminate();
    component->release();
}

} // namespace
} // namespace velmorant::ui
