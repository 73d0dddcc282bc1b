/*
 * Runs the libcurl transport against a local HTTPS service to check what goes over the wire, which
 * addresses and certificates are refused, and how its worker thread starts and ends. A request
 * goes in through send() and its callback runs from poll(), so the tests keep polling until a
 * variable set by a callback changes. Refused, failed and oversized requests arrive as status 0
 * with an empty body. The concurrency tests compare the thread count of the process with one taken
 * beforehand, or destroy the transport while its transfers hang.
 */
#include "community/curl_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "community/json_read.h"
#include "community/service.h"
#include "community/thread_reaper.h"
#include "tests/community/ca_directory.h"
#include "tests/community/local_service.h"
#include "tests/community/network_stalls.h"
#include "tests/host/thread_count.h"

namespace velmorant::community {
namespace {

using Clock = std::chrono::steady_clock;

using test::thread_count;

// Polls until `done` holds or 30 s pass; the waits only pace the loop, nothing is timed.
template <class Done> bool pump(Transport& transport, Done done) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    // The condition is tested again after the last poll, so an answer that arrives just before the
    // limit still counts. If it already holds on entry, no poll happens.
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        transport.poll();
    }
    return true;
}

class CurlTransportTest : public test::LocalServiceSuite {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a service that did not
    // start gives one clear error instead of many failed transfers.
    void SetUp() override { ASSERT_EQ(service_->error(), ""); }

    static Request get(const std::string& path, std::size_t max_bytes = 1 << 20) {
        Request request;
        request.url = service_->origin() + path;
        request.max_bytes = max_bytes;
        return request;
    }

    // Static and given a transport, so that tests can use one with other certificate settings.
    static Response fetch(Transport& transport, Request request) {
        std::optional<Response> answer;
        transport.send(std::move(request), [&](Response response) { answer = std::move(response); });
        EXPECT_TRUE(pump(transport, [&] { return answer.has_value(); }));
        // A timeout yields -1, which cannot be mistaken for the 0 that the transport reports for a
        // failed request.
        return answer.value_or(Response{-1, ""});
    }

    Response fetch(Request request) { return fetch(transport, std::move(request)); }

    // Trusts the local service's own CA. The certificate tests build transports with an empty path
    // instead.
    CurlTransport transport{service_->ca_file()};
};

struct CapCase {
    std::size_t body_bytes;
    std::size_t max_bytes;
    int status;
    friend void PrintTo(const CapCase& c, std::ostream* os) {
        *os << c.body_bytes << " bytes, cap " << c.max_bytes;
    }
};

class CurlTransportCap : public CurlTransportTest, public testing::WithParamInterface<CapCase> {};

TEST_P(CurlTransportCap, BodyAtTheCapArrivesAndOneByteMoreFails) {
    const CapCase c = GetParam();
    const Response response = fetch(get("/test/bytes?n=" + std::to_string(c.body_bytes), c.max_bytes));
    EXPECT_EQ(response.status, c.status);
    // A body over the cap is dropped as a whole, not cut off at the limit.
    EXPECT_EQ(response.body.size(), c.status == 0 ? 0 : c.body_bytes);
}

// The cap is inclusive: 100 bytes pass a cap of 100 and 101 fail. A cap of 0 still lets an empty
// body through. The 3 MiB bodies arrive in many pieces, so there the running total has to be
// checked, not one piece.
INSTANTIATE_TEST_SUITE_P(Bodies, CurlTransportCap,
                         testing::Values(CapCase{100, 100, 200}, CapCase{101, 100, 0}, CapCase{0, 0, 200},
                                         CapCase{1, 0, 0}, CapCase{3 << 20, 3 << 20, 200},
                                         CapCase{(3 << 20) + 1, 3 << 20, 0}));

TEST_F(CurlTransportTest, StatusesAndRedirectsAreReportedUnchanged) {
    for (const int code : {201, 404, 500, 503}) {
        const Response response = fetch(get("/test/status?code=" + std::to_string(code)));
        EXPECT_EQ(response.status, code);
        EXPECT_EQ(response.body, "status " + std::to_string(code));
    }
    // The redirect is not followed: the caller sees the 302 and its own body.
    const Response moved = fetch(get("/test/redirect"));
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.body, "moved");
}

