// The preview player: what mix adds to the output (rate, channels, ends and loops), the hand-over
// between publishing and the audio side (generations, freeing, an idle host), and a publisher and a
// mixer running at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "samples/preview_player.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::ui {
namespace {

using Audio = std::shared_ptr<const dsp::SampleWav>;

// samples are interleaved, one value per channel for each frame. Nothing is checked, so tests can
// build clips with no channels or with half a frame.
Audio make_clip(std::uint32_t rate, std::uint16_t channels, std::vector<float> samples) {
    auto wav = std::make_shared<dsp::SampleWav>();
    wav->sample_rate = rate;
    wav->channels = channels;
    wav->samples = std::move(samples);
    return wav;
}

// A mono clip whose frame k holds k / 1000, so a read position shows as a value.
Audio ramp(std::size_t frames, std::uint32_t rate = 48000) {
    std::vector<float> samples(frames);
    for (std::size_t k = 0; k < frames; ++k) samples[k] = static_cast<float>(k) / 1000.0f;
    return make_clip(rate, 1, std::move(samples));
}

// A stereo output block. mix adds to what the buffers hold, so a fill other than 0 shows whether a
// region was left alone, and a second mix into the same Output sums.
struct Output {
    explicit Output(int frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
    void mix(PreviewPlayer& player, double rate = 48000.0, float gain = 1.0f) {
        player.mix(left.data(), right.data(), static_cast<int>(left.size()), rate, gain);
    }
    std::vector<float> left, right;
};

TEST(PreviewPlayerMix, NothingBeforeTheFirstPublish) {
    PreviewPlayer player;
    Output out(64, 0.25f);
    out.mix(player);
    EXPECT_EQ(out.left, std::vector<float>(64, 0.25f));
    EXPECT_EQ(player.taken.load(), 0u);
    EXPECT_EQ(player.finished.load(), 0u);
    EXPECT_EQ(player.progress.load(), 0.0f);
}

TEST(PreviewPlayerMix, ReadsAtTheClipRateOverTheOutputRate) {
    struct Case {
        double rate;
        double step;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The step is clip rate over output rate: 44100 / 48000 = 0.91875 and 44100 / 22050 = 2. An
    // output rate of zero, below zero or NaN gives no usable ratio and falls back to one clip
    // frame per output frame.
    for (Case const c : {Case{48000.0, 0.91875}, Case{44100.0, 1.0}, Case{22050.0, 2.0}, Case{0.0, 1.0},
                         Case{-48000.0, 1.0}, Case{nan, 1.0}}) {
        PreviewPlayer player;
        player.publish(ramp(4000, 44100), false);
        Output out(512, 0.5f); // mix adds to what is there
        out.mix(player, c.rate, 2.0f);
        // The ramp turns position into value: at 22050, output frame 37 reads clip frame 74, so
        // 0.5 + 2 x 0.074 = 0.648. The furthest position, 1024, is well inside 4000 frames, so no
        // clip ends here.
        for (int i = 0; i < 512; i += 37)
            EXPECT_NEAR(out.left[i], 0.5f + 2.0f * static_cast<float>(i * c.step / 1000.0), 1e-4)
                << "rate " << c.rate << ", frame " << i;
        EXPECT_NEAR(player.progress.load(), 512 * c.step / 4000.0, 1e-6) << c.rate;
    }
}

TEST(PreviewPlayerMix, ChannelsMeetTheOutputBuses) {
    PreviewPlayer player;
    player.publish(make_clip(48000, 1, {0.2f, 0.2f, 0.2f, 0.2f}), true);
    Output mono_clip(8);
    mono_clip.mix(player, 48000.0, 0.5f);
    EXPECT_EQ(mono_clip.left, std::vector<float>(8, 0.1f));
    EXPECT_EQ(mono_clip.right, mono_clip.left) << "a mono clip feeds both channels";

    player.publish(make_clip(48000, 2, {0.6f, -0.2f, 0.6f, -0.2f, 0.6f, -0.2f}), true);
    Output stereo(8);
    stereo.mix(player);
    EXPECT_EQ(stereo.left, std::vector<float>(8, 0.6f));
    EXPECT_EQ(stereo.right, std::vector<float>(8, -0.2f));

    player.publish(make_clip(48000, 2, {0.6f, -0.2f, 0.6f, -0.2f, 0.6f, -0.2f}), true);
    std::vector<float> one(8, 1.0f);
    // The same pointer for left and right means a single output. It gets (0.6 - 0.2) / 2 = 0.2 on
    // top of 1.0; adding both channels in turn would give 1.4.
    player.mix(one.data(), one.data(), 8, 48000.0, 1.0f);
    for (float const v : one) EXPECT_FLOAT_EQ(v, 1.2f) << "one buffer gets the mean of the channels";
}

TEST(PreviewPlayerMix, AClipEndsBeforeItsLastFrameAndStaysEnded) {
    PreviewPlayer player;
    player.publish(ramp(100), false);
    Output out(512, 7.0f);
    out.mix(player);
    // Reading between frames needs a following frame, so frame 98 is the last one read and
    // position 99 ends the clip.
    for (int i = 0; i < 99; ++i) ASSERT_FLOAT_EQ(out.left[i], 7.0f + i / 1000.0f) << i;
    for (int i = 99; i < 512; ++i) ASSERT_EQ(out.left[i], 7.0f) << "untouched after the end, frame " << i;
    // finished holds the generation of the clip that ended, here the first one published.
    EXPECT_EQ(player.finished.load(), 1u);
    EXPECT_EQ(player.progress.load(), 1.0f);

    Output later(64, 3.0f);
    later.mix(player);
    EXPECT_EQ(later.left, std::vector<float>(64, 3.0f));
}

TEST(PreviewPlayerMix, ALoopWrapsFromItsLastFrameToItsFirst) {
    PreviewPlayer player;
    player.publish(make_clip(24000, 1, {0.0f, 0.1f, 0.2f, 0.3f}), true);
    Output out(24);
    out.mix(player, 48000.0); // half a frame per output frame
    // Position 3.5 lies between the last frame and the first, so 0.3 and 0.0 give 0.15. One pass
    // takes eight output frames at a step of 0.5.
    float const expected[] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.15f, 0.0f, 0.05f};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out.left[i], expected[i], 1e-6) << i;
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(out.left[i], out.left[i % 8], 1e-6) << i;
    EXPECT_EQ(player.finished.load(), 0u);
    // 24 frames at half a step bring the third pass to position 4.0 of 4; it becomes 0 when the
    // next block begins, so progress may read 1 for a loop that goes on.
    EXPECT_NEAR(player.progress.load(), 1.0f, 1e-6) << "the wrap happens at the start of a frame";

