// The libcurl transport: up to three worker threads run blocking HTTPS exchanges, and every answer
// is handed back inside poll on the caller's thread, so the client above it takes no lock. HTTPS
// only, no redirects, bounded time and size, no signals; certificate and host checks are always on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "community/transport.h"

namespace velmorant::community {

class CurlTransport final : public Transport {
public:
    // Starts no thread. An empty CA file means the CA file of the service setting (service.h),
    // and when that is empty too, libcurl's default store.
    explicit CurlTransport(std::string ca_file);
    // Aborts running transfers (within libcurl's progress interval, about a second), joins the
    // workers and drops every callback not yet run.
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    // Safe from any thread; never blocks on the network.
    void send(Request request, std::function<void(Response)> callback) override;
    void poll() override;

private:
    struct Job {
        Request request;
        std::function<void(Response)> callback;
        Response response;
    };

    Response perform(const Request& request);
    void work();

    std::string ca_file;
    std::atomic<bool> stop{false}; // read without the lock by the transfers' progress callback
    std::mutex mutex;              // guards queue, done and workers; never held during a transfer
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<Job> done;
    std::vector<std::thread> workers;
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
