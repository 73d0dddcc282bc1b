#include "community/curl_transport.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "community/service.h"
#include "community/thread_reaper.h"

namespace velmorant::community {
namespace {

constexpr const char* kUserAgent = "VELMORANT/0.4.1";
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 25000;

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
    list.release();
    list.reset(grown);
    return true;
}

} // namespace

bool reserved_host(std::string host) {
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

struct CurlTransport::Shared {
    struct Job {
        Request request;
        ParsedUrl url; // parsed and checked when sent; null for a job answered without the network
        std::function<void(Response)> callback;
        Response response;
    };

    explicit Shared(std::string ca) : ca_file(std::move(ca)) {}
    ~Shared() {
        if (multi) curl_multi_cleanup(multi);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const std::string ca_file;
    std::atomic<bool> stop{false}; // read without the lock by the transfers' progress callback
    std::mutex mutex;              // guards queue, done, multi and the transport's worker
    std::condition_variable wake;  // an idle worker waits on it for a job or for stop
    std::deque<Job> queue;
    std::vector<Job> done;
    CURLM* multi = nullptr; // made with the worker; its wake-up cuts a running poll short
    std::shared_ptr<ThreadExit> exit = std::make_shared<ThreadExit>();
};

namespace {

using Job = CurlTransport::Shared::Job;

constexpr std::size_t kMaxTransfers = 3;
// The longest the worker sleeps in one poll; libcurl wakes it sooner for its own timers, and send
// and the destructor wake it at once.
constexpr int kPollMs = 1000;

// One running exchange. It stays where it was made: libcurl holds pointers into it.
struct Transfer {
    Job job;
    std::string body;
    CappedBody sink{&body, 0};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::unique_ptr<CURL, EasyDeleter> easy;
};

// Makes the transfer's handle with every option set; false when any of them could not be, since a
// transport that cannot set one of its limits sends nothing rather than send without it.
bool prepare(Transfer& transfer, const std::string& ca_file, std::atomic<bool>* stop) {
    transfer.easy.reset(curl_easy_init());
    if (!transfer.easy) return false;
    CURL* handle = transfer.easy.get();
    const Request& request = transfer.job.request;
    transfer.sink.max_bytes = request.max_bytes;

    bool ok = true;
    if (request.post) {
        // An empty Expect header keeps libcurl from waiting for a 100-continue.
        ok = add_header(transfer.headers, "Content-Type: application/json") &&
             add_header(transfer.headers, "Expect:");
        ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    }
    if (!request.token.empty())
        ok = ok && add_header(transfer.headers, "Authorization: Bearer " + request.token);
    if (!request.installation.empty())
        ok = ok && add_header(transfer.headers, "X-Velmorant-Installation: " + request.installation);

    ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headers.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_CURLU, transfer.job.url.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    if (!ca_file.empty()) {
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
        // Only the named CA is trusted, not a certificate folder compiled into libcurl as well.
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_capped) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer.sink) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &abort_on_stop) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFODATA, stop) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    // Cleaning up a handle whose name lookup still hangs then leaves the lookup's thread to finish
    // by itself instead of waiting for it (libcurl without the option simply waits).
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    return ok;
}

