// Previews of community cards (memory, disk cache, the service) and of local presets (the file
// beside the preset), on the fake transport, the real preview player and a temporary cache folder.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser_fixture.h"
#include "samples/preview_shape.h"
#include "tests/samples/mpeg_fixture.h"

namespace velmorant::test {
namespace {

using community::Feed;

// Mono 16-bit samples at 48000 Hz: 24000 frames last half a second and take 48000 bytes before the
// header.
std::vector<std::uint8_t> wav_of(std::size_t frames, double freq = 440.0) {
    return pcm16_wav(48000, 1, sine(48000, 1, frames, freq));
}

// Copying by iterators keeps the zero bytes that audio contains; building from a C string would
// stop at the first.
std::string text_of(std::vector<std::uint8_t> const& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The length is passed explicitly for the same reason as in text_of. The unnamed stream closes the
// file at the end of the statement, so the model can read it at once.
void write_bytes(std::filesystem::path const& file, std::vector<std::uint8_t> const& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "<prefix><n>.vlmrt", built by appending (GCC 12 warns wrongly on a literal plus a string here).
std::string preset_name(char const* prefix, int n) {
    std::string name(prefix);
    name += std::to_string(n);
    name += ".vlmrt";
    return name;
}

// Adds a real player to the fixture, along with helpers that answer list requests and count what
// the stories compare: open preview requests and audio files on disk.
class BrowserPreviews : public BrowserFixture {
protected:
    // The player is set here, before a test builds its model. A test that wants none sets
    // host.player back to null first.
    void SetUp() override {
        BrowserFixture::SetUp();
        host.player = &player;
    }

    // The trending page with cards 1 to 3, each with that preview length.
    void page(int preview_ms) {
        // When trending is already shown, a refresh fetches it again and leaves a playing clip
        // alone, which the story with two preview lengths relies on.
        if (model->community_view && model->feed == Feed::trending) {
            model->community.refresh();
        } else {
            model->show_feed(Feed::trending);
        }
        for (std::size_t i : transport->open("tags")) transport->answer(i, 200, "{\"tags\":[]}");
        std::string text = "{\"items\":[";
        for (int id = 1; id <= 3; ++id) {
            if (id > 1) text += ',';
            text += "{\"id\":" + std::to_string(id) +
                    ",\"title\":\"Card\",\"creator\":\"maker\",\"previewMs\":" + std::to_string(preview_ms) +
                    "}";
        }
        text += "],\"more\":false}";
        for (std::size_t i : transport->open("presets")) transport->answer(i, 200, text);
        // Answers reach the model in a tick. Passing the current clock delivers them without
        // moving time on.
        tick(clock);
    }

    // The whole query is compared, so id 1 does not match a request for 10 or 15, as a search for
    // "&id=1" would.
    std::vector<std::size_t> open_previews(long long id) const {
        std::vector<std::size_t> out;
        for (std::size_t i : transport->open("preview"))
            if (transport->query(i) == "&id=" + std::to_string(id)) out.push_back(i);
        return out;
    }

    // The folder can be absent, for instance after Op::wipe_disk, and directory_iterator would
    // throw on it, so that case returns 0 first. Each comparison adds 0 or 1, and files with other
    // extensions are not counted.
    int audio_files() const {
        int n = 0;
        std::error_code error;
        if (!std::filesystem::is_directory(model->previews.dir, error)) return 0;
        for (auto const& entry : std::filesystem::directory_iterator(model->previews.dir))
            n += entry.path().extension() == ".audio";
        return n;
    }

    ui::PreviewPlayer player;
};

// What a story can do. forget empties the clips in memory and wipe_disk the cache folder, so a
// story can show which of the two a clip came from. The three answers differ in the body sent,
// each with status 200.
enum class Op {
    page,
    hold,
    release,
    toggle,
    answer_good,
    answer_bad,
    answer_big,
    forget,
    wipe_disk,
    spoil_disk
};

// One action and the full state expected after it. Fields left out must be zero or empty, so a
// step without a toast also checks that none appeared. id is a card, except for Op::page, where it
// is the preview length in milliseconds.
struct Step {
    Op op;
    long long id = 0;
    // Expected afterwards.
    long long playing = 0;
    long long pending = 0;
    int requests = 0; // open preview requests
    int disk = 0;     // ".audio" files
    char const* toast = "";
};

struct Story {
    char const* name;
    std::vector<Step> steps;
};

// Runs each story step by step and compares the same six results after every step, so an unwanted
// side effect shows at the step that caused it.
TEST_F(BrowserPreviews, CommunityPreviewStates) {
    // Numbers after the action are id, playing, pending, open requests and disk files. In "A, then
    // B", holding 2 leaves request 1 open, giving pending 2 and 2 requests. The answer for 1 is
    // stored, so disk becomes 1, but playing stays 0 because pending is 2. The answer for 2 then
    // plays. In the new-length story the old file stays beside the new one, hence 2 files at the
    // end.
    std::vector<Story> const stories = {
        {"a second hold plays from memory, with no request and no disk read",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::answer_good, 1, 1, 0, 0, 1},
          {Op::release, 0, 0, 0, 0, 1},
          {Op::wipe_disk, 0, 0, 0, 0, 0},
          {Op::hold, 1, 1, 0, 0, 0}}},
        {"a release before the answer plays nothing; the next hold plays from the disk",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::release, 0, 0, 0, 1, 0},
          {Op::answer_good, 1, 0, 0, 0, 1},
          {Op::hold, 1, 1, 0, 0, 1}}},
        {"A, then B while A loads: A is only cached, B plays",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::hold, 2, 0, 2, 2, 0},
          {Op::answer_good, 1, 0, 2, 1, 1},
          {Op::answer_good, 2, 2, 0, 0, 2}}},
        {"cached audio that no longer decodes is downloaded again",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::spoil_disk, 1, 0, 0, 0, 1},
          {Op::hold, 1, 0, 1, 1, 1},
          {Op::answer_good, 1, 1, 0, 0, 1}}},
        {"a new preview length is a new key",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::answer_good, 1, 1, 0, 0, 1},
          {Op::forget, 0, 1, 0, 0, 1},
          {Op::page, 2000, 1, 0, 0, 1},
          {Op::hold, 1, 0, 1, 1, 1},
          {Op::answer_good, 1, 1, 0, 0, 2}}},
        {"toggle stops the playing card, stops the fetching card and starts another",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::toggle, 1, 0, 1, 1, 0},
          {Op::toggle, 1, 0, 0, 1, 0},
          {Op::answer_good, 1, 0, 0, 0, 1},
          {Op::toggle, 1, 1, 0, 0, 1},
          {Op::toggle, 1, 0, 0, 0, 1},
          {Op::toggle, 1, 1, 0, 0, 1},
          {Op::toggle, 2, 0, 2, 1, 1}}},
        {"undecodable audio: a toast, nothing stored",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::answer_bad, 1, 0, 0, 0, 0, "The preview could not be read."},
          {Op::hold, 1, 0, 1, 1, 0}}},
        {"a preview above the disk cache's limit plays from memory but is not stored",
         {{Op::page, 1000, 0, 0, 0, 0},
          {Op::hold, 1, 0, 1, 1, 0},
          {Op::answer_big, 1, 1, 0, 0, 0},
          {Op::release, 0, 0, 0, 0, 0},
          {Op::hold, 1, 1, 0, 0, 0}}},
    };
    std::vector<std::uint8_t> const good = wav_of(24000);
    // 2,621,440 frames of 2 bytes are 5,242,880 bytes, and the header comes on top.
    std::vector<std::uint8_t> const big = wav_of(5 * 1024 * 1024 / 2, 220.0); // 5 MiB of samples
    for (Story const& story : stories) {
        SCOPED_TRACE(story.name);
        // The stories share one configuration folder, so cached audio and the guest session of the
        // story before must go before the new model is built.
        std::filesystem::remove_all(ui::config_dir() / "previews");
        std::filesystem::remove(ui::config_dir() / "community-guest-session");
        start_as_guest();
        int preview_ms = 0;
        for (std::size_t n = 0; n < story.steps.size(); ++n) {
            Step const& step = story.steps[n];
            SCOPED_TRACE("step " + std::to_string(n));
            // Cleared before each step, so that a toast is expected only at the step that raises
            // it.
            model->toast_text.clear();
            switch (step.op) {
            case Op::page:
                preview_ms = static_cast<int>(step.id);
                page(preview_ms);
                break;
            case Op::hold:
                model->hold_preview(step.id);
                break;
            case Op::release:
                model->stop_preview();
                break;
            case Op::toggle:
                model->toggle_preview(step.id);
                break;
            case Op::answer_good:
            case Op::answer_bad:
            case Op::answer_big: {
                std::vector<std::size_t> const open = open_previews(step.id);
                // A fatal check, because open[0] is read right after it and would be out of range
                // on an empty list.
                ASSERT_EQ(open.size(), 1u);
                std::string const body = step.op == Op::answer_good  ? text_of(good)
                                         : step.op == Op::answer_big ? text_of(big)
                                                                     : std::string(4000, 'x');
                transport->answer(open[0], 200, body);
                tick(clock);
                break;
            }
            case Op::forget:
                model->card_clips.clear();
                break;
            case Op::wipe_disk:
                std::filesystem::remove_all(model->previews.dir);
                break;
            case Op::spoil_disk: {
                std::string const junk(2000, 'j');
                // The key is made from the card and the length of the page last shown, just as the
                // next hold looks it up. A story therefore needs an Op::page before this step.
                model->previews.store_audio(ui::PreviewCache::community_key(step.id, preview_ms), junk.data(),
                                            junk.size());
                break;
            }
            }
            EXPECT_EQ(model->playing_card, step.playing);
            EXPECT_EQ(model->preview_pending, step.pending);
            EXPECT_EQ(static_cast<int>(transport->open("preview").size()), step.requests);
            EXPECT_EQ(audio_files(), step.disk);
            EXPECT_EQ(model->toast_text, step.toast);
            // No engine mixes in this test, so a clip started after a stop can remain in waiting
            // instead of clips. Either place counts as playing, while an entry without audio is a
            // stop.
            bool const playing = !player.clips.empty() && player.clips.back()->audio != nullptr;
            bool const waiting = player.waiting && player.waiting->audio;
            EXPECT_EQ(playing || waiting, step.playing != 0);
        }
        // The next story starts on a fresh model and player.
        model.reset();
        // No other thread uses the player in this test, so its fields can be reset one after
        // another.
        player.clips.clear();
        player.waiting.reset();
        player.current.store(nullptr);
        player.counter = 0;
        player.taken = 0;
        player.finished = 0;
        player.seen = 0;
        // Some stories end with a request still open, such as the toggle story with card 2. Left
        // here, it would be counted in the next story.
        transport->sent.clear();
        transport->ready.clear();
    }
}

