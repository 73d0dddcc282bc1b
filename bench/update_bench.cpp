// How long closing an editor waits for its update check while the manifest download hangs (the goal
// is at most 2 s: the check's stop aborts the transfer at libcurl's next progress call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "community/update/update_check.h"
#include "tests/community/local_service.h"

namespace {

using namespace velmorant;

void BM_UpdateCheckDestructorDuringHang(benchmark::State& state) {
    test::LocalService service;
    if (!service.error().empty()) {
        state.SkipWithError(service.error().c_str());
        return;
    }
    service.control(
        "/control/site",
        "{\"path\":\"/apps/velmorant/manifest.php\",\"status\":200,\"hex\":\"7b7d\",\"hang\":30}");
    setenv("VELMORANT_COMMUNITY_URL", service.origin().c_str(), 1);
    setenv("VELMORANT_COMMUNITY_CA_FILE", service.ca_file().c_str(), 1);
    for (auto _ : state) {
        auto check = std::make_unique<ui::UpdateCheck>();
        // Let the transfer get past its handshake and wait for the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        check.reset();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    unsetenv("VELMORANT_COMMUNITY_URL");
    unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    const std::string log = service.control("/control/site-log").body;
    if (log.find("manifest.php") == std::string::npos)
        state.SkipWithError("the manifest was never requested");
}
BENCHMARK(BM_UpdateCheckDestructorDuringHang)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
