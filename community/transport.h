// The HTTP interface the community client talks through. It knows nothing of routes, JSON or
// sessions: it sends what a Request says and reports what came back, always on the polling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace velmorant::community {

struct Request {
    bool post = false;         // true: POST with `body` as a JSON body; false: GET
    std::string url;           // absolute; only "https://" addresses ever leave the machine
    std::string body;          // sent only for a POST
    std::string token;         // bearer token; no Authorization header when empty
    std::string installation;  // installation id; no installation header when empty
    std::size_t max_bytes = 0; // largest response body accepted; one byte more fails the request
};

struct Response {
    int status = 0;   // the server's HTTP status, whatever it is; 0 = no answer received
    std::string body; // as received; always empty when status is 0
};

class Transport {
public:
    virtual ~Transport() = default;
    // Queues the request and returns at once. The callback runs exactly once, later, inside poll,
    // unless the transport is destroyed first.
    virtual void send(Request request, std::function<void(Response)> callback) = 0;
    // Runs the callbacks of every request finished since the last poll, on the calling thread.
    virtual void poll() = 0;
};

} // namespace velmorant::community
