// Start-up and shut-down of the plug-in object: the diagnostic log's lines in order, the start
// patch without a configuration root, what an offline instance leaves out, the pitch baker's worker
// across activations, and the process-wide wavetable bank under concurrent start-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/preset_files.h"
#include "model/default_patch.h"
#include "model/targets.h"
#include "plugin/start_patch.h"
#include "plugin/velmorant_synth.h"
#include "plugin/version.h"
#include "tests/host/thread_count.h"
#include "tests/support/temp_home.h"
#include "user/wavetable_pack.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;
using velmorant::VelmorantSynth;
using velmorant::test::TempHome;
using velmorant::test::thread_count;
using velmorant::test::thread_count_settling_at;

// The messages of every line of the instance's log, without their time stamps.
std::vector<std::string> log_messages(const fs::path& config) {
    std::vector<std::string> messages;
    const fs::path logs = config / "velmorant" / "logs";
    // A missing folder gives an empty list, so a caller cannot tell "no log was made" from "the
    // log holds no lines".
    if (!fs::exists(logs)) return messages;
    for (const auto& entry : fs::directory_iterator(logs)) {
        // With a start position of 0, rfind can match only at the very beginning, so this keeps
        // just the files whose names start with the prefix.
        if (entry.path().filename().string().rfind("running-", 0) != 0) continue;
        std::ifstream in(entry.path());
        // Cuts through the first space, so "T initialize complete" becomes "initialize complete".
        // A line without a space stays whole: find gives npos, and npos + 1 wraps to 0.
        for (std::string line; std::getline(in, line);) messages.push_back(line.substr(line.find(' ') + 1));
    }
    return messages;
}

// HOME and XDG_CONFIG_HOME unset, so there is no configuration root; restored afterwards.
class NoConfigRoot {
public:
    NoConfigRoot() {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

private:
    // As a member it is constructed before the constructor body runs, so the two variables are
    // unset after TempHome's own set-up, and it is destroyed only when the whole object goes.
    TempHome restore_;
};

// Owns the single reference that `new` hands out and gives it back at scope end. Declare it after
// the TempHome or host context it uses, so that it is destroyed first. Don't copy it: each copy's
// destructor would release the same pointer again.
struct SynthRef {
    VelmorantSynth* synth = new VelmorantSynth();
    // A result other than 0 means something still holds a reference to the synth. EXPECT is needed
    // because the ASSERT macros return from the function, which a destructor does not allow.
    ~SynthRef() { EXPECT_EQ(synth->release(), 0u); }
    VelmorantSynth* operator->() const { return synth; }
};

TEST(Lifecycle, LogsEveryStepInOrder) {
    TempHome home;
    // A file where the preset library belongs: the factory install and the default preset fail,
    // so both of their lines appear.
    fs::create_directories(home.config() / "velmorant");
    // A regular file at this path stops any folder from being created at or below it. The
    // temporary stream closes at the end of the statement, before initialize runs.
    std::ofstream(home.config() / "velmorant" / "presets") << "not a folder";
    SynthRef synth;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    // These values come back in the expected log line: 44100.0 as rate, 512 as block, and the
    // realtime and 32-bit constants as mode=0 and sampleSize=0.
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    ASSERT_EQ(synth->setupProcessing(setup), kResultOk);
    ASSERT_EQ(synth->terminate(), kResultOk);

    const std::vector<std::string> expected = {
        std::string("initialize begin version=") + velmorant::kVersion + " build=" + velmorant::kBuildId +
            " variant=instrument",
        "factory library setup unavailable; will retry",
        "default preset unavailable; using fallback",
        "initialize complete",
        "setupProcessing begin rate=44100.0 block=512 mode=0 sampleSize=0",
        "setupProcessing complete",
        "terminate begin",
        "terminate complete",
    };
    // Has to run while the synth is still alive: terminate leaves the log in place, but it is gone
    // once the last reference is released.
    EXPECT_EQ(log_messages(home.config()), expected);
    EXPECT_EQ(*synth->live_patch, velmorant::fallback_start_patch());
}

// A host context that only counts its references.
struct CountedContext : FUnknown {
    virtual ~CountedContext() = default;
    int refs = 0;
    // Refuses every interface id, so the plug-in gets nothing from this context beyond the
    // reference counting.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count starts at 0 rather than 1 and release deletes nothing, because the context lives
    // on the test's stack. Zero therefore means that every reference taken was given back.
    uint32 PLUGIN_API addRef() override { return uint32(++refs); }
    uint32 PLUGIN_API release() override { return uint32(--refs); }
};

// A host that initialises the object as its component and again as its controller (as Ardour
// does) and terminates it twice: the repeated call is refused and the one log holds one start.
TEST(Lifecycle, ARepeatedInitializeIsRefusedAndKeepsTheLog) {
    TempHome home;
    CountedContext context;
    {
        // The inner scope makes the synth's release happen before the log folder is counted below,
        // while the context outlives it.
        SynthRef synth;
        ASSERT_EQ(synth->initialize(&context), kResultOk);
        EXPECT_EQ(synth->initialize(&context), kResultFalse);
        EXPECT_EQ(synth->terminate(), kResultOk);
        EXPECT_EQ(synth->terminate(), kResultOk);
        EXPECT_EQ(context.refs, 0) << "terminate releases the host context";

        std::vector<std::string> const lines = log_messages(home.config());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().rfind("initialize begin", 0), 0u);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](std::string const& l) { return l.rfind("initialize begin", 0) == 0; }),
                  1);
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "initialize complete") != lines.end())
            << "the first start's lines went with a replaced log";
    }
    int files = 0;
    // The iterator throws if the folder does not exist, so this also needs the folder itself to
    // remain after the log is deleted.
    for (auto const& entry : fs::directory_iterator(home.config() / "velmorant" / "logs")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 0) << "the one running log is deleted at a clean exit";
}

