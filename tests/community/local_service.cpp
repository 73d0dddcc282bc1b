/*
 * Runs the test service as a python3 child process and talks to it over HTTPS with libcurl. The
 * constructor ties two pipes to the child's input and output, then waits for a line "PORT n"; from
 * then on port_ feeds origin, and control and fault build on that. If startup fails, error_ says
 * why and port_ stays at or below zero, so callers check error before anything else. The
 * destructor ends the child and waits for it.
 */
#include "tests/community/local_service.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace velmorant::test {
namespace {

// Applies to each wait for output, not to the whole start: every piece the child writes begins a
// new wait.
constexpr int kStartTimeoutMs = 30000;

// Returning less than the size received would make libcurl abort the transfer as a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Keeps libcurl away from any proxy named in the environment, so requests go straight to loopback.
void bypass_proxies() {
    // HTTP_PROXY in capitals needs no entry, since libcurl reads that one in lower case only.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
}

} // namespace

// The address leaves the port at 0, so the kernel picks a free one and getsockname tells which.
// Without a listen call, connections to it are refused even before the close. The result is 0 when
// no port could be bound.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

LocalService::LocalService() {
    bypass_proxies();
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. The copies that dup2 makes as
    // descriptors 0 and 1 do not carry the flag and survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = VELMORANT_COMMUNITY_SERVICE;
    const std::string folder = folder_.path().string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(folder.c_str()), nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Held open for the life of the object; closing it gives the child end of file on its input.
    to_child_ = in[1];
    // posix_spawnp returns the error instead of setting errno, and pid_ has no defined value then.
    // It goes back to -1 so that the destructor signals nobody.
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        error_ = "cannot start python3";
        return;
    }

    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    // The line may arrive in pieces, so reading goes on until a newline is in.
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, kStartTimeoutMs) > 0) {
        char buffer[64];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // Zero means the child closed its output, usually by exiting. This shows up at once
        // because the parent has closed its own copy of the write end.
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // "PORT 8443\n" gives 8443: the number starts at offset 5 and atoi stops at the newline.
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) error_ = "the test service did not start: '" + line + "'";
}

// Waiting leaves no zombie behind and ensures the child is gone before folder_, destroyed after
// this body, goes away.
LocalService::~LocalService() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::string LocalService::origin() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::string LocalService::ca_file() const {
    return (folder_.path() / "ca.pem").string();
}

// An empty post_body makes a GET, anything else a POST. The status stays 0 when the transfer
// fails. libcurl does not copy the posted bytes, so post_body must stay alive until the transfer
// ends, which the blocking call ensures.
HttpAnswer LocalService::control(const std::string& path, const std::string& post_body) const {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) return answer;
    const std::string url = origin() + path;
    const std::string ca = ca_file();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (!post_body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body.data());
    }
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

void LocalService::fault(const std::string& route, int status, const std::string& body, int times) const {
    std::string json = "{\"route\":\"" + route + "\",\"status\":" + std::to_string(status) +
                       ",\"times\":" + std::to_string(times) + ",\"body\":\"";
    // Escapes quotes and backslashes, so {"a":1} travels as {\"a\":1}. Control characters such as
    // a newline are not escaped, so the body must hold none; the route is inserted unchanged.
    for (const char c : body) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    json += "\"}";
    control("/control/fault", json);
}

} // namespace velmorant::test