TEST_F(CurlTransportTest, PostSendsJsonWithoutExpectAndGetSendsNeither) {
    Request post = get("/test/echo");
    post.post = true;
    post.body = std::string(2 << 20, 'j'); // large enough that libcurl would otherwise ask for 100-continue
    post.token = std::string(64, 'a');
    post.installation = std::string(64, 'b');
    const Response posted = fetch(post);
    ASSERT_EQ(posted.status, 200) << posted.body;
    // Owns the parsed tree. The JsonValue pointers taken below point into it, so it has to outlive
    // them.
    const auto echo = parse_guard(posted.body.data(), posted.body.size());
    const JsonValue* headers = json_member(echo.get(), "headers");
    ASSERT_NE(headers, nullptr);
    // The service lists the values of a header as an array. A header that was sent twice also
    // comes out as "absent", so the comparisons below prove exactly one value.
    auto header = [&](const JsonValue* h, const char* name) -> std::string {
        const JsonValue* values = json_member(h, name);
        return values && values->items.size() == 1 ? values->items[0].text
                                                   : "<" + std::string(name) + " absent>";
    };
    EXPECT_EQ(json_text(echo.get(), "method", 10), "POST");
    EXPECT_EQ(json_integer(echo.get(), "bodyLength", 0), 2 << 20);
    EXPECT_EQ(header(headers, "content-type"), "application/json");
    EXPECT_EQ(json_member(headers, "expect"), nullptr);
    EXPECT_EQ(header(headers, "authorization"), "Bearer " + post.token);
    EXPECT_EQ(header(headers, "x-velmorant-installation"), post.installation);
    EXPECT_EQ(header(headers, "user-agent"), "VELMORANT/0.4.1");

    Request plain = get("/test/echo");
    // A body set on a GET must not be sent, which the body length of 0 below confirms. The
    // fallback there is -1, so a missing field cannot pass for 0.
    plain.body = "ignored for a GET";
    const Response got = fetch(plain);
    const auto got_echo = parse_guard(got.body.data(), got.body.size());
    const JsonValue* got_headers = json_member(got_echo.get(), "headers");
    EXPECT_EQ(json_text(got_echo.get(), "method", 10), "GET");
    EXPECT_EQ(json_integer(got_echo.get(), "bodyLength", -1), 0);
    for (const char* absent : {"content-type", "expect", "authorization", "x-velmorant-installation"})
        EXPECT_EQ(json_member(got_headers, absent), nullptr) << absent;
}

TEST_F(CurlTransportTest, OnlyHttpsToRealHostsLeavesTheMachine) {
    const std::string port = std::to_string(service_->port());
    // Several of these carry the running service's port, so a request that did leave would be
    // logged there. Capital letters in the scheme are refused, and a reserved host is found
    // despite a user name, a port or a trailing dot. The last entry is built with an explicit
    // length to keep its NUL: read as a C string it would end early and look like a valid address.
    const std::string refused[] = {
        "http://127.0.0.1:" + port + "/apps/velmorant/community/api.php?r=guest.start",
        "ftp://127.0.0.1:" + port + "/",
        "https://",
        "HTTPS://127.0.0.1:" + port + "/apps/velmorant/community/api.php?r=guest.start",
        "https://velmorant.invalid/apps/velmorant/community/api.php?r=guest.start",
        "https://Community.Example.INVALID./x",
        "https://invalid/",
        "https://user@host.invalid:443/",
        std::string("https://127.0.0.1:") + port + std::string("\0/x", 3),
    };
    for (const std::string& url : refused) {
        Request request;
        request.url = url;
        request.max_bytes = 1000;
        const Response response = fetch(request);
        EXPECT_EQ(response.status, 0) << url;
        EXPECT_EQ(response.body, "") << url;
    }
    // Status 0 alone could also mean a failed transfer. The service's empty log shows that these
    // were stopped before they reached it.
    EXPECT_EQ(service_->control("/control/requests").body, "[]") << "no request reached the service";
}

TEST(CurlTransportHosts, ReservedHostsAreRecognised) {
    // Case and one trailing dot are ignored, and "invalid" must be the whole last label:
    // "notinvalid" and "invalid.com" are ordinary names.
    for (const char* host : {"invalid", "INVALID", "a.invalid", "velmorant.invalid.", "x.y.Invalid"})
        EXPECT_TRUE(reserved_host(host)) << host;
    for (const char* host : {"", "invalid.com", "notinvalid", "127.0.0.1", "example.org", ".invalid.x"})
        EXPECT_FALSE(reserved_host(host)) << host;
}

TEST_F(CurlTransportTest, CertificateIsAlwaysChecked) {
    CurlTransport system_store("");
    const Response untrusted = fetch(system_store, get("/test/bytes?n=3"));
    EXPECT_EQ(untrusted.status, 0) << "the test CA is in no system store";

    // The setting is gone again before the fetch, so the transport must have read it in its
    // constructor.
    setenv("VELMORANT_COMMUNITY_CA_FILE", service_->ca_file().c_str(), 1);
    CurlTransport from_setting("");
    unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    EXPECT_EQ(fetch(from_setting, get("/test/bytes?n=3")).status, 200) << "the CA file setting is used";
}

