/*
 * Carries out HTTPS requests on up to three worker threads and delivers the answers on the thread
 * that polls. send puts a job in queue, a worker takes it, runs one blocking libcurl transfer
 * without holding the mutex and moves the job with its response to done, and poll empties done and
 * runs the callbacks. The mutex guards queue, done and workers, while the atomic stop flag reaches
 * both waiting workers and running transfers. A request that perform refuses or cannot finish
 * comes back as a default Response by the same path.
 */
#include "community/curl_transport.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "community/service.h"

namespace velmorant::community {
namespace {

constexpr const char* kUserAgent = "VELMORANT/0.4.1";
// Declared long because curl_easy_setopt takes its value as a variadic argument and reads a long
// for these options. The total includes the time spent connecting.
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 25000;
constexpr std::size_t kWorkerCount = 3;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Appends one header line; false (and the list untouched) when libcurl runs out of memory.
bool add_header(std::unique_ptr<curl_slist, ListDeleter>& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    // For a list that is not empty, libcurl returns the same head pointer. Without the release,
    // reset would free the very list it is about to hold.
    list.release();
    list.reset(grown);
    return true;
}

} // namespace

bool reserved_host(std::string host) {
    // "Demo.Invalid." becomes "demo.invalid" and matches, while "myinvalid" does not, since the
    // dot is part of the suffix. The cast to unsigned char matters because tolower is undefined
    // for negative values.
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!host.empty() && host.back() == '.') host.pop_back();
    constexpr std::string_view kDomain = ".invalid";
    return host == "invalid" || (host.size() > kDomain.size() &&
                                 host.compare(host.size() - kDomain.size(), kDomain.size(), kDomain) == 0);
}

bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    // Concurrent first callers wait here until the setup has ended. The result is kept, so a
    // failed setup is not tried again.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
    return ready;
}

ParsedUrl parse_public_url(const std::string& url) {
    ParsedUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    char* host_text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host_text, 0) != CURLUE_OK || !host_text) return nullptr;
    const std::unique_ptr<char, CurlStringDeleter> host(host_text);
    if (reserved_host(host.get())) return nullptr;
    return parsed;
}

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* sink) {
    // Guards the division below. Dividing the room left, instead of multiplying size by count,
    // cannot overflow: with a cap of 10 and 4 bytes stored, 6 more fit and 7 are refused. The
    // stored body never passes the cap, so the subtraction does not wrap.
    if (size == 0) return 0;
    auto* capped = static_cast<CappedBody*>(sink);
    if ((capped->max_bytes - capped->body->size()) / size < count) return 0;
    try {
        capped->body->append(data, size * count);
    } catch (const std::exception&) {
        return 0;
    }
    return size * count;
}

int abort_on_stop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

CurlTransport::CurlTransport(std::string ca)
    : ca_file(ca.empty() ? service_setting().ca_file : std::move(ca)) {}

CurlTransport::~CurlTransport() {
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so a worker cannot test the flag, miss the wake-up and then sleep
        // on. The threads are moved out and joined without the lock, because they need it to
        // finish.
        stop.exchange(true);
        running.swap(workers);
    }
    wake.notify_all();
    for (std::thread& worker : running) worker.join();
    // queue and done go with the members; their callbacks are never called.
}

void CurlTransport::send(Request request, std::function<void(Response)> callback) {
    const bool ready = curl_ready();
    try {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ready) {
            done.push_back(Job{std::move(request), std::move(callback), Response{}});
            return;
        }
        queue.push_back(Job{std::move(request), std::move(callback), Response{}});
        // The first request fills the whole pool. If a thread cannot be started, those already
        // running serve the queue and the next send tries again. New workers wait for the mutex
        // until send lets go of it.
        while (workers.size() < kWorkerCount) {
            try {
                workers.emplace_back([this] {
                    pthread_setname_np(pthread_self(), "velm-net");
                    work();
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        if (workers.empty()) {
            // No thread could be started: answer "no connection" rather than keep the job forever.
            done.push_back(std::move(queue.back()));
            queue.pop_back();
            return;
        }
    } catch (const std::exception&) {
        return; // out of memory: the request cannot even be recorded
    }
    wake.notify_one();
}

void CurlTransport::poll() {
    std::vector<Job> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping lets the callbacks run without the mutex, so one of them can call send, which
        // locks it. Jobs finished meanwhile wait for the next poll.
        finished.swap(done);
    }
    for (Job& job : finished)
        if (job.callback) job.callback(std::move(job.response));
}

void CurlTransport::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stop.load() || !queue.empty(); });
            // Stop is tested before the queue, so jobs still waiting at shutdown are not started.
            if (stop.load()) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        job.response = perform(job.request);
        try {
            std::lock_guard<std::mutex> lock(mutex);
            done.push_back(std::move(job));
        } catch (const std::exception&) {
            // Out of memory: this one answer is lost; the worker keeps serving the others.
        }
    }
}

Response CurlTransport::perform(const Request& request) {
    Response response;
    const std::string& url = request.url;
    // An embedded NUL would make libcurl see a shorter address than the one checked here.
    if (url.size() <= 7 || url.compare(0, 8, "https://") != 0 || url.find('\0') != std::string::npos)
        return response;

    try {
        // Declared before the handle and so destroyed after it, because libcurl uses this object
        // without copying it.
        const ParsedUrl parsed = parse_public_url(url);
        if (!parsed) return response;

        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return response;
        CURL* handle = easy.get();

        bool ok = true;
        std::unique_ptr<curl_slist, ListDeleter> headers;
        if (request.post) {
            // An empty Expect header keeps libcurl from waiting for a 100-continue.
            ok = add_header(headers, "Content-Type: application/json") && add_header(headers, "Expect:");
            // libcurl does not copy the body, so request must outlive the transfer. The explicit
            // size lets the body hold NUL bytes.
            ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                        static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
            ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
        }
        if (!request.token.empty()) ok = ok && add_header(headers, "Authorization: Bearer " + request.token);
        if (!request.installation.empty())
            ok = ok && add_header(headers, "X-Velmorant-Installation: " + request.installation);

        std::string body;
        CappedBody sink{&body, request.max_bytes};
        ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_CURLU, parsed.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
        // A redirect comes back as an ordinary answer with its 3xx status, and the token is not
        // sent on to another address.
        ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        if (!ca_file.empty())
            ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_capped) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
        // libcurl calls the transfer-information callback only when progress is switched on, and
        // without it a running transfer would not notice stop.
        ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &abort_on_stop) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop) == CURLE_OK;
        // A transport that cannot set one of its limits sends nothing rather than send without it.
        if (!ok) return response;

        // An HTTP error such as 404 still counts as CURLE_OK and is returned with its body. Status
        // and body are set only after the transfer is complete, so a cut-off body is not passed
        // on.
        if (curl_easy_perform(handle) != CURLE_OK) return response;
        long code = 0;
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return response;
        response.status = static_cast<int>(code);
        response.body = std::move(body);
    } catch (const std::exception&) {
        return Response{};
    }
    return response;
}

} // namespace velmorant::community
