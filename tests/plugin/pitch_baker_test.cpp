// The pitch baker with its real render function: a private offline instance renders each key at
// the rate asked for, writes no log and starts no thread, and the engine plays the baked keys at
// their pitch ratios from the patch's ideal note, with keys of exactly four beats.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "plugin/bake_render.h"
#include "tests/dsp/pitch_measure.h"
#include "tests/dsp/wave_spectrum.h"
#include "tests/engine/engine_fixture.h"
#include "tests/host/process_block.h"
#include "tests/host/thread_count.h"
#include "tests/support/temp_home.h"

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using test::thread_count;

constexpr double kRate = 48000.0;
constexpr double kTempo = 240.0;               // one beat is a quarter second, so a bake is short
constexpr double kIdealHz = 261.6255653005986; // key 60

// One sine SUB oscillator designed at key 60.
ui::Patch sine_patch(ui::BakeBlock block) {
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.wave = 0;
    osc.on = 1;
    osc.level = 1.0f;
    osc.high_cut = 20000.0f;
    patch.osc_order.count = 1;
    patch.osc_order.items[0] = 0;
    patch.ideal_note = 60;
    patch.bake = block;
    return patch;
}

std::vector<double> left_of(std::vector<float> const& stereo) {
    std::vector<double> left;
    left.reserve(stereo.size() / 2);
    for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
}

// The private instance renders at the rate it is given (its engine follows the block context) and
// leaves nothing behind: no log, no user file, no thread beside the calling one.
TEST(PitchBakerRenderConcurrency, PrivateInstanceRendersAtTheRateWithoutLogOrThread) {
    for (double rate : {44100.0, 96000.0}) {
        test::TempHome home;
        std::atomic<bool> watching{true};
        std::atomic<int> most{0};
        std::thread watcher([&] {
            while (watching.load()) {
                most.store(std::max(most.load(), thread_count()));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Counted with the watcher running, so a sanitizer's helper thread is in the baseline too.
        while (most.load() == 0) std::this_thread::yield();
        int const before = thread_count();
        std::vector<float> out;
        std::atomic<bool> cancel{false};
        std::atomic<float> progress{0.0f};
        unsigned long const frames = static_cast<unsigned long>(rate); // one second
        bool const ok =
            render_bake_key(sine_patch({40, 1, 1}), 60, rate, 120.0, frames, out, cancel, progress);
        watching.store(false);
        watcher.join();

        ASSERT_TRUE(ok) << rate;
        ASSERT_EQ(out.size(), 2 * frames);
        EXPECT_NEAR(progress.load(), 0.95f, 1e-6f);
        std::vector<double> const heard = left_of(out);
        double const hz = test::measure_frequency(heard, heard.size() / 2, heard.size(), rate, kIdealHz, 0.1);
        if (std::fabs(test::cents(hz, kIdealHz)) > 1.0)
            test::write_heard(heard, "bake_render_" + std::to_string(static_cast<int>(rate)));
        EXPECT_NEAR(test::cents(hz, kIdealHz), 0.0, 1.0) << "rendered at " << rate << " Hz, heard " << hz;
        EXPECT_LE(most.load(), before) << "the render started no thread";
        bool any_file = false;
        for (fs::path const& root : {home.config(), home.cache(), home.home()})
            if (fs::exists(root) &&
                fs::recursive_directory_iterator(root) != fs::recursive_directory_iterator())
                any_file = true;
        EXPECT_FALSE(any_file) << "a private instance writes no log and no user file";
    }
}

TEST(PitchBakerRender, CancelledRenderFails) {
    std::vector<float> out;
    std::atomic<bool> cancel{true};
    std::atomic<float> progress{0.0f};
    EXPECT_FALSE(render_bake_key(sine_patch({40, 1, 1}), 60, kRate, 120.0, 4800, out, cancel, progress));
}

// The engine bakes keys 40..42 around ideal note 60 and plays them: key 40 sounds at the ideal
// note's pitch, each key above one semitone higher; every key is four beats and 4 frames long.
TEST(PitchBakerRenderConcurrency, BakedKeysPlayAtTheirPitchRatioAndLength) {
    test::TempHome home;
    std::unique_ptr<Engine> engine = test::make_synth(kRate);
    test::play_patch(*engine, sine_patch({40, 0, 2}));
    ASSERT_TRUE(engine->pitch_baker.start(render_bake_key));

    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(512, kRate));
    block->data().processMode = Steinberg::Vst::kOffline;
    block->context().state = Steinberg::Vst::ProcessContext::kTempoValid;
    block->context().tempo = kTempo;

    struct Case {
        int key;
        int semitones;
    };
    int previous = -1;
    for (Case c : {Case{40, 0}, Case{42, 2}, Case{41, 1}}) {
        std::vector<double> heard;
        for (int n = 0; n < 120; ++n) { // 1.28 s
            block->clear_inputs();
            if (n == 0) {
                if (previous >= 0) block->note_off(0, previous);
                block->note_on(0, c.key, 1.0f);
            }
            ASSERT_EQ(engine->process_block(block->data()), Steinberg::kResultOk);
            heard.insert(heard.end(), block->left().begin(), block->left().end());
        }
        previous = c.key;
        ASSERT_NE(engine->bake_audio, nullptr) << "the offline block waited for the bake";
        EXPECT_EQ(engine->bake_head.slot, dsp::kBakeRootSlot + c.key - 40);
        double const expected = kIdealHz * std::exp2(c.semitones / 12.0);
        double const hz =
            test::measure_frequency(heard, heard.size() / 3, heard.size(), kRate, expected, 0.03);
        double const off = test::cents(hz, expected);
        if (std::fabs(off) > 2.0) test::write_heard(heard, "baked_key_" + std::to_string(c.key));
        EXPECT_NEAR(off, 0.0, 2.0) << "key " << c.key << " heard " << hz;
    }

    dsp::BakeAudio const& audio = *engine->bake_audio;
    EXPECT_EQ(audio.rate, kRate);
    EXPECT_DOUBLE_EQ(audio.beat_frames, 12000.0);
    EXPECT_EQ(audio.beats, 4);
    for (int d = 0; d < dsp::kBakeSlots; ++d) {
        if (d >= 12 && d <= 14) {
            ASSERT_TRUE(audio.keys[d]) << d;
            EXPECT_EQ(audio.keys[d]->size(), 2u * (4 * 12000 + 4)) << d;
        } else {
            EXPECT_FALSE(audio.keys[d]) << d;
        }
    }
    EXPECT_EQ(engine->live.bake_ready.load(), 1);
}

} // namespace
} // namespace velmorant
