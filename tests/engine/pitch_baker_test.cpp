// The pitch baker seen from the engine, with a stand-in render function: when requests are posted
// and made (debounce, offline wait, tempo tolerance, block problems), which bake the audio thread
// plays (token, rate, a failed re-bake), how publications are freed, and that the per-block
// request allocates nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/pitch_baker.h"
#include "engine_fixture.h"
#include "tests/host/process_block.h"
#include "tests/support/alloc_guard.h"

namespace velmorant {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRate = 48000.0;
constexpr double kTempo = 120.0;

ui::Patch bakeable_patch(ui::BakeBlock block) {
    ui::Patch patch;
    patch.ideal_note = 60;
    patch.bake = block;
    return patch;
}

// A render function that writes a constant and remembers how and when it was called.
struct FakeRender {
    std::mutex mutex;
    std::vector<Clock::time_point> calls;
    std::vector<double> rates;
    std::atomic<bool> fail{false};
    std::chrono::milliseconds delay{0};

    ui::BakeRenderFunction function() {
        return [this](ui::Patch const&, int, double rate, double, unsigned long frames,
                      std::vector<float>& out, std::atomic<bool> const&, std::atomic<float>&) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                calls.push_back(Clock::now());
                rates.push_back(rate);
            }
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            if (fail.load()) return false;
            out.assign(2 * frames, 0.25f);
            return true;
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls.size();
    }
};

class BakerFixture {
public:
    explicit BakerFixture(ui::BakeBlock block = {40, 1, 1}) : synth(test::make_synth(kRate)) {
        test::play_patch(*synth, bakeable_patch(block));
    }
    ui::BakeBlock request(bool offline, double tempo = kTempo, double rate = kRate) {
        return synth->request_bake(*synth->live_patch, offline, rate, tempo);
    }
    bool ready() const { return synth->live.bake_ready.load() != 0; }

    FakeRender render; // first, so the worker stops before it goes
    std::unique_ptr<Engine> synth;
};

TEST(PitchBakerPool, HalfTheHardwareThreadsAtMostSix) {
    struct Case {
        unsigned hardware;
        int workers;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{8, 4}, Case{12, 6},
                   Case{16, 6}, Case{64, 6}})
        EXPECT_EQ(ui::bake_workers(c.hardware), c.workers) << c.hardware;
}

TEST(PitchBakerKeys, FourBeatsAndFourSpareFrames) {
    EXPECT_EQ(ui::bake_key_frames(48000.0, 120.0), 96004u);
    EXPECT_EQ(ui::bake_key_frames(44100.0, 140.0), 75604u); // ceil(75600) exactly
    EXPECT_EQ(ui::bake_key_frames(44100.0, 133.0), 79583u); // ceil(79578.95) + 4
}

// What one block posts, judged by the request serial, without a worker.
TEST(PitchBakerRequest, PostsOnlyWhatChanged) {
    BakerFixture f;
    ui::PitchBaker& baker = f.synth->pitch_baker;
    EXPECT_EQ(f.request(false), (ui::BakeBlock{40, 1, 1}));
    EXPECT_EQ(baker.posted, 1u) << "a dirty engine posts";
    EXPECT_EQ(baker.slot.patch, *f.synth->live_patch);
    EXPECT_EQ(baker.slot.token, f.synth->bake_token);
    f.request(false);
    EXPECT_EQ(baker.posted, 1u) << "nothing changed";
    f.request(false, kTempo + 0.005);
    EXPECT_EQ(baker.posted, 1u) << "a tempo wobble of 0.005 BPM is no change";
    f.request(false, kTempo + 0.02);
    EXPECT_EQ(baker.posted, 2u) << "a larger tempo change re-bakes";
    f.request(false, kTempo + 0.02, 44100.0);
    EXPECT_EQ(baker.posted, 3u) << "a new rate re-bakes";
    f.synth->bake_dirty = 1;
    f.request(false, kTempo + 0.02, 44100.0);
    EXPECT_EQ(baker.posted, 4u) << "an edit re-bakes";
    f.synth->live.bake_draft.store(ui::pack_bake_draft({45, 1, 1}));
    f.request(false, kTempo + 0.02, 44100.0);
    EXPECT_EQ(baker.posted, 5u) << "the editor's draft block takes over";
    EXPECT_EQ(baker.slot.block, (ui::BakeBlock{45, 1, 1}));
}