// Without a player, holding a card or a file returns before any request or message. Even a file
// that does not exist raises no toast.
TEST_F(BrowserPreviews, NoPlayerNoPreviewAndNoToast) {
    host.player = nullptr;
    start_as_guest();
    page(1000);
    model->hold_preview(1);
    model->hold_preview_file(user() / "a.vlmrt");
    EXPECT_EQ(model->preview_pending, 0);
    EXPECT_TRUE(transport->open("preview").empty());
    EXPECT_TRUE(model->toast_text.empty());
    EXPECT_EQ(model->progress(), 0.0f);
}

// Clip 0 and clips 10 to 20 fill the memory to 12, so the answer for card 3 is one too many. Clip
// 0 is there to be the lowest id: without it, the new clip 3 would itself be the one to drop.
TEST_F(BrowserPreviews, CardClipsKeepTwelveAndDropTheLowestId) {
    start_as_guest();
    page(1000);
    std::vector<std::uint8_t> const good = wav_of(24000);
    auto const clip = ui::BrowserModel::clip_from_bytes(good);
    ASSERT_TRUE(clip);
    model->card_clips[0] = clip;
    for (long long id = 10; id < 21; ++id) model->card_clips[id] = clip;
    ASSERT_EQ(model->card_clips.size(), 12u);
    model->hold_preview(3);
    std::vector<std::size_t> const open = open_previews(3);
    ASSERT_EQ(open.size(), 1u);
    transport->answer(open[0], 200, text_of(good));
    tick(clock);
    EXPECT_EQ(model->card_clips.size(), 12u);
    EXPECT_FALSE(model->card_clips.count(0));
    EXPECT_TRUE(model->card_clips.count(3));
    EXPECT_TRUE(model->card_clips.count(20));
    EXPECT_EQ(model->playing_card, 3);
    // An id held in memory plays even when it is no longer listed.
    model->hold_preview(15);
    EXPECT_EQ(model->playing_card, 15);
    EXPECT_TRUE(transport->open("preview").empty());
}