TEST_F(CurlTransportTest, TheCaFileSettingReplacesTheSystemStore) {
    const test::CaDirectoryStandIn store(service_->ca_file());
    if (!store.skip_reason().empty()) GTEST_SKIP() << store.skip_reason();
    const std::string url = service_->origin() + "/test/bytes?n=3";
    ASSERT_TRUE(store.directory_trusts(url));

    struct Case {
        std::string ca_file;
        int status;
    };
    for (const Case& c : std::vector<Case>{{store.other_ca(), 0}, {service_->ca_file(), 200}}) {
        const int status = store.run([&] {
            setenv("VELMORANT_COMMUNITY_CA_FILE", c.ca_file.c_str(), 1);
            CurlTransport from_setting("");
            Request request;
            request.url = url;
            request.max_bytes = 100;
            return fetch(from_setting, request).status;
        });
        EXPECT_EQ(status, c.status) << c.ca_file;
    }
}

TEST_F(CurlTransportTest, ClosedPortGivesNoAnswer) {
    Request request;
    request.url = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/";
    request.max_bytes = 100;
    EXPECT_EQ(fetch(request).status, 0);
}

TEST_F(CurlTransportTest, EmptyCallbacksAreSkippedAndCallbacksMaySendAgain) {
    transport.send(get("/test/bytes?n=1"), {});
    std::vector<int> statuses;
    transport.send(get("/test/bytes?n=2"), [&](Response first) {
        statuses.push_back(first.status);
        // Sent from inside poll(), while the first answer is being delivered. The second request
        // exists only after the first answer, which fixes the order 200, 404.
        transport.send(get("/test/status?code=404"),
                       [&](Response second) { statuses.push_back(second.status); });
    });
    ASSERT_TRUE(pump(transport, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector<int>{200, 404}));
}

TEST(CurlTransportConcurrency, RequestsAnsweredWithoutTheNetworkStartNoThread) {
    // Sanitizer runtimes start a helper thread with the first thread of the process.
    test::start_and_reap_one_thread();
    // Counted after the warm-up thread, so a sanitizer's helper is already part of the baseline.
    const int before = thread_count();
    CurlTransport transport("");
    EXPECT_EQ(thread_count(), before) << "a new transport has no threads";
    // The built-in origin of a build nobody pointed anywhere, and addresses that are never sent.
    const std::string unsent[] = {"https://velmorant.invalid/apps/velmorant/community/api.php?r=guest.start",
                                  "http://127.0.0.1:9/", "https://", ""};
    int answers = 0;
    for (const std::string& url : unsent) {
        Request request;
        request.url = url;
        // Adds 1 only for status 0 with an empty body, so a total of 4 means that the four
        // addresses were all turned down in that way.
        transport.send(request, [&](Response r) { answers += r.status == 0 && r.body.empty(); });
        EXPECT_EQ(thread_count(), before) << url;
    }
    transport.poll();
    EXPECT_EQ(answers, 4) << "each is answered \"no connection\" at the next poll";
}

// Transfers on the workers while the test thread sends, polls and destroys.
class CurlTransportServiceConcurrency : public CurlTransportTest {};

TEST_F(CurlTransportServiceConcurrency, TheFirstRequestStartsOneWorkerAndDestructionEndsIt) {
    test::start_and_reap_one_thread();
    const int before = thread_count();
    auto own = std::make_unique<CurlTransport>(service_->ca_file());
    EXPECT_EQ(thread_count(), before);
    int answered = 0;
    // Keeps the worker busy for 0.3 s, so the five requests that follow meet a transfer in
    // progress, the moment when a second thread would be tempting to start.
    own->send(get("/test/hang?s=0.3"), [&](Response r) { answered += r.status == 200; });
    EXPECT_EQ(thread_count(), before + 1);
    for (int i = 0; i < 5; ++i)
        own->send(get("/test/bytes?n=4"), [&](Response r) { answered += r.status == 200; });
    EXPECT_EQ(thread_count(), before + 1) << "one worker runs every transfer";
    ASSERT_TRUE(pump(*own, [&] { return answered == 6; }));
    own.reset();
    // reset() does not wait for the worker to end, so the count gets time to settle back to the
    // baseline.
    EXPECT_EQ(test::thread_count_settling_at(before), before);
}