TEST(PitchBakerRequest, TryLockFailureLeavesThePostForTheNextBlock) {
    BakerFixture f;
    {
        std::lock_guard<std::mutex> hold(f.synth->pitch_baker.mutex);
        EXPECT_EQ(f.request(false), (ui::BakeBlock{40, 1, 1}));
    }
    EXPECT_EQ(f.synth->pitch_baker.posted, 0u);
    EXPECT_EQ(f.synth->bake_dirty, 1);
    f.request(false);
    EXPECT_EQ(f.synth->pitch_baker.posted, 1u);
}

// A block problem drops the bake once, reports no block and fades a sounding baked key.
TEST(PitchBakerRequest, ClearingTheIdealNoteDropsTheBake) {
    BakerFixture f;
    f.request(false);
    f.synth->bake_head.slot = 13;
    f.synth->live.bake_busy.store(1);
    f.synth->live_patch->ideal_note = -1;
    EXPECT_EQ(f.request(false), (ui::BakeBlock{-1, 5, 5}));
    EXPECT_EQ(f.synth->pitch_baker.posted, 2u);
    EXPECT_EQ(f.synth->pitch_baker.slot.valid, 0);
    EXPECT_EQ(f.synth->live.bake_busy.load(), 0);
    EXPECT_EQ(f.synth->bake_head.slot, -1);
    EXPECT_EQ(f.synth->bake_fade.slot, 13);
    f.request(false);
    EXPECT_EQ(f.synth->pitch_baker.posted, 2u) << "a dropped bake is dropped once";
}

std::shared_ptr<dsp::BakeAudio> filled_bake(double rate, int first, int last) {
    auto audio = std::make_shared<dsp::BakeAudio>();
    audio->rate = rate;
    audio->beat_frames = 60.0 * rate / kTempo;
    for (int d = first; d <= last; ++d)
        audio->keys[d] =
            std::make_shared<const std::vector<float>>(2 * ui::bake_key_frames(rate, kTempo), 0.1f);
    return audio;
}

// Only a bake for the current patch application, at the engine's rate, with every key, is played.
TEST(PitchBakerTakeOver, PlaysOnlyACompleteBakeForThisPatchAndRate) {
    struct Case {
        const char* name;
        double bake_rate;
        int token_offset;
        int first, last;
        bool played, ready;
    };
    for (Case c : {Case{"matching", kRate, 0, 11, 13, true, true},
                   Case{"other rate", 44100.0, 0, 11, 13, false, false},
                   Case{"older patch", kRate, -1, 11, 13, false, false},
                   Case{"missing key", kRate, 0, 11, 12, true, false}}) {
        BakerFixture f;
        f.request(false);
        auto audio = filled_bake(c.bake_rate, c.first, c.last);
        f.synth->pitch_baker.publish(audio, f.synth->bake_token + c.token_offset);
        f.request(false);
        EXPECT_EQ(f.synth->bake_audio == audio.get(), c.played) << c.name;
        EXPECT_EQ(f.ready(), c.ready) << c.name;
    }
}

// publish frees a record only once the audio thread has taken a newer one.
TEST(PitchBakerPublications, FreedOnlyAfterANewerOneWasTaken) {
    ui::PitchBaker baker;
    std::weak_ptr<const dsp::BakeAudio> first, second;
    {
        auto a = filled_bake(kRate, 12, 12);
        first = a;
        baker.publish(a, 1);
    }
    {
        auto b = filled_bake(kRate, 12, 12);
        second = b;
        baker.publish(b, 1);
    }
    EXPECT_FALSE(first.expired()) << "nothing taken yet";
    EXPECT_EQ(baker.take()->serial, 2u);
    EXPECT_FALSE(first.expired()) << "freed only by the next publish";
    baker.publish(filled_bake(kRate, 12, 12), 1);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired()) << "the taken one stays while the audio thread may read it";
    EXPECT_EQ(baker.publications.size(), 2u);
    baker.take();
    baker.publish(nullptr, 1);
    EXPECT_TRUE(second.expired());
}

