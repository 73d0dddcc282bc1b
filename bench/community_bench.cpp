// What the community costs the editor: reading the largest presets answer inside one editor tick
// (the goal is at most 8 ms), appending a further page to a long list, and how long closing an
// editor waits for a transport whose request hangs (the goal is at most 2 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "community/community.h"
#include "community/curl_transport.h"
#include "community/preset_list.h"
#include "tests/community/fake_transport.h"
#include "tests/community/local_service.h"

namespace {

using namespace velmorant;

constexpr std::size_t kAnswerBytes = 1048000; // just under the client's cap for a presets answer
constexpr int kCards = 100;

// One card with every member at its limit, padded with a member the client does not read so that
// the whole answer of kCards cards is kAnswerBytes long.
std::string full_card(long long id, std::size_t padding) {
    std::string card = "{\"id\":" + std::to_string(id) + ",\"title\":\"" + std::string(250, 't') + "\"";
    card += ",\"creator\":\"" + std::string(64, 'c') + "\"";
    card += ",\"description\":\"" + std::string(4000, 'd') + "\\u00e9\\n\\\"\"";
    card += ",\"tags\":[";
    for (int t = 0; t < 8; ++t)
        card += (t ? ",\"" : "\"") + std::string(32, static_cast<char>('a' + t)) + "\"";
    card += "],\"idealNote\":60,\"bpm\":120,\"likes\":123456,\"downloads\":654321,\"previewMs\":12000";
    card += ",\"liked\":true,\"favorited\":false,\"mine\":false,\"state\":\"published\",\"published\":\"2026-"
            "01-01\"";
    card += ",\"failure\":\"" + std::string(400, 'f') + "\",\"url\":\"https://x.invalid/" +
            std::string(490, 'u') + "\",\"folder\":\"" + std::string(160, 'o') + "\",\"peaks\":\"" +
            std::string(1024, 'Q') + "\"";
    card += ",\"notes\":\"" + std::string(padding, 'n') + "\"}";
    return card;
}

std::string full_answer(long long first_id) {
    const std::string head = "{\"items\":[";
    const std::string tail =
        "],\"more\":true,\"quota\":{\"private\":{\"used\":5,\"max\":100},"
        "\"public\":{\"used\":2,\"max\":20}},\"folders\":[{\"name\":\"Pads\",\"count\":3}]}";
    const std::size_t bare = full_card(first_id, 0).size();
    const std::size_t room = kAnswerBytes - head.size() - tail.size() - (kCards - 1);
    std::string text = head;
    for (int i = 0; i < kCards; ++i) {
        if (i) text += ',';
        text += full_card(first_id + i, room / kCards - bare);
    }
    text += tail;
    text.append(kAnswerBytes > text.size() ? kAnswerBytes - text.size() : 0, ' ');
    return text;
}

void BM_ParseListOfOneMiB(benchmark::State& state) {
    const std::string text = full_answer(1);
    for (auto _ : state) {
        community::List list;
        const bool ok = community::parse_list(text, &list);
        if (!ok || list.cards.size() != kCards) state.SkipWithError("the answer was not read");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseListOfOneMiB)->Unit(benchmark::kMillisecond);

void BM_AppendPage21ToTwoThousandCards(benchmark::State& state) {
    auto transport = std::make_shared<test::FakeTransport>();
    community::Community client(transport, "https://velmorant.invalid/apps/velmorant/community", {});
    client.session_token = std::string(64, 'a');
    client.access_token = std::string(64, 'b');
    client.access_expires = 1e9;
    client.refresh_due = 1e9;

    community::List open;
    open.page = 20;
    open.more = true;
    open.loaded = true;
    for (int page = 0; page < 20; ++page) {
        community::List part;
        community::parse_list(full_answer(1 + page * kCards), &part);
        for (community::Card& card : part.cards) open.cards.push_back(std::move(card));
    }
    const std::string page21 = full_answer(1 + 20 * kCards);
    for (auto _ : state) {
        state.PauseTiming();
        client.list = open;
        client.shown = true;
        std::string body = page21;
        state.ResumeTiming();
        client.load_more();
        transport->answer(transport->sent.size() - 1, 200, std::move(body));
        client.poll(0);
        if (client.list.cards.size() != 2100) state.SkipWithError("page 21 was not appended");
    }
}
BENCHMARK(BM_AppendPage21ToTwoThousandCards)->Unit(benchmark::kMillisecond);

void BM_TransportDestructorDuringHang(benchmark::State& state) {
    static test::LocalService service;
    if (!service.error().empty()) {
        state.SkipWithError(service.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto transport = std::make_unique<community::CurlTransport>(service.ca_file());
        community::Request request;
        request.url = service.origin() + "/test/hang?s=30";
        request.max_bytes = 1024;
        transport->send(std::move(request), nullptr);
        // Let the transfer get past its handshake and wait for the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        transport.reset();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_TransportDestructorDuringHang)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
