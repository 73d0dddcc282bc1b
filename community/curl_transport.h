// The libcurl transport: one worker thread runs up to three HTTPS exchanges at once on libcurl's
// multi interface, and every answer is handed back inside poll on the caller's thread, so the client
// above it takes no lock. HTTPS only, no redirects, bounded time and size, no signals; certificate
// and host checks are always on. The worker starts with the first request that would leave the
// machine; one answered at once (not HTTPS, a reserved host) starts nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "community/transport.h"

namespace velmorant::community {

class CurlTransport final : public Transport {
public:
    // Starts no thread. An empty CA file means the CA file of the service setting (service.h),
    // and when that is empty too, libcurl's default store.
    explicit CurlTransport(std::string ca_file);
    // Never waits on the network: wakes the worker, which aborts its transfers at once (a hanging
    // name lookup included), and drops every callback not yet run. A worker that has not ended
    // within a few milliseconds is left to the process-wide reaper (thread_reaper.h).
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    // Safe from any thread; never blocks on the network.
    void send(Request request, std::function<void(Response)> callback) override;
    void poll() override;

    struct Shared; // what the worker shares with the transport; it may outlive the transport

private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_; // started by the first request that needs it; guarded by the shared mutex
};

// Where the write callback appends a body, and how much of it the caller allows.
struct CappedBody {
    std::string* body = nullptr;
    std::size_t max_bytes = 0;
};

// libcurl write callback: appends unless the body would pass its cap, in which case it returns 0 and
// libcurl fails the whole transfer. A body of exactly max_bytes is accepted.
std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* sink);

// libcurl transfer-information callback: non-zero (abort) once the transport is stopping.
int abort_on_stop(void* stop, curl_off_t download_total, curl_off_t download_now, curl_off_t upload_total,
                  curl_off_t upload_now);

// True for a host under the reserved top-level domain ".invalid" (any case, with or without the
// root dot), which must never be looked up.
bool reserved_host(std::string host);

// libcurl's global state, set up once per process (thread-safe) and never torn down: other code in
// the host may use libcurl too, and cleaning up under it is not safe. False when it could not be.
bool curl_ready();

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlDeleter>;

// The address parsed once, for handing to a transfer with CURLOPT_CURLU, so the host checked here is
// the host libcurl connects to. Null when libcurl cannot parse it, it has no host, or its host is
// reserved.
ParsedUrl parse_public_url(const std::string& url);

} // namespace velmorant::community
