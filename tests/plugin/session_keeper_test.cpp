// The session keeper thread: it stops at once when asked, also while its client's request hangs on
// a service that accepted the connection and never answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "plugin/velmorant_synth.h"
#include "tests/support/temp_home.h"

namespace {

using namespace Steinberg;
using Clock = std::chrono::steady_clock;

// A loopback listener that accepts connections and never sends a byte.
class SilentService {
public:
    SilentService() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentService() {
        if (client_ >= 0) close(client_);
        if (listener_ >= 0) close(listener_);
    }
    int port() const { return port_; }
    // True when a client connected within the time.
    bool wait_for_client(std::chrono::milliseconds timeout) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
        client_ = accept(listener_, nullptr, nullptr);
        return client_ >= 0;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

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

TEST(SessionKeeperConcurrency, TerminateReturnsWhileTheServiceHangs) {
    velmorant::test::TempHome home;
    SilentService service;
    ASSERT_GT(service.port(), 0);
    ServiceAddress address("https://127.0.0.1:" + std::to_string(service.port()));

    auto* synth = new velmorant::VelmorantSynth();
    ASSERT_EQ(synth->initialize(nullptr), kResultOk);
    ASSERT_TRUE(service.wait_for_client(std::chrono::seconds(10))) << "the keeper starts a guest session";

    const auto begin = Clock::now();
    EXPECT_EQ(synth->terminate(), kResultOk);
    const auto waited = Clock::now() - begin;
    // The transport aborts a running exchange within about a second; its own time-outs are far longer.
    EXPECT_LT(waited, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    EXPECT_EQ(synth->release(), 0u);
}

} // namespace
