// The session keeper thread and the plug-in's other network users: they stop at once when asked,
// also while a request hangs on a service that accepted the connection and never answers or on a
// name lookup that never ends, and with no service configured none of them starts a network thread.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "editor/editor.h"
#include "plugin/velmorant_synth.h"
#include "tests/community/local_service.h"
#include "tests/community/network_stalls.h"
#include "tests/host/module_loader.h"
#include "tests/host/thread_count.h"
#include "tests/support/temp_home.h"
#include "vst3/component.h"

namespace {

using namespace Steinberg;
using Clock = std::chrono::steady_clock;
using velmorant::test::thread_count;

// Threads named as transport workers.
int network_threads() {
    int count = 0;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "velm-net";
    }
    return count;
}

class ServiceAddress {
public:
    explicit ServiceAddress(const std::string& origin) {
        setenv("VELMORANT_COMMUNITY_URL", origin.c_str(), 1);
    }
    ~ServiceAddress() { unsetenv("VELMORANT_COMMUNITY_URL"); }
};

TEST(SessionKeeperConcurrency, StopsAtOnceBetweenPolls) {
    velmorant::test::TempHome home;
    std::unique_ptr<velmorant::SessionKeeper> keeper = velmorant::SessionKeeper::start();
    ASSERT_TRUE(keeper);
    const auto begin = Clock::now();
    keeper->stop();
    keeper->stop();
    EXPECT_LT(Clock::now() - begin, velmorant::kSessionKeeperPeriod) << "the wait is cut short, not sat out";
}

TEST(SessionKeeperConcurrency, WithoutAServiceNeitherAnInstanceNorAnEditorStartsANetworkThread) {
    velmorant::test::TempHome home;
    unsetenv("VELMORANT_COMMUNITY_URL");
    velmorant::test::start_and_reap_one_thread();
    const int before = thread_count();
    auto* synth = new velmorant::VelmorantSynth();
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    // The keeper's client asks for a guest session at once; the answer needs no thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(thread_count(), before + 1) << "the session keeper and nothing else";
    EXPECT_EQ(network_threads(), 0);
    {
        // A view brings its skin loader; its update check has nothing to fetch.
        IPlugView* view = synth->createView("editor");
        ASSERT_NE(view, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int with_view = thread_count();
        velmorant::ui::Editor editor(synth->editor_context(), nullptr);
        for (int frame = 0; frame < 30; ++frame) {
            editor.tick(velmorant::test::seconds_now());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(thread_count(), with_view)
            << "the editor's browser asks for a session, and no thread starts";
        EXPECT_EQ(network_threads(), 0);
        view->release();
    }
    EXPECT_EQ(synth->terminate(), kResultOk);
    EXPECT_EQ(synth->release(), 0u);
    EXPECT_EQ(velmorant::test::thread_count_settling_at(before), before);
}

// What keeps the keeper's, the editor's and the update check's requests from ending.
enum class Stall { silent_service, hanging_lookup };

void PrintTo(Stall stall, std::ostream* os) {
    *os << (stall == Stall::silent_service ? "a service that accepts and never answers"
                                           : "a name lookup that hangs");
}

class NetworkStallConcurrency : public testing::TestWithParam<Stall> {};

// The host's thread never waits on the network: closing an editor (its browser's request stalls)
// and terminating the instance (its keeper's request stalls) each return at once. (A view's own
// network user, the update check, has its test beside the check.)
TEST_P(NetworkStallConcurrency, ClosingAnEditorAndTerminatingReturnAtOnce) {
    ASSERT_TRUE(velmorant::test::lookups_stay_on_this_machine());
    velmorant::test::TempHome home;
    velmorant::test::SilentService silent;
    ASSERT_GT(silent.port(), 0);
    const bool lookup = GetParam() == Stall::hanging_lookup;
    ServiceAddress address(lookup ? std::string("https://") + velmorant::test::kHangingHost
                                  : silent.origin());
    int stalled = velmorant::test::hanging_lookups_begun();
    const auto reach_stall = [&] {
        if (lookup) return velmorant::test::wait_for_hanging_lookup(stalled++, std::chrono::seconds(10));
        return silent.wait_for_client(std::chrono::seconds(10));
    };

    auto* synth = new velmorant::VelmorantSynth();
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    ASSERT_TRUE(reach_stall()) << "the keeper starts a guest session";
    auto editor = std::make_unique<velmorant::ui::Editor>(synth->editor_context(), nullptr);
    editor->tick(velmorant::test::seconds_now());
    ASSERT_TRUE(reach_stall()) << "the editor's browser starts a guest session";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // (libcurl runs a name lookup on a thread of its own, which inherits the worker's name.)
    if (!lookup) {
        EXPECT_EQ(network_threads(), 2) << "one transport worker each for the keeper and the editor";
    }

    const double editor_ms = velmorant::test::milliseconds_taken([&] { editor.reset(); });
    const double terminate_ms =
        velmorant::test::milliseconds_taken([&] { EXPECT_EQ(synth->terminate(), kResultOk); });
    std::cout << "editor closed in " << editor_ms << " ms, terminate in " << terminate_ms << " ms\n";
    // Generous bounds for a loaded machine; the goal is 50 ms each.
    EXPECT_LT(editor_ms, 500.0);
    EXPECT_LT(terminate_ms, 500.0);
    EXPECT_EQ(synth->release(), 0u);
}

// A host may unload the module right after terminate; a worker still ending, or a name lookup that
// libcurl left to finish by itself, would then run in unmapped code. Once the network was used the
// module stays loaded, also when no view was ever made.
TEST(ModulePinConcurrency, AModuleThatUsedTheNetworkStaysLoadedWhenTheHostUnloadsIt) {
    ASSERT_TRUE(velmorant::test::lookups_stay_on_this_machine());
    velmorant::test::TempHome home;
    ServiceAddress address(std::string("https://") + velmorant::test::kHangingHost);
    const int lookups = velmorant::test::hanging_lookups_begun();
    {
        velmorant::test::LoadedModule module(VELMORANT_MODULE_PATH);
        ASSERT_TRUE(module.ok()) << module.error();
        IPluginFactory* factory = module.factory();
        ASSERT_NE(factory, nullptr);
        PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(info.cid, Vst::IComponent::iid, &object), kResultOk);
        auto* component = static_cast<Vst::IComponent*>(object);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        ASSERT_TRUE(velmorant::test::wait_for_hanging_lookup(lookups, std::chrono::seconds(10)));
        EXPECT_EQ(component->terminate(), kResultOk);
        EXPECT_EQ(component->release(), 0u);
        EXPECT_EQ(factory->release(), 0u);
    }
    void* still = dlopen(VELMORANT_MODULE_PATH, RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the host's dlclose left the module in place";
    if (still) dlclose(still);
}

INSTANTIATE_TEST_SUITE_P(Stalls, NetworkStallConcurrency,
                         testing::Values(Stall::silent_service, Stall::hanging_lookup));

} // namespace