TEST(Lifecycle, FirstRunInstallsTheLibraryAndStartsWithItsDefaultPreset) {
    TempHome home;
    SynthRef synth;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    const std::vector<std::string> messages = log_messages(home.config());
    // Failed steps add lines of their own between these two, as the test with the blocked preset
    // folder shows, so an exact count of two rules them out.
    ASSERT_EQ(messages.size(), 2u) << "begin and complete, no failed step";
    EXPECT_EQ(messages[1], "initialize complete");
    EXPECT_TRUE(fs::exists(home.config() / "velmorant" / "factory-library-v1.done"));
    EXPECT_STREQ(synth->live_patch->name, fs::path(velmorant::kDefaultPresetFile).stem().c_str());
    ASSERT_TRUE(synth->editor_patch);
    EXPECT_EQ(*synth->editor_patch, *synth->live_patch);
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST(Lifecycle, StartsWithTheFallbackPatchWithoutAConfigurationRoot) {
    NoConfigRoot no_root;
    SynthRef synth;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);

    const velmorant::ui::Patch& patch = *synth->live_patch;
    EXPECT_STREQ(patch.name, "Init");
    EXPECT_EQ(patch.rack, velmorant::ui::init_rack());
    EXPECT_EQ(patch.envelopes[0].on, 1);
    EXPECT_EQ(patch.envelopes[0].loop, 1);
    EXPECT_EQ(patch.envelopes[0].points[0].y, 1.0f);

    // The literal values pin the fallback patch itself. The later comparison with
    // fallback_start_patch() alone would follow any change made inside that function.
    const velmorant::ui::Oscillator& osc = patch.oscillators[0];
    EXPECT_EQ(osc.kind, velmorant::ui::OscKind::Sub);
    EXPECT_EQ(osc.wave, 0);
    EXPECT_EQ(osc.on, 1);
    EXPECT_EQ(osc.level, 0.5f);
    EXPECT_EQ(osc.high_cut, 20000.0f);
    EXPECT_EQ(osc.attack, 10.0f);
    EXPECT_EQ(osc.hold, 0.0f);
    EXPECT_EQ(osc.decay, 350.0f);
    EXPECT_EQ(osc.sustain, 0.7f);
    EXPECT_EQ(osc.release, 450.0f);
    EXPECT_EQ(osc.root_key, 60);
    EXPECT_EQ(osc.sample_length, 1.0f);
    EXPECT_EQ(osc.pitch_follow, patch.pitch.follow_mask == 0 ? 1 : 0);
    EXPECT_EQ(patch.osc_order.count, 1);
    EXPECT_EQ(patch.osc_order.items[0], 0);

    // Guards the index below: with no routes, count - 1 would be -1. The route checked is the last
    // in the list, so others may come before it.
    ASSERT_GE(patch.routes.count, 1);
    const velmorant::RouteData& route = patch.routes.items[patch.routes.count - 1];
    EXPECT_EQ(route.source, 0);
    EXPECT_EQ(route.target, velmorant::ui::osc_target(0, 0));
    EXPECT_EQ(route.depth, 1.0f);
    EXPECT_EQ(route.bipolar, 0);
    EXPECT_EQ(route.offset, 0.0f);
    EXPECT_EQ(route.curve, 0.0f);
    EXPECT_EQ(route.range, 0);

    EXPECT_EQ(patch, velmorant::fallback_start_patch());
    ASSERT_TRUE(synth->editor_patch && synth->other_patch && synth->other_editor_patch);
    EXPECT_EQ(*synth->editor_patch, patch);
    EXPECT_EQ(*synth->other_patch, patch);
    EXPECT_EQ(*synth->other_editor_patch, patch);
    EXPECT_EQ(synth->ab_slot, 0);
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST(Lifecycle, ReadsTheDefaultPresetWhenTheLibraryHasIt) {
    TempHome home;
    // A user file in the default preset's place is what the library holds there; initialize reads it.
    velmorant::ui::Patch kick = velmorant::fallback_start_patch();
    // Marks the saved preset, so that reading -6 back shows the patch came from the file and not
    // from the built-in fallback.
    kick.level = -6.0f;
    const fs::path folder =
        home.config() / "velmorant" / "presets" / "Factory Presets" / velmorant::kDefaultPresetFolder;
    fs::create_directories(folder);
    ASSERT_TRUE(velmorant::ui::save_preset(folder / velmorant::kDefaultPresetFile, kick, 0));

    SynthRef synth;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    EXPECT_EQ(synth->live_patch->level, -6.0f);
    // The patch was saved from the fallback, whose name is "Init", so the loaded name follows the
    // preset's file name. This literal has to change along with kDefaultPresetFile.
    EXPECT_STREQ(synth->live_patch->name, "Kick");
    for (const std::string& message : log_messages(home.config()))
        EXPECT_NE(message, "default preset unavailable; using fallback");
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST(Lifecycle, OfflineInstanceWritesNothingAndStartsNoThread) {
    TempHome home;
    const int threads = thread_count();
    SynthRef synth;
    // Must be set before initialize, which is where the log, the installs and the extra patch
    // slots are left out.
    synth->is_offline = 1;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    ASSERT_EQ(synth->setActive(true), kResultOk);
    EXPECT_EQ(thread_count(), threads);
    EXPECT_FALSE(fs::exists(home.config() / "velmorant")) << "no log, no settings, no installs";
    EXPECT_FALSE(synth->editor_patch || synth->other_patch) << "offline instances fill no slots";
    EXPECT_NE(velmorant::detail::wavetable_bank.load(), nullptr) << "the built-in bank still installs";
    EXPECT_EQ(synth->setActive(false), kResultOk);
    EXPECT_EQ(synth->terminate(), kResultOk);
}

TEST(LifecycleConcurrency, ActivationStartsOneBakerWorker) {
    // Without a configuration root the session keeper's client sends nothing, so its thread is the
    // only other one the instance adds.
    NoConfigRoot no_root;
    SynthRef synth;
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    // Taken after initialize, so the session keeper's thread is already included. With a baseline
    // of 2, the counts run 3 when active, 3 after the repeated activation, 2 when inactive, and 1
    // after terminate has ended both the worker and the keeper.
    const int threads = thread_count();
    ASSERT_EQ(synth->setActive(true), kResultOk);
    EXPECT_EQ(thread_count_settling_at(threads + 1), threads + 1);
    ASSERT_EQ(synth->setActive(true), kResultOk);
    EXPECT_EQ(thread_count_settling_at(threads + 1), threads + 1)
        << "a second activation leaves the running worker alone";
    ASSERT_EQ(synth->setActive(false), kResultOk);
    EXPECT_EQ(thread_count_settling_at(threads), threads);
    ASSERT_EQ(synth->setActive(true), kResultOk);
    EXPECT_EQ(synth->terminate(), kResultOk) << "terminate joins a worker that still runs";
    EXPECT_EQ(thread_count_settling_at(threads - 1), threads - 1) << "and the session keeper";
}

TEST(LifecycleConcurrency, ConcurrentStartsShareOneWavetableBank) {
    TempHome home;
    SynthRef a, b;
    // Both instances start against the same home, so they compete for the files installed there as
    // well as for the bank pointer. Each result is checked inside its own thread, since a lambda's
    // failure cannot stop the test body.
    std::thread first([&] { EXPECT_EQ(a->initialize(nullptr), kResultOk); });
    std::thread second([&] { EXPECT_EQ(b->initialize(nullptr), kResultOk); });
    first.join();
    second.join();
    const float* bank = velmorant::detail::wavetable_bank.load();
    ASSERT_NE(bank, nullptr);
    // A start made after the bank is in place must leave the pointer unchanged, since a and b are
    // still alive and were started with it.
    SynthRef c;
    ASSERT_EQ(c->initialize(nullptr), kResultOk);
    EXPECT_EQ(velmorant::detail::wavetable_bank.load(), bank) << "installed once, never replaced";
    EXPECT_TRUE(fs::exists(home.config() / "velmorant" / "wavetables" / "wavetables-v1.bin"));
    // Iterates over the raw pointers, because a list of SynthRef copies would release each synth
    // more than once.
    for (VelmorantSynth* synth : {a.synth, b.synth, c.synth}) EXPECT_EQ(synth->terminate(), kResultOk);
}

} // namespace
