/*
 * Tests the way sample files travel from the sample folder to the audio side. Each test works in a
 * temporary home: wav16 builds file bytes, write puts them on disk, and sampler_patch builds a
 * patch that refers to them by name. SampleBank::load publishes the samples a patch names as a
 * numbered set in current, and leaves the last set standing if nothing changed. The audio side
 * fetches the newest set with take, and a later load frees the sets older than that one, so sets
 * pile up while nobody takes. load_sample is also tested alone.
 */
#include "samples/sample_bank.h"

#include "samples/sample_folder.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// Builds a mono 16-bit PCM WAV with a 44-byte header; the limit test relies on that size.
std::vector<std::uint8_t> wav16(const std::vector<std::int16_t>& samples, std::uint32_t rate = 48000) {
    std::vector<std::uint8_t> b;
    // Lowest byte first, as WAV requires: -16384 is 0xC000 in 16 bits and is written as 00 C0.
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out the first eight bytes, so it is the 44 of the header less 8, plus
    // the data.
    put(36 + data_size, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(data_size, 4);
    for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    return b;
}

const auto write = test::write_bytes;

// A patch whose order list names `slots`, each a sampler with the given reference.
Patch sampler_patch(const std::vector<std::pair<int, std::string>>& slots, int count = -2) {
    Patch patch;
    for (const auto& [slot, reference] : slots) {
        Oscillator& osc = patch.oscillators[static_cast<std::size_t>(slot)];
        osc.kind = OscKind::Sampler;
        std::strncpy(osc.sample, reference.c_str(), sizeof osc.sample - 1);
        patch.osc_order.items[static_cast<std::size_t>(patch.osc_order.count++)] = slot;
    }
    // -2 stands for the true number of slots, which leaves -1 free for a test of a negative count.
    if (count != -2) patch.osc_order.count = count;
    return patch;
}

class SampleBankTest : public ::testing::Test {
protected:
    // Runs after the members are built, so home is in place before samples_dir() is asked for.
    void SetUp() override {
        write(samples_dir() / "kick.wav", wav16({16384, -16384}));
        write(samples_dir() / "snare.wav", wav16({8192}));
    }
    test::TempHome home;
};

TEST_F(SampleBankTest, LoadSampleResults) {
    write(samples_dir() / "big.wav", std::vector<std::uint8_t>(kMaxSampleFileBytes + 1, 0));
    write(samples_dir() / "song.mp3", {0xFF, 0xFB, 0x90, 0x00});
    // A well-formed WAV, so that its refusal comes from where it lies and not from what it holds.
    write(home.root() / "outside.wav", wav16({1}));
    struct Case {
        std::string reference;
        int result;
    };
    for (const Case& c : std::vector<Case>{{"", kSampleNone},
                                           {"kick.wav", kSampleLoaded},
                                           {"missing.wav", kSampleMissing},
                                           {"../../outside.wav", kSampleMissing},
                                           {"/etc/passwd", kSampleMissing},
                                           {"big.wav", kSampleUnreadable},
                                           {"song.mp3", kSampleUnreadable},
                                           {".", kSampleMissing}}) {
        dsp::SampleWav out;
        // 3 marks an untouched result: a failed load must not change out, while a good one sets
        // the 48000 that wav16 writes.
        out.sample_rate = 3;
        EXPECT_EQ(load_sample(c.reference, &out), c.result) << c.reference;
        EXPECT_EQ(out.sample_rate, c.result == kSampleLoaded ? 48000u : 3u) << c.reference;
    }
}

TEST_F(SampleBankTest, FileOfExactlyTheLimitIsRead) {
    // Two bytes a sample plus the 44 of the header add up to the limit exactly if the limit is
    // even, which the assertion checks.
    std::vector<std::uint8_t> bytes = wav16(std::vector<std::int16_t>((kMaxSampleFileBytes - 44) / 2, 0));
    ASSERT_EQ(bytes.size(), kMaxSampleFileBytes);
    write(samples_dir() / "limit.wav", bytes);
    dsp::SampleWav out;
    EXPECT_EQ(load_sample("limit.wav", &out), kSampleLoaded);
}

TEST_F(SampleBankTest, PublishesOnlyWhatChanged) {
    SampleBank bank;
    bank.load(Patch{});
    EXPECT_EQ(bank.current.load(), nullptr) << "a patch without samplers publishes nothing into a fresh bank";

    const Patch two = sampler_patch({{3, "kick.wav"}, {1, "snare.wav"}, {5, "kick.wav"}, {6, "Kick.wav"}});
    bank.load(two);
    const SampleSet* first = bank.current.load();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->generation, 1u);
    ASSERT_EQ(first->samples.size(), 2u) << "one entry per distinct reference; Kick.wav does not exist";
    // Samples follow the order list, not the slot numbers: slot 3 is named first, so kick.wav
    // precedes the snare.wav of slot 1.
    EXPECT_EQ(first->samples[0]->reference, "kick.wav");
    EXPECT_EQ(first->samples[1]->reference, "snare.wav");

    bank.load(two);
    EXPECT_EQ(bank.counter, 1u) << "the same patch twice publishes once";

    const Patch one = sampler_patch({{0, "kick.wav"}});
    bank.load(one);
    const SampleSet* second = bank.current.load();
    ASSERT_EQ(second->generation, 2u);
    // first can still be read after the second publish because take has not been called, so no set
    // has been freed.
    EXPECT_EQ(second->samples[0], first->samples[0]) << "an unchanged file keeps its decoded object";

    bank.load(Patch{});
    ASSERT_EQ(bank.current.load()->generation, 3u) << "dropping every sample publishes an empty set";
    EXPECT_TRUE(bank.current.load()->samples.empty());
}

