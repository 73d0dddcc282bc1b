// The local HTTPS community service (service.py) for one test process: started on a free port of
// 127.0.0.1 with a CA made for this run, stopped when the object goes. Nothing else is ever contacted.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <thread>

#include "tests/support/temp_home.h"

namespace velmorant::test {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

class LocalService {
public:
    // Also clears the environment's proxy settings for the whole process, so that libcurl goes
    // straight to loopback.
    LocalService();
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Empty when the service runs; otherwise why it could not start.
    const std::string& error() const { return error_; }
    // "https://127.0.0.1:<port>"
    std::string origin() const;
    std::string ca_file() const;
    int port() const { return port_; }

    // A blocking exchange with the service that does not go through the code under test, for
    // setting faults and reading what the service received.
    HttpAnswer control(const std::string& path, const std::string& post_body = {}) const;
    // Makes the next `times` answers of `route` the given status and body.
    void fault(const std::string& route, int status, const std::string& body, int times = 1) const;

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int to_child_ = -1;
    int port_ = 0;
    std::string error_;
};

// A suite whose tests share one LocalService, started before its first test and stopped after its
// last. The community URL and CA settings are cleared first, so no test inherits them from the shell.
class LocalServiceSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        leave_service();
        service_ = new LocalService();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    // Points the community settings at the suite's service, the way a plug-in is pointed at
    // another service: its URL and the CA that signed it.
    static void use_service() {
        setenv("VELMORANT_COMMUNITY_URL", service_->origin().c_str(), 1);
        setenv("VELMORANT_COMMUNITY_CA_FILE", service_->ca_file().c_str(), 1);
    }
    // Clears both settings again.
    static void leave_service() {
        unsetenv("VELMORANT_COMMUNITY_URL");
        unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    }

    static inline LocalService* service_ = nullptr;
};

// A TCP port on 127.0.0.1 that nothing listens on (bound once, then closed).
int closed_port();

// Steady-clock seconds: the time the clients' polls and the editor's ticks are given.
inline double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `step(seconds_now())` (a client's poll, an editor's tick) every 5 ms until `done` holds;
// false once 30 s pass without it.
template <class Step, class Done> bool pump_until(Step step, Done done) {
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    step(seconds_now());
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step(seconds_now());
    }
    return true;
}

} // namespace velmorant::test