// Thirteen files go in and twelve stay. The numbers run from 10 to 22, all with two digits, so the
// order of the paths matches that of the numbers and p10 is the first.
TEST_F(BrowserPreviews, FileClipsDropTheFirstPath) {
    make();
    for (int i = 0; i < 13; ++i) {
        std::filesystem::path const preset = user() / preset_name("p", 10 + i);
        write_preset(preset);
        write_bytes(std::filesystem::path(preset).replace_extension(".wav"), wav_of(24000));
        model->hold_preview_file(preset);
        EXPECT_EQ(model->playing_file, preset);
    }
    EXPECT_EQ(model->file_clips.size(), 12u);
    EXPECT_FALSE(model->file_clips.count(user() / "p10.vlmrt"));
    EXPECT_TRUE(model->file_clips.count(user() / "p22.vlmrt"));
}

TEST_F(BrowserPreviews, LocalPreviewFiles) {
    struct Case {
        char const* name;
        bool wav;
        bool mp3;
        char const* played; // extension of the file that plays, "" for none
    };
    Case const cases[] = {
        {"both: the wav", true, true, ".wav"},
        {"only mp3", false, true, ".mp3"},
        {"neither", false, false, ""},
    };
    make();
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case keeps clips and shapes remembered from the case before out of
        // this one.
        std::filesystem::path const preset = user() / ("local" + std::to_string(n++) + ".vlmrt");
        write_preset(preset);
        // The two files differ in pitch; the mp3 is a WAV under that name (the decoder goes by content).
        std::vector<std::uint8_t> const wav = wav_of(24000, 440.0);
        std::vector<std::uint8_t> const mp3 = wav_of(12000, 880.0);
        if (c.wav) write_bytes(std::filesystem::path(preset).replace_extension(".wav"), wav);
        if (c.mp3) write_bytes(std::filesystem::path(preset).replace_extension(".mp3"), mp3);
        model->rescan();
        model->toast_text.clear();
        // No tick runs between the cases to refill the budget, so it is set by hand; a refused
        // shape would look the same as a missing preview.
        model->shape_budget = 6;
        model->hold_preview_file(preset);
        std::string const played = c.played;
        if (played.empty()) {
            EXPECT_EQ(model->toast_text, "This preset has no preview.");
            EXPECT_TRUE(model->playing_file.empty());
            EXPECT_TRUE(model->local_shape(preset).empty());
            EXPECT_TRUE(model->shapes.count(preset)); // remembered, not asked again
            continue;
        }
        EXPECT_EQ(ui::BrowserModel::preview_file_of(preset).extension(), played);
        EXPECT_EQ(model->playing_file, preset);
        EXPECT_EQ(model->playing_card, 0);
        ASSERT_TRUE(model->file_clips.count(preset));
        std::size_t const frames = model->file_clips[preset]->samples.size();
        EXPECT_EQ(frames > 18000, played == ".wav"); // the longer file is the wav
        std::vector<std::uint8_t> const& shape = model->local_shape(preset);
        EXPECT_EQ(shape.size(), ui::kPreviewShapeBins);
        // The shape is cached on disk under the file's key.
        std::vector<std::uint8_t> stored;
        EXPECT_TRUE(model->previews.load_shape(
            ui::PreviewCache::file_key(ui::BrowserModel::preview_file_of(preset)), &stored));
        EXPECT_EQ(stored, shape);
        // Local audio is never written to the cache.
        EXPECT_EQ(audio_files(), 0);
        model->stop_preview();
    }
}

