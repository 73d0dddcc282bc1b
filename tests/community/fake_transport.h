// An in-process transport for client tests: it records every request and delivers the answers a
// test gives, at the next poll, like the real one. No threads, no network, no clock of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "community/transport.h"

namespace velmorant::test {

class FakeTransport : public community::Transport {
public:
    struct Sent {
        community::Request request;
        std::function<void(community::Response)> callback;
        bool answered = false;
    };

    void send(community::Request request, std::function<void(community::Response)> callback) override {
        sent.push_back(Sent{std::move(request), std::move(callback), false});
    }

    void poll() override {
        std::vector<std::pair<std::function<void(community::Response)>, community::Response>> due;
        due.swap(ready);
        for (auto& [callback, response] : due)
            if (callback) callback(std::move(response));
    }

    // Answers request number `index` (in order of sending); delivered at the next poll.
    void answer(std::size_t index, int status, std::string body) {
        Sent& request = sent.at(index);
        request.answered = true;
        ready.emplace_back(std::move(request.callback), community::Response{status, std::move(body)});
    }

    // Answers like the real transport would: a body over the request's cap arrives as no answer.
    void answer_capped(std::size_t index, int status, std::string body) {
        if (body.size() > sent.at(index).request.max_bytes) {
            answer(index, 0, std::string());
            return;
        }
        answer(index, status, std::move(body));
    }

    // The route ("r=" value) of request number `index`.
    std::string route(std::size_t index) const {
        const std::string& url = sent.at(index).request.url;
        const std::size_t start = url.find("?r=") + 3;
        return url.substr(start, url.find('&', start) - start);
    }

    // Indexes of the unanswered requests for `route`.
    std::vector<std::size_t> open(const std::string& route_name) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (!sent[i].answered && route(i) == route_name) found.push_back(i);
        return found;
    }

    // The query pairs after the route of request number `index`.
    std::string query(std::size_t index) const {
        const std::string& url = sent.at(index).request.url;
        const std::size_t start = url.find('&', url.find("?r="));
        return start == std::string::npos ? std::string() : url.substr(start);
    }

    std::vector<Sent> sent;
    std::vector<std::pair<std::function<void(community::Response)>, community::Response>> ready;
};

} // namespace velmorant::test