Response answer_of(Transfer& transfer, CURLcode result) {
    Response response;
    long code = 0;
    if (result != CURLE_OK ||
        curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return response;
    response.status = static_cast<int>(code);
    response.body = std::move(transfer.body);
    return response;
}

// Hands a finished job to poll. Out of memory, this one answer is lost; the worker goes on.
void deliver(CurlTransport::Shared& shared, Job job) {
    try {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.done.push_back(std::move(job));
    } catch (const std::exception&) {
    }
}

// The one worker: takes jobs while fewer than three transfers run, drives them, and on stop drops
// them at once. Everything it touches is in `shared`, which it owns with the transport.
void work(const std::shared_ptr<CurlTransport::Shared>& shared) {
    pthread_setname_np(pthread_self(), "velm-net");
    CURLM* const multi = shared->multi;
    std::vector<std::unique_ptr<Transfer>> running;
    const auto finish = [&](std::size_t index) {
        curl_multi_remove_handle(multi, running[index]->easy.get());
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (;;) {
        std::vector<Job> taken;
        try {
            std::unique_lock<std::mutex> lock(shared->mutex);
            if (running.empty())
                shared->wake.wait(lock, [&] { return shared->stop.load() || !shared->queue.empty(); });
            if (shared->stop.load()) break;
            while (running.size() + taken.size() < kMaxTransfers && !shared->queue.empty()) {
                taken.push_back(std::move(shared->queue.front()));
                shared->queue.pop_front();
            }
        } catch (const std::exception&) {
            // Out of memory while taking jobs: they stay queued for the next round.
        }
        for (Job& job : taken) {
            try {
                auto transfer = std::make_unique<Transfer>();
                transfer->job = std::move(job);
                if (!prepare(*transfer, shared->ca_file, &shared->stop) ||
                    curl_multi_add_handle(multi, transfer->easy.get()) != CURLM_OK) {
                    transfer->job.response = Response{};
                    deliver(*shared, std::move(transfer->job));
                    continue;
                }
                running.push_back(std::move(transfer));
            } catch (const std::exception&) {
                // Out of memory: this job cannot even be answered.
            }
        }
        if (running.empty()) continue;

        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* const easy = message->easy_handle;
            const CURLcode result = message->data.result;
            for (std::size_t i = 0; i < running.size(); ++i) {
                if (running[i]->easy.get() != easy) continue;
                running[i]->job.response = answer_of(*running[i], result);
                Job job = std::move(running[i]->job);
                finish(i);
                deliver(*shared, std::move(job));
                break;
            }
        }
        if (!running.empty()) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    // Stopping: every running transfer is dropped where it stands, without its callback.
    while (!running.empty()) finish(running.size() - 1);
    shared->exit->mark();
}

} // namespace

CurlTransport::CurlTransport(std::string ca)
    : shared_(std::make_shared<Shared>(ca.empty() ? service_setting().ca_file : std::move(ca))) {}

CurlTransport::~CurlTransport() {
    std::thread worker;
    CURLM* multi = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop.exchange(true);
        worker.swap(worker_);
        multi = shared_->multi;
    }
    shared_->wake.notify_all();
    if (multi) curl_multi_wakeup(multi);
    // queue and done go with the last owner of the shared state; their callbacks are never called.
    retire_thread(std::move(worker), shared_->exit);
}

void CurlTransport::send(Request request, std::function<void(Response)> callback) {
    const bool ready = curl_ready();
    Shared& shared = *shared_;
    CURLM* multi = nullptr;
    try {
        // An embedded NUL would make libcurl see a shorter address than the one checked here.
        const std::string& url = request.url;
        ParsedUrl parsed;
        if (ready && url.size() > 7 && url.compare(0, 8, "https://") == 0 &&
            url.find('\0') == std::string::npos)
            parsed = parse_public_url(url);
        // The worker may outlive the transport, and a lookup libcurl leaves behind may outlive the
        // worker: once a request can leave the machine, the module stays loaded.
        if (parsed) pin_module();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!parsed) {
            // Answered "no connection" at the next poll without a thread or a byte sent.
            shared.done.push_back(Job{std::move(request), nullptr, std::move(callback), Response{}});
            return;
        }
        shared.queue.push_back(Job{std::move(request), std::move(parsed), std::move(callback), Response{}});
        if (!worker_.joinable()) {
            if (!shared.multi) shared.multi = curl_multi_init();
            try {
                if (shared.multi) worker_ = std::thread([owned = shared_] { work(owned); });
            } catch (const std::system_error&) {
            }
            if (!worker_.joinable()) {
                // No thread could be started: answer "no connection" rather than keep the job forever.
                shared.done.push_back(std::move(shared.queue.back()));
                shared.queue.pop_back();
                return;
            }
        }
        multi = shared.multi;
    } catch (const std::exception&) {
        return; // out of memory: the request cannot even be recorded
    }
    shared.wake.notify_one();
    curl_multi_wakeup(multi);
}

void CurlTransport::poll() {
    std::vector<Job> finished;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        finished.swap(shared_->done);
    }
    for (Job& job : finished)
        if (job.callback) job.callback(std::move(job.response));
}

} // namespace velmorant::community