// The budget of 6 covers the first six of ten presets, and the other four are refused and set
// shapes_pending. After the tick refills it, the six are remembered and cost nothing, and the four
// leave 6 - 4 = 2.
TEST_F(BrowserPreviews, ShapeWorkIsBoundedPerTick) {
    make();
    std::vector<std::filesystem::path> presets;
    for (int i = 0; i < 10; ++i) {
        std::filesystem::path const preset = user() / preset_name("s", i);
        write_preset(preset);
        write_bytes(std::filesystem::path(preset).replace_extension(".wav"), wav_of(12000, 300.0 + 50 * i));
        presets.push_back(preset);
    }
    model->rescan();
    tick(1.0);
    // Counting is not free of effects: each local_shape call may compute a shape and spend budget.
    // A refused shape comes back with another size and so is not counted.
    auto count = [&] {
        int shaped = 0;
        for (auto const& preset : presets)
            shaped += model->local_shape(preset).size() == ui::kPreviewShapeBins;
        return shaped;
    };
    EXPECT_EQ(count(), 6);
    EXPECT_TRUE(model->shapes_pending);
    int const before = model->changes;
    tick(1.1);
    EXPECT_GT(model->changes, before); // the page asks again
    EXPECT_FALSE(model->shapes_pending);
    EXPECT_EQ(count(), 10);
    EXPECT_FALSE(model->shapes_pending);
    EXPECT_EQ(model->shape_budget, 2);
}