    Output next(4);
    next.mix(player, 48000.0);
    EXPECT_NEAR(next.left[0], 0.0f, 1e-6) << "the position carries over to the next block";
    EXPECT_NEAR(next.left[1], 0.05f, 1e-6);
}

TEST(PreviewPlayerMix, ClipsWithoutASecondFrameEndAtOnce) {
    struct Case {
        char const* name;
        Audio audio;
        bool loop;
        std::vector<int> block_lengths;
    };
    // A clip of no frames ends even in an empty block, instead of showing a progress of 0/0.
    Case const cases[] = {
        {"a one-frame loop", make_clip(48000, 1, {0.5f}), true, {64}},
        {"no channels", make_clip(48000, 0, {0.5f, 0.5f}), false, {64, 0}},
        {"no channels, looping", make_clip(48000, 0, {}), true, {64, 0, -1}},
        {"less than one stereo frame", make_clip(48000, 2, {0.5f}), true, {64, 0}},
    };
    for (Case const& c : cases) {
        for (int frames : c.block_lengths) {
            PreviewPlayer player;
            player.publish(c.audio, c.loop);
            Output out(64, 1.0f);
            // Calls the player directly because Output::mix passes its whole length, while 0 and
            // -1 have to be tried as well. Such a block writes nothing but must still mark a clip
            // without frames as finished.
            player.mix(out.left.data(), out.right.data(), frames, 48000.0, 1.0f);
            EXPECT_EQ(out.left, std::vector<float>(64, 1.0f)) << c.name;
            EXPECT_EQ(player.finished.load(), 1u) << c.name << ", " << frames << " frames";
            EXPECT_EQ(player.progress.load(), 1.0f) << c.name << ", " << frames << " frames";
        }
    }
}

TEST(PreviewPlayerMix, PublishingAgainRestartsFromTheFirstFrame) {
    PreviewPlayer player;
    Audio const clip = ramp(10000);
    player.publish(clip, false);
    Output first(512);
    first.mix(player);
    first.mix(player);
    // The clip is the same object as before, so a restart has to follow from the new generation
    // and not from a changed pointer. progress is back at 0 before any mix runs.
    player.publish(clip, false);
    EXPECT_EQ(player.progress.load(), 0.0f);
    Output again(4);
    again.mix(player);
    EXPECT_EQ(again.left[0], 0.0f);
    EXPECT_FLOAT_EQ(again.left[3], 0.003f);
    EXPECT_EQ(player.taken.load(), 2u);
}

TEST(PreviewPlayerMix, AllocatesNothing) {
    PreviewPlayer player;
    player.publish(ramp(3000, 44100), true);
    Output out(512);
    out.mix(player); // the take-over of a new clip
    long allocations = 0;
    {
        test::AllocGuard guard;
        // At 44100 / 48000 a block covers about 470 of 3000 clip frames, so fifty blocks pass the
        // end of the loop seven times with the guard in place.
        for (int block = 0; block < 50; ++block) out.mix(player);
        player.mix(out.left.data(), out.left.data(), 512, 48000.0, 0.8f);
        // Read inside the scope and checked after it, so that the test's own macros run outside
        // the guard.
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0);
    player.publish(ramp(10, 44100), false);
    {
        test::AllocGuard guard;
        for (int block = 0; block < 3; ++block) out.mix(player); // takes over, plays, ends
        allocations = guard.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(player.finished.load(), 2u);
}

TEST(PreviewPlayerHandOver, OlderClipsAreFreedOnceTheAudioSideMovesOn) {
    PreviewPlayer player;
    Output out(64);
    std::weak_ptr<const dsp::SampleWav> a, b;
    {
        Audio clip = ramp(1000);
        a = clip;
        // Moved in, so the test keeps no owner and the weak pointer tells when the player lets go.
        player.publish(std::move(clip), true);
    }
    out.mix(player);
    {
        Audio clip = ramp(1000);
        b = clip;
        player.publish(std::move(clip), true);
    }
    EXPECT_FALSE(a.expired()) << "the audio side still plays the first clip";
    out.mix(player);
    EXPECT_EQ(player.taken.load(), 2u);
    // The second clip is already taken, so this publish can free the first; b stays because it is
    // the one the audio side took last.
    player.publish(nullptr, false); // a stop
    EXPECT_TRUE(a.expired());
    EXPECT_FALSE(b.expired());

    Output silent(64, 0.5f);
    silent.mix(player);
    EXPECT_EQ(silent.left, std::vector<float>(64, 0.5f)) << "a stop adds nothing";
    EXPECT_EQ(player.taken.load(), 3u);
    player.publish(ramp(1000), false);
    EXPECT_TRUE(b.expired()) << "the publish after the stop was taken frees the clip that played";
    EXPECT_EQ(player.clips.size(), 2u);
}

// A host that does not process takes nothing: requests wait instead of queueing their audio.
TEST(PreviewPlayerHandOver, AnIdleHostKeepsAtMostThreeClipsAudio) {
    PreviewPlayer player;
    Output out(64);
    player.publish(ramp(1000), true);
    out.mix(player); // playing generation 1; then the host stops processing
    std::vector<std::weak_ptr<const dsp::SampleWav>> published;
    // Clip 0 becomes generation 2, as generation 1 was taken. Clips 1 to 10 each replace the
    // waiting one, until the stop at i == 10 drops the last of them and becomes generation 3. Clip
    // 11 waits and is dropped by the second stop, which publishes nothing; 12 to 19 wait in turn,
    // and clip 19, with 1019 frames, is left.
    for (int i = 0; i < 20; ++i) {
        Audio clip = ramp(1000 + i);
        published.push_back(clip);
        player.publish(std::move(clip), true);
        if (i == 10) player.publish(nullptr, false);
        if (i == 11) player.publish(nullptr, false);
    }
    int alive = 0;
    for (auto const& clip : published) alive += clip.expired() ? 0 : 1;
    EXPECT_EQ(alive, 2) << "the newest untaken clip and the waiting request";
    int with_audio = 0;
    for (auto const& clip : player.clips) with_audio += clip->audio ? 1 : 0;
    EXPECT_EQ(with_audio, 2) << "the clip the audio side plays and the newest";
    EXPECT_EQ(player.counter, 3u) << "one clip, then one stop; later requests wait";
    EXPECT_TRUE(player.waiting && player.waiting->audio);
    EXPECT_EQ(player.waiting->audio->frames(), 1019u);
    EXPECT_LT(player.taken.load(), player.clips.back()->generation) << "the browser still sees no take-over";

    // Processing resumes: the newest published clip (the stop) is taken, then the browser's tick
    // publishes the waiting request, which plays from its start.
    Output resumed(64, 1.0f);
    resumed.mix(player);
    EXPECT_EQ(resumed.left, std::vector<float>(64, 1.0f));
    {
        // The mutex is held around publish_waiting; one thread cannot lock a std::mutex twice, so
        // publish_waiting must not lock it itself.
        std::lock_guard<std::mutex> hold(player.mutex);
        player.publish_waiting();
    }
    EXPECT_FALSE(player.waiting);
    Output plays(4);
    plays.mix(player);
    EXPECT_EQ(player.taken.load(), 4u);
    EXPECT_FLOAT_EQ(plays.left[3], 0.003f);
    EXPECT_FALSE(published.back().expired());
    // Clip 0 was generation 2 and goes when generation 4 is published, the stop having been taken
    // by then.
    for (std::size_t i = 0; i + 1 < published.size(); ++i) EXPECT_TRUE(published[i].expired()) << i;
}

TEST(PreviewPlayerHandOver, AStopDropsTheWaitingRequest) {
    PreviewPlayer player;
    std::weak_ptr<const dsp::SampleWav> waiting;
    player.publish(ramp(1000), true); // never taken
    {
        Audio clip = ramp(1000);
        waiting = clip;
        player.publish(std::move(clip), true);
    }
    EXPECT_FALSE(waiting.expired());
    EXPECT_EQ(player.counter, 1u);
    // A stop does not wait for the host as a clip does: it is published over the untaken clip, and
    // the request behind it is dropped so that it cannot start after the stop.
    player.publish(nullptr, false);
    EXPECT_TRUE(waiting.expired());
    EXPECT_EQ(player.counter, 2u) << "the stop is published";
    player.publish(nullptr, false);
    EXPECT_EQ(player.counter, 2u) << "the newest is already an untaken stop";
    {
        std::lock_guard<std::mutex> hold(player.mutex);
        player.publish_waiting(); // nothing waits
    }
    EXPECT_EQ(player.counter, 2u);

    // Until the host takes the newest, the tick publishes nothing.
    player.publish(ramp(50), false);
    {
        std::lock_guard<std::mutex> hold(player.mutex);
        player.publish_waiting();
    }
    EXPECT_EQ(player.counter, 2u);
    EXPECT_TRUE(player.waiting);
}

// Run under the thread sanitizer: the editor thread publishes (and frees) while the audio thread
// mixes; every value heard must come from a live clip.
TEST(PreviewPlayerConcurrency, PublisherAndMixerShareOnlyTheHandOver) {
    PreviewPlayer player;
    std::atomic<bool> done{false};
    std::atomic<long> bad{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        while (!done.load(std::memory_order_acquire)) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            player.mix(left.data(), right.data(), 256, 48000.0, 1.0f);
            for (std::size_t i = 0; i < left.size(); ++i) {
                // Every clip holds one constant value per channel: left = -right, within 0..1.
                if (left[i] != -right[i] || left[i] < 0.0f || left[i] > 1.0f) bad.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < 3000; ++i) {
        if (i % 7 == 3) {
            player.publish(nullptr, false);
        } else {
            float const v = static_cast<float>(i % 100) / 100.0f;
            std::vector<float> samples;
            // 64 to 113 frames, fewer than the 235 or so a block of 256 reads at this rate, so
            // clips end or wrap within a block.
            for (int k = 0; k < 64 + i % 50; ++k) {
                samples.push_back(v);
                samples.push_back(-v);
            }
            player.publish(make_clip(44100, 2, std::move(samples)), i % 2 == 0);
        }
        if (i % 5 == 0) {
            std::lock_guard<std::mutex> hold(player.mutex);
            player.publish_waiting();
            (void)player.finished.load();
            (void)player.progress.load();
        }
        if (i % 64 == 0) std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    // From here on one thread is left, so clips can be read without the mutex.
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(player.clips.size(), 3u + 1u);
}

} // namespace
} // namespace velmorant::ui
