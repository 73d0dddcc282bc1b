// Every factory sound auditioned as a musician tries it (tools/presets/audition.h: 48 kHz, Key
// Mapped Pitch on, keys 36, 48, 60, 72 and the ideal note each held 2 s with 3 s of release)
// and held to what the library promises: no offset, a sound at its own key, no cut to silence,
// and levels that do not jump from one preset to the next. The level bands compare presets, so
// the whole library is played once, in parallel, before the cases look at it. A failing case
// writes what it heard to test-output/factory-audition/.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "browser/preset_library.h"
#include "io/fxp.h"
#include "samples/patch_preview.h"
#include "tests/support/module_suite.h"
#include "tests/support/test_output.h"
#include "tools/presets/audition.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

constexpr double kOffsetLimit = 1e-3; // -60 dBFS
constexpr double kSilentLevel = 1e-3; // -60 dBFS RMS at the ideal note
constexpr double kBandDb = 4.0;       // around the class median
constexpr double kPeakLimitDb = -1.0;

class FactoryAudition : public test::ModuleSuite, public ::testing::Test {
public:
    static void SetUpTestSuite() {
        ModuleSuite::SetUpTestSuite();
        if (!factory_) return;
        std::size_t count = 0;
        const FactoryAsset* assets = factory_assets(count);
        std::vector<std::pair<std::string, Patch>> presets;
        for (std::size_t i = 0; assets && i < count; ++i) {
            if (fs::path(assets[i].path).extension() != kPresetExtension) continue;
            std::vector<std::uint8_t> bytes;
            for (std::size_t c = 0; c < assets[i].count; ++c)
                bytes.insert(bytes.end(), assets[i].chunks[c].data,
                             assets[i].chunks[c].data + assets[i].chunks[c].size);
            std::string error;
            const fxp::DecodedPreset decoded =
                fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), &error);
            Patch patch;
            if (decoded.valid) patch = decoded.patch;
            presets.emplace_back(
                decoded.valid ? assets[i].path : std::string("undecodable: ") + assets[i].path, patch);
        }
        all_ = new std::vector<Audition>(presets.size());
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < presets.size(); i = next++) {
                (*all_)[i] = audition(factory_, presets[i].second, presets[i].first);
                // The whole library's audio would take most of a gigabyte: only a take that will
                // be written for a failure keeps its samples.
                for (NoteTake& t : (*all_)[i].takes)
                    if (!faulty(t)) t.stereo = {};
            }
        };
        std::vector<std::thread> pool;
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    static void TearDownTestSuite() {
        delete all_;
        all_ = nullptr;
        ModuleSuite::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        ASSERT_NE(factory_, nullptr) << error_;
        ASSERT_NE(all_, nullptr);
        ASSERT_FALSE(all_->empty());
    }

    static bool faulty(const NoteTake& t) {
        return std::fabs(t.dc) >= kOffsetLimit || t.non_finite > 0 || t.zero_cut_frame >= 0;
    }

    static void keep(const Audition& a, const NoteTake& t) {
        fs::path name = fs::path("factory-audition") / a.path;
        name.replace_extension("");
        std::vector<std::uint8_t> wav;
        append_preview_wav(t.stereo, wav); // the header says 44.1 kHz: it plays 9 % slow
        test::write_test_file(name.string() + "-key" + std::to_string(t.key) + ".wav", wav);
    }

    static inline std::vector<Audition>* all_ = nullptr;
};

TEST_F(FactoryAudition, EveryPresetPlaysAtItsIdealNoteWithNoOffset) {
    for (const Audition& a : *all_) {
        ASSERT_FALSE(a.failed) << a.path << " could not be played";
        EXPECT_GT(a.ideal().held_rms, kSilentLevel)
            << a.path << " is silent at its ideal note " << a.ideal().key;
        for (const NoteTake& t : a.takes) {
            EXPECT_EQ(t.non_finite, 0u) << a.path << " key " << t.key;
            EXPECT_LT(std::fabs(t.dc), kOffsetLimit)
                << a.path << " key " << t.key << " holds an offset of " << t.dc;
            if (std::fabs(t.dc) >= kOffsetLimit || t.non_finite > 0) keep(a, t);
        }
    }
}

TEST_F(FactoryAudition, LevelsStayWithinTheirClassBand) {
    const double sustained = median_level_db(*all_, false);
    const double percussive = median_level_db(*all_, true);
    for (const Audition& a : *all_) {
        const double median = a.percussive ? percussive : sustained;
        EXPECT_NEAR(a.level_db, median, kBandDb)
            << a.path << (a.percussive ? " (percussive, peak)" : " (sustained, held RMS)")
            << " against the median " << median << " dBFS";
        EXPECT_LE(to_db(a.worst_peak), kPeakLimitDb)
            << a.path << " peaks at " << to_db(a.worst_peak) << " dBFS";
    }
}

// A release rings out: the rack is reset only once its tail has fallen silent.
TEST_F(FactoryAudition, NoNoteIsCutToSilenceWhileItSounds) {
    for (const Audition& a : *all_)
        for (const NoteTake& t : a.takes) {
            EXPECT_LT(t.zero_cut_frame, 0)
                << a.path << " key " << t.key << " steps to zero at frame " << t.zero_cut_frame;
            if (t.zero_cut_frame >= 0) keep(a, t);
        }
}

} // namespace
} // namespace velmorant::ui