// The model passes on the player's figure only while a clip plays, and keeps it between 0 and 1.
// While fetching and after a stop it reports 0, whatever the player still holds.
TEST_F(BrowserPreviews, ProgressFollowsThePlayer) {
    start_as_guest();
    page(1000);
    model->hold_preview(1);
    player.progress = 0.5f; // a stale figure of an earlier clip
    EXPECT_EQ(model->progress(), 0.0f) << "fetching";
    std::vector<std::size_t> const open = open_previews(1);
    ASSERT_EQ(open.size(), 1u);
    transport->answer(open[0], 200, text_of(wav_of(48000)));
    tick(clock);
    ASSERT_EQ(model->playing_card, 1);
    std::vector<float> out(4800, 0.0f);
    // 4800 of 48000 frames are a tenth of the clip, so the progress must lie strictly between the
    // two ends.
    player.mix(out.data(), out.data(), 4800, 48000.0, 1.0f);
    float const at = model->progress();
    EXPECT_GT(at, 0.0f);
    EXPECT_LT(at, 1.0f);
    player.progress = 1.5f;
    EXPECT_EQ(model->progress(), 1.0f);
    player.progress = -0.5f;
    EXPECT_EQ(model->progress(), 0.0f);
    player.progress = 0.3f;
    model->stop_preview();
    EXPECT_EQ(model->progress(), 0.0f);
}

// Inherits the player set-up. The separate suite name lets a test filter pick the threaded test
// alone.
class BrowserPreviewsConcurrency : public BrowserPreviews {};

// One thread mixes the player as the audio thread would while the model holds, releases and
// toggles previews on this one.
TEST_F(BrowserPreviewsConcurrency, MixingWhileTheModelHoldsReleasesAndToggles) {
    make();
    std::vector<std::filesystem::path> presets;
    for (int i = 0; i < 3; ++i) {
        std::filesystem::path const preset = user() / preset_name("t", i);
        write_preset(preset);
        write_bytes(std::filesystem::path(preset).replace_extension(".wav"), wav_of(2400 + 600 * i));
        presets.push_back(preset);
    }
    model->rescan();
    // With its clip already in memory, card 7 can be toggled without a list or a request, so the
    // loop needs no answers from the transport.
    model->card_clips[7] = ui::BrowserModel::clip_from_bytes(wav_of(3000, 660.0));
    // The flag carries no other data, so relaxed reads are enough; join() is what orders the audio
    // thread's work before the final checks.
    std::atomic<bool> run{true};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        while (run.load(std::memory_order_relaxed)) player.mix(left.data(), right.data(), 128, 48000.0, 0.5f);
    });
    // Nothing is checked inside the loop, because whether a clip has finished by a given tick
    // depends on how far the audio thread has got.
    for (int round = 0; round < 300; ++round) {
        model->hold_preview_file(presets[static_cast<std::size_t>(round) % presets.size()]);
        tick(round * 0.01);
        (void)model->progress();
        if (round % 3 == 0) model->stop_preview();
        model->toggle_preview(7);
        tick(round * 0.01 + 0.005);
        // This stops card 7 if it is still playing, or starts it again if the tick above found it
        // finished. Both paths are meant to be reached.
        if (round % 5 == 0) model->toggle_preview(7);
    }
    // Whatever the last rounds left playing, this stop brings the model to one known state, so the
    // checks at the end do not depend on timing.
    model->stop_preview();
    run = false;
    // The thread uses run and player by reference and must end before they go. Destroying a
    // std::thread that was not joined would terminate the program.
    audio.join();
    EXPECT_EQ(model->playing_card, 0);
    EXPECT_TRUE(model->playing_file.empty());
}

} // namespace
} // namespace velmorant::test