TEST_F(CurlTransportServiceConcurrency, DestroyDuringHangingTransfersCallsNothing) {
    bool called = false;
    auto doomed = std::make_unique<CurlTransport>(service_->ca_file());
    doomed->send(get("/test/bytes?n=10"), [&](Response) { called = true; });
    // Let the quick answer finish unpolled while the slow ones hang and queue up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // These hang for 50 s, far beyond the 5 s allowed below, so the test cannot pass by waiting
    // them out.
    for (int i = 0; i < 5; ++i) doomed->send(get("/test/hang?s=50"), [&](Response) { called = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    // One finished answer is still undelivered at this point. The destructor must discard it and
    // not hand it to its callback.
    doomed.reset();
    const auto took = Clock::now() - start;
    EXPECT_FALSE(called);
    EXPECT_LT(took, std::chrono::seconds(5)) << "running transfers abort within libcurl's progress interval";
}

// What keeps a request from ending: the three ways the network stalls, all on this machine.
enum class Stall { silent_service, unanswered_request, hanging_lookup };

void PrintTo(Stall stall, std::ostream* os) {
    *os << (stall == Stall::silent_service       ? "a service that accepts and never answers"
            : stall == Stall::unanswered_request ? "a request the service never answers"
                                                 : "a name lookup that hangs");
}

class CurlTransportStopConcurrency : public CurlTransportTest, public testing::WithParamInterface<Stall> {};

// The owner's thread (the host's, when an editor closes or an instance ends) never waits on the
// network: destruction returns at once, calls nothing, and the worker still ends by itself.
TEST_P(CurlTransportStopConcurrency, DestructionReturnsAtOnceWhateverTheNetworkDoes) {
    // Checked first, because the hanging lookup depends on the test's own handling of names;
    // otherwise the query could go out to a real name server.
    ASSERT_TRUE(test::lookups_stay_on_this_machine());
    test::SilentService silent;
    ASSERT_GT(silent.port(), 0);
    bool called = false;
    auto own = std::make_unique<CurlTransport>(service_->ca_file());
    Request request = get("/test/hang?s=30");
    if (GetParam() == Stall::silent_service) request.url = silent.origin() + "/";
    if (GetParam() == Stall::hanging_lookup) request.url = std::string("https://") + test::kHangingHost + "/";
    // Read before sending, so the wait below can tell this test's lookup from earlier ones.
    const int lookups = test::hanging_lookups_begun();
    own->send(request, [&](Response) { called = true; });
    // A second identical request, so that destruction has more than one unfinished transfer to
    // drop.
    own->send(request, [&](Response) { called = true; });
    // Destruction proves something only once the stall has begun. Two of the kinds can signal
    // that; a request that the service leaves unanswered cannot, so that case waits a fixed 300
    // ms.
    switch (GetParam()) {
    case Stall::silent_service:
        ASSERT_TRUE(silent.wait_for_client(std::chrono::seconds(10)));
        break;
    case Stall::hanging_lookup:
        ASSERT_TRUE(test::wait_for_hanging_lookup(lookups, std::chrono::seconds(10)));
        break;
    case Stall::unanswered_request:
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    own->poll();

    // Times the destructor alone, without the waits that set up the stall.
    const double ms = test::milliseconds_taken([&] { own.reset(); });
    std::cout << "transport destroyed in " << ms << " ms\n";
    RecordProperty("stop_ms", std::to_string(ms));
    EXPECT_LT(ms, 500.0) << "a generous bound for a loaded machine; the goal is 50 ms";
    EXPECT_FALSE(called);
    // Nothing in the worker waits for the lookup either: the reaper is soon left with nothing.
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    // Destruction leaves the worker to the reaper. The request would hang for 30 s, so an empty
    // reaper within 5 s shows that the transfer was aborted and did not simply run out.
    while (threads_awaiting_reaper() != 0 && Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(threads_awaiting_reaper(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, CurlTransportStopConcurrency,
                         testing::Values(Stall::silent_service, Stall::unanswered_request,
                                         Stall::hanging_lookup));

TEST_F(CurlTransportServiceConcurrency, ManySendersFromManyThreads) {
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            // Four threads call send() on one transport at the same time, with 4 times 5 requests
            // giving the 20 answers expected below.
            for (int i = 0; i < 5; ++i)
                transport.send(get("/test/bytes?n=7"), [&](Response r) { answered += r.status == 200; });
        });
    // Polling starts after the join, so the answers that finish meanwhile have to be kept until
    // then without losing one.
    for (std::thread& sender : senders) sender.join();
    ASSERT_TRUE(pump(transport, [&] { return answered.load() == 20; }));
}

} // namespace
} // namespace velmorant::community