// The worker publishes as fast as it can while the audio thread takes and reads; every record the
// audio thread holds must still be alive (ThreadSanitizer and AddressSanitizer watch this).
TEST(PitchBakerConcurrency, PublicationsOutliveTheAudioThreadsReads) {
    constexpr std::uint64_t kPublications = 3000;
    ui::PitchBaker baker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (std::uint64_t i = 1; i <= kPublications; ++i) {
            auto audio = std::make_shared<dsp::BakeAudio>();
            audio->rate = double(i);
            baker.publish(std::move(audio), i);
        }
        done.store(true);
    });
    std::uint64_t last = 0, mismatches = 0, backwards = 0;
    while (!done.load() || last < kPublications) {
        if (ui::PitchBaker::Publication const* p = baker.take()) {
            if (p->audio->rate != double(p->serial) || p->token != p->serial) ++mismatches;
            if (p->serial < last) ++backwards;
            last = p->serial;
        }
    }
    worker.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(backwards, 0u);
    baker.publish(nullptr, 0);
    EXPECT_LE(baker.publications.size(), 2u) << "everything older than the taken one is gone";
}

TEST(PitchBakerConcurrency, BurstOfEditsBakesOnce150msAfterTheLast) {
    BakerFixture f({40, 0, 0});
    ASSERT_TRUE(f.synth->pitch_baker.start(f.render.function()));
    ui::PitchBaker& baker = f.synth->pitch_baker;
    Clock::time_point last_edit;
    // Each post is timed as it is made; a post that lost the try-lock goes out in the next call.
    auto post = [&] {
        std::uint64_t const before = baker.posted;
        f.request(false);
        if (baker.posted != before) last_edit = Clock::now();
    };
    for (int i = 0; i < 10; ++i) {
        f.synth->bake_dirty = 1;
        post();
        std::this_thread::sleep_for(10ms);
    }
    while (f.synth->bake_dirty) post();
    Clock::time_point const deadline = last_edit + 5s;
    while (!f.ready() && Clock::now() < deadline) {
        f.request(false);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(f.ready());
    ASSERT_EQ(f.render.count(), 1u) << "a burst renders once";
    EXPECT_GE(f.render.calls[0] - last_edit, 150ms);
    EXPECT_EQ(f.synth->live.bake_busy.load(), 0);
    EXPECT_EQ(f.synth->live.bake_progress[12].load(), 1.0f);
}

TEST(PitchBakerConcurrency, OfflineBlockWaitsForTheBake) {
    BakerFixture f;
    f.render.delay = 30ms;
    ASSERT_TRUE(f.synth->pitch_baker.start(f.render.function()));
    auto block = std::make_unique<test::ProcessBlock>(test::bare_block(512, kRate));
    block->data().processMode = Steinberg::Vst::kOffline;
    block->clear_inputs();
    ASSERT_EQ(f.synth->process_block(block->data()), Steinberg::kResultOk);
    EXPECT_TRUE(f.ready()) << "the first offline block already has the bake";
    EXPECT_EQ(f.render.count(), 3u);
    ASSERT_NE(f.synth->bake_audio, nullptr);
    EXPECT_EQ(f.synth->bake_audio->rate, kRate);
    std::lock_guard<std::mutex> hold(f.render.mutex);
    for (double rate : f.render.rates) EXPECT_EQ(rate, kRate) << "keys render at the engine's rate";
}

// After an edit whose re-bake fails, the old bake stops counting as ready and the next block asks
// again; once the first back-off has passed, the bake is made again.
TEST(PitchBakerConcurrency, FailedReBakeDropsReadinessAndTriesAgain) {
    BakerFixture f({40, 0, 0});
    ASSERT_TRUE(f.synth->pitch_baker.start(f.render.function()));
    f.request(true);
    ASSERT_TRUE(f.ready());

    f.render.fail.store(true);
    f.synth->live_patch->level += 1.0f; // an edit of the sound, so the key must render again
    f.synth->bake_dirty = 1;
    f.request(true);
    EXPECT_FALSE(f.ready()) << "a failed re-bake is not ready";
    EXPECT_EQ(f.synth->bake_audio, nullptr) << "and the stale bake is not played";
    std::uint64_t const posts = f.synth->pitch_baker.posted;

    f.render.fail.store(false);
    f.request(true);
    EXPECT_EQ(f.synth->pitch_baker.posted, posts + 1) << "the next block asks again without a new edit";
    EXPECT_FALSE(f.ready()) << "but within the back-off the failure stands";
    EXPECT_EQ(f.render.count(), 2u);
    std::this_thread::sleep_for(400ms);
    f.request(true);
    f.request(true);
    EXPECT_TRUE(f.ready());
    EXPECT_EQ(f.render.count(), 3u);
}

// A bake that keeps failing is tried after waits that double (300 ms, 600 ms, ...), not after every
// debounce; the first failure is logged once; a change of the patch starts afresh.
TEST(PitchBakerConcurrency, AFailingBakeBacksOffUntilThePatchChanges) {
    BakerFixture f({40, 0, 0});
    std::mutex mutex;
    std::vector<std::string> lines;
    f.render.fail.store(true);
    ASSERT_TRUE(f.synth->pitch_baker.start(f.render.function(), [&](char const* line) {
        std::lock_guard<std::mutex> hold(mutex);
        lines.emplace_back(line);
    }));
    // Blocks of about 5 ms for 2 s; every 150 ms would be 13 tries, the back-off gives 3 (at about
    // 0.15, 0.45 and 1.05 s).
    auto const play_for = [&](Clock::duration how_long) {
        for (auto const end = Clock::now() + how_long; Clock::now() < end && !f.ready();) {
            f.request(false);
            std::this_thread::sleep_for(5ms);
        }
    };
    play_for(2s);
    std::vector<Clock::time_point> calls;
    {
        std::lock_guard<std::mutex> hold(f.render.mutex);
        calls = f.render.calls;
    }
    ASSERT_GE(calls.size(), 2u);
    EXPECT_LE(calls.size(), 4u);
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i] - calls[i - 1], 280ms * (1 << (i - 1))) << "wait before try " << i + 1;
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_EQ(lines, std::vector<std::string>{"pitch bake failed; trying again less often"});
    }

    f.render.fail.store(false);
    f.synth->live_patch->level += 1.0f;
    f.synth->bake_dirty = 1;
    auto const changed = Clock::now();
    play_for(3s);
    EXPECT_TRUE(f.ready());
    std::lock_guard<std::mutex> hold(f.render.mutex);
    ASSERT_EQ(f.render.calls.size(), calls.size() + 1);
    EXPECT_LT(f.render.calls.back() - changed, 1s) << "the changed patch waits only for the debounce";
}