TEST_F(SampleBankTest, ReplacedFileIsDecodedAgain) {
    SampleBank bank;
    const Patch patch = sampler_patch({{0, "kick.wav"}});
    bank.load(patch);
    auto before = bank.current.load()->samples[0];
    // Three samples instead of two make the file 50 bytes instead of 48, so it differs in size
    // even if both writes get the same time stamp.
    write(samples_dir() / "kick.wav", wav16({1, 2, 3}));
    bank.load(patch);
    auto after = bank.current.load()->samples[0];
    EXPECT_NE(before, after);
    EXPECT_EQ(after->wav.samples.size(), 3u);
}

TEST_F(SampleBankTest, OrderListCountIsBounded) {
    SampleBank bank;
    Patch patch = sampler_patch({{0, "kick.wav"}}, -1);
    bank.load(patch);
    EXPECT_EQ(bank.current.load(), nullptr) << "a negative count names no oscillator";
    patch.osc_order.count = 1000;
    bank.load(patch);
    ASSERT_NE(bank.current.load(), nullptr);
    EXPECT_EQ(bank.current.load()->samples.size(), 1u);
}

TEST_F(SampleBankTest, PresetReferencesCannotLeaveTheSampleFolder) {
    write(home.root() / "secret.wav", wav16({1}));
    SampleBank bank;
    bank.load(sampler_patch({{0, "../../secret.wav"}, {1, (home.root() / "secret.wav").string()}}));
    EXPECT_EQ(bank.current.load(), nullptr);
}

TEST_F(SampleBankTest, FreesOnlySetsOlderThanTheTakenOne) {
    SampleBank bank;
    const Patch a = sampler_patch({{0, "kick.wav"}});
    const Patch b = sampler_patch({{0, "snare.wav"}});
    for (int i = 0; i < 4; ++i) bank.load(i % 2 ? b : a);
    EXPECT_EQ(bank.sets.size(), 4u) << "with the audio thread stopped nothing is freed";
    ASSERT_EQ(bank.take()->generation, 4u);
    // Generations 1 to 3 go with this load. 4 stays, as the audio side may still be reading it,
    // and 5 is the new one.
    bank.load(a);
    ASSERT_EQ(bank.sets.size(), 2u);
    EXPECT_EQ(bank.sets[0]->generation, 4u);
    EXPECT_EQ(bank.sets[1]->generation, 5u);
}

TEST(SampleBankConcurrency, AudioThreadNeverSeesAFreedSet) {
    test::TempHome home;
    write(samples_dir() / "kick.wav", wav16(std::vector<std::int16_t>(256, 1000)));
    write(samples_dir() / "snare.wav", wav16(std::vector<std::int16_t>(128, -1000)));
    SampleBank bank;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        float sink = 0;
        while (!stop.load()) {
            // One block: take the newest set and read every sample of it, as the sampler does.
            if (const SampleSet* set = bank.take())
                for (const auto& s : set->samples)
                    for (float v : s->wav.samples) sink += v;
            blocks.fetch_add(1);
        }
        EXPECT_TRUE(std::isfinite(sink));
    });
    const Patch a = sampler_patch({{0, "kick.wav"}});
    const Patch b = sampler_patch({{0, "snare.wav"}, {1, "kick.wav"}});
    // Alternating patches make each load a change, which is why counter reaches 400.
    for (int i = 0; i < 400; ++i) bank.load(i % 2 ? b : a);
    while (blocks.load() < 100) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(bank.counter, 400u);
    EXPECT_LE(bank.sets.size(), 400u);
}

} // namespace
} // namespace velmorant::ui
