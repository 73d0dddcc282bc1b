/*
 * Produces two kinds of network stall without leaving the machine. The getaddrinfo at the end
 * answers the process's name lookups; it counts hanging ones in begun and holds them until
 * released is set, while the functions above let a test watch and end them. SilentService is
 * independent of this: it listens on loopback, accepts clients and keeps their sockets without
 * reading or writing.
 */
#include "tests/community/network_stalls.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

namespace velmorant::test {
namespace {

// Plain atomics only: a lookup left hanging may still be inside here while the process exits.
std::atomic<int> begun{0};
// Nothing sets this back to false, so a test that needs a hanging lookup has to run before the
// release.
std::atomic<bool> released{false};

// The size check comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The buffer has the size of an IPv6 address, which also holds the shorter IPv4 form.
bool numeric(const char* node) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, node, address) == 1 || inet_pton(AF_INET6, node, address) == 1;
}

using LookupFunction = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

} // namespace

// Searches in the order shared libraries use. If the program did not export its own function, the
// C library's would be found here and the addresses would differ.
bool lookups_stay_on_this_machine() {
    return dlsym(RTLD_DEFAULT, "getaddrinfo") == reinterpret_cast<void*>(&getaddrinfo);
}

int hanging_lookups_begun() {
    return begun.load();
}

// Take begun_before from hanging_lookups_begun before starting the request: with 2 passed in, the
// wait ends at 3, even if that lookup began before this call.
bool wait_for_hanging_lookup(int begun_before, std::chrono::milliseconds timeout) {
    auto const give_up = std::chrono::steady_clock::now() + timeout;
    while (begun.load() <= begun_before) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void release_hanging_lookups() {
    released.store(true);
}

// If any step fails, port_ stays 0; otherwise the kernel has chosen a free port.
SilentService::SilentService() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

SilentService::~SilentService() {
    for (int client : clients_)
        if (client >= 0) close(client);
    if (listener_ >= 0) close(listener_);
}

// The accepted socket goes into the first free slot. Slots are not freed before the destructor, so
// one object holds at most eight silent connections.
bool SilentService::wait_for_client(std::chrono::milliseconds timeout) {
    pollfd waiting{listener_, POLLIN, 0};
    if (listener_ < 0 || poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return false;
    for (int& slot : clients_)
        if (slot < 0) {
            slot = client;
            return true;
        }
    close(client);
    return true;
}

} // namespace velmorant::test

// Takes the place of the C library's lookup for everything this process links, libcurl's resolver
// thread included (exported from the program, past the build's hidden default).
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                  const addrinfo* hints, addrinfo** result) {
    using namespace velmorant::test;
    // The tail starts with a dot, so "service.hang.test" hangs but a bare "hang.test" does not.
    if (node && ends_with(node, ".hang.test")) {
        begun.fetch_add(1);
        auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Checks every 5 ms, so a release takes effect almost at once.
        while (!released.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return EAI_AGAIN;
    }
    // A null node, a numeric address and the exact spelling "localhost" get past this line.
    if (node && !numeric(node) && std::strcmp(node, "localhost") != 0) return EAI_NONAME;
    // RTLD_NEXT finds the definition after this one; a plain call would come straight back here.
    // The static keeps the search to one per process.
    static const auto system = reinterpret_cast<LookupFunction>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system ? system(node, service, hints, result) : EAI_FAIL;
}
