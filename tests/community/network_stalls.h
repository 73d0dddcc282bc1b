// The two ways the network keeps a request from ending, made on this machine only.
//
// A name that never resolves: every name lookup of a test process that links network_stalls.cpp
// goes through its getaddrinfo. A name under ".hang.test" hangs there the way a lookup on a dead
// DNS server does (until released, or 15 s); numeric addresses and "localhost" go to the system;
// every other name fails at once, so no test ever asks a DNS server anything.
//
// A service that never answers: a loopback listener that accepts connections and stays silent.
#pragma once

#include <chrono>
#include <string>

namespace velmorant::test {

inline constexpr const char* kHangingHost = "service.hang.test";

// True when this process's lookups go through the seam (the program exports its getaddrinfo);
// a test asserts it before it looks up a hanging name.
bool lookups_stay_on_this_machine();
// Lookups of a hanging name begun so far in this process.
int hanging_lookups_begun();
// True once a hanging lookup has begun, false when none did within the time.
bool wait_for_hanging_lookup(int begun_before, std::chrono::milliseconds timeout);
// Lets every hanging lookup, and every later one, fail at once.
void release_hanging_lookups();

// Accepts connections on 127.0.0.1 and never sends a byte.
class SilentService {
public:
    SilentService();
    ~SilentService();
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // True when a client connected within the time (the connection is kept open, unanswered).
    bool wait_for_client(std::chrono::milliseconds timeout);

private:
    int listener_ = -1;
    int clients_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int port_ = 0;
};

// How long a call took, in milliseconds, for the report of a stop time.
template <class Call> double milliseconds_taken(Call call) {
    auto const begin = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace velmorant::test