// The editor's drag-out gets the finished bake only for the very patch and block it shows;
// freeze keys and the patch's own bake block do not change the sound.
TEST(PitchBakerConcurrency, SnapshotMatchesOnlyTheBakedPatchAndBlock) {
    BakerFixture f;
    ASSERT_TRUE(f.synth->pitch_baker.start(f.render.function()));
    f.request(true);
    ASSERT_TRUE(f.ready());
    ui::Patch const baked = *f.synth->live_patch;
    ui::BakeBlock const block{40, 1, 1};

    ui::Patch other_freeze = baked;
    other_freeze.freeze_keys[0] = ui::FreezeKey{20, 1.0f};
    other_freeze.bake = ui::BakeBlock{-1, 5, 5};
    ui::Patch other_sound = baked;
    other_sound.level += 3.0f;

    ui::PitchBaker& baker = f.synth->pitch_baker;
    EXPECT_TRUE(baker.snapshot(baked, block));
    EXPECT_TRUE(baker.snapshot(other_freeze, block));
    EXPECT_FALSE(baker.snapshot(other_sound, block));
    EXPECT_FALSE(baker.snapshot(baked, ui::BakeBlock{40, 1, 2}));

    f.synth->live_patch->ideal_note = -1;
    f.request(true);
    EXPECT_FALSE(baker.snapshot(baked, block)) << "a dropped bake is not handed out";
}

TEST(PitchBakerRequest, RealTimeRequestAllocatesNothing) {
    BakerFixture f;
    f.synth->pitch_baker.publish(filled_bake(kRate, 11, 13), f.synth->bake_token);
    long allocations = 0;
    {
        test::AllocGuard guard;
        f.request(false); // posts: the patch is copied into the request slot
        f.request(false); // takes the publication over
        f.synth->bake_dirty = 1;
        f.request(false);
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(f.ready());
}

} // namespace
} // namespace velmorant
