/*
 * Sends the client's requests with the token their route needs and carries the answers back, while
 * keeping a session and an access token alive. call leads to call_with_retry, which refuses,
 * queues or sends; the transport's response comes to answer, which delivers it, ends the session
 * or sends the call again. Calls without a current access token wait in `waiting` until
 * refresh_access has its answer. poll sets the clock that deadlines are measured by and starts
 * guest sessions and renewals. Replacing or ending a session goes through clear_access, so calls
 * queued under the old one fail instead of running under the new.
 */
#include "community/community.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "community/json_read.h"
#include "community/service.h"
#include "community/session.h"

namespace velmorant::community {
namespace {

constexpr std::size_t kSessionAnswerMax = 65536;
constexpr std::size_t kMessageMax = 600;
constexpr std::size_t kErrorCodeMax = 40;
constexpr double kRetryDelayS = 15;
constexpr std::int64_t kAccessLifeMinS = 60;
constexpr std::int64_t kAccessLifeMaxS = 1500;
// Renewal after 80% of the token's life, but never later than 20 minutes after it was issued.
constexpr double kRenewShare = 0.8;
constexpr double kRenewLatestS = 1200;

// Other routes go out with the session token. "session.refresh" has to stay out of this list: as
// an access route it would wait in the queue for the very refresh it is meant to perform.
constexpr std::array<std::string_view, 20> kAccessRoutes = {
    "presets",   "preset", "tags",  "profile",     "download",      "preview", "publish",
    "save",      "share",  "move",  "folder.make", "folder.remove", "edit",    "unpublish",
    "republish", "delete", "retry", "like",        "favorite",      "report"};

} // namespace

bool is_access_route(const std::string& route) {
    return std::find(kAccessRoutes.begin(), kAccessRoutes.end(), route) != kAccessRoutes.end();
}

Community::Community(std::shared_ptr<Transport> transport_in, std::string base_url_in,
                     std::filesystem::path session_file_in)
    : transport(std::move(transport_in)), base_url(std::move(base_url_in)),
      session_file(std::move(session_file_in)) {
    if (!session_file.empty()) installation_id = community::installation_id(sibling(kInstallationIdFile));
    reload_session();
}

std::filesystem::path Community::sibling(const char* name) const {
    return session_file.parent_path() / name;
}

void Community::call(bool post, const std::string& route, const std::string& query, const std::string& body,
                     std::size_t max_bytes, Callback callback) {
    call_with_retry(post, route, query, body, max_bytes, std::move(callback), 1);
}

void Community::call_with_retry(bool post, const std::string& route, const std::string& query,
                                const std::string& body, std::size_t max_bytes, Callback callback,
                                int retries) {
    if (!transport) {
        if (callback) callback(0, "", kNoTransportMessage);
        return;
    }
    const bool access = is_access_route(route);
    if (access) {
        if (session_token.empty()) {
            if (callback) callback(401, "", kSignInNeededMessage);
            return;
        }
        // Queued calls share one refresh, because refresh_access returns at once while one is in
        // flight. Each entry keeps its retry count, so waiting costs no retry.
        if (access_token.empty() || now >= access_expires) {
            waiting.push_back(
                PendingAccess{post, route, query, body, max_bytes, std::move(callback), retries});
            refresh_access();
            return;
        }
    }

    Request request;
    request.post = post;
    request.url = base_url + "/api.php?r=" + route + query;
    request.body = body;
    request.token = access ? access_token : session_token;
    request.installation = installation_id;
    request.max_bytes = max_bytes;

    Sent sent{request.token, session_token, post,   route,   query,
              body,          max_bytes,     access, retries, std::move(callback)};
    std::weak_ptr<int> alive = alive_;
    transport->send(std::move(request), [this, alive, sent = std::move(sent)](Response response) mutable {
        if (alive.expired()) return;
        answer(std::move(sent), std::move(response));
    });
}

void Community::answer(Sent sent, Response response) {
    const int status = response.status;
    const std::string& body = response.body;
    auto deliver = [&](const std::string& message) {
        if (sent.callback) sent.callback(status, body, message);
        ++generation;
    };

    // An access answer from an earlier session is withheld, even a successful one, and the caller
    // gets 401 with an empty body. Session routes pass, so start_guest and refresh_access check
    // for a changed session in their own callbacks.
    if (sent.access && session_token != sent.session) {
        if (sent.callback) sent.callback(401, "", kSessionChangedMessage);
        return;
    }
    if (status >= 200 && status <= 299) {
        deliver("");
        return;
    }
    if (status == 0) {
        deliver(kUnreachableMessage);
        return;
    }

    const std::unique_ptr<JsonValue> doc = parse_guard(body.data(), body.size());
    std::string message = json_text(doc.get(), "message", kMessageMax);
    const std::string code = json_text(doc.get(), "error", kErrorCodeMax);
    if (status == 401 && code == "session_expired" && !sent.access) forget_session(sent.token);
    if (status == 401 && code == "access_expired" && sent.access && sent.retries > 0 &&
        !session_token.empty()) {
        // Cleared only if it is still the token that was refused; a newer one stays, and the
        // repeat uses it while it lasts. Otherwise the repeat queues for a refresh. call allows
        // one retry, so a second access_expired reaches the caller as an error.
        if (access_token == sent.token) access_token.clear();
        call_with_retry(sent.post, sent.route, sent.query, sent.body, sent.max_bytes,
                        std::move(sent.callback), sent.retries - 1);
        return;
    }
    if (message.empty()) message = kErrorStatusPrefix + std::to_string(status) + ").";
    if (code == "unknown_route") message += kNewerVersionPrefix + download_page_url();
    deliver(message);
}

void Community::refresh_access() {
    if (!transport || session_token.empty() || !refresh_pending_for.empty()) return;
    refresh_pending_for = session_token;
    const std::string started_for = session_token;
    call_with_retry(
        true, "session.refresh", "", "{}", kSessionAnswerMax,
        [this, started_for](int, const std::string& body, const std::string& failure) {
            // An answer for a replaced session is dropped without touching `waiting`, which may
            // already hold the new session's calls. A refresh refused with session_expired also
            // stops here: forget_session ran first, and clear_access emptied the pending mark.
            if (refresh_pending_for != started_for || session_token != started_for) return;
            refresh_pending_for.clear();

            std::string message = failure;
            if (message.empty()) {
                const std::unique_ptr<JsonValue> doc = parse_guard(body.data(), body.size());
                const std::string token = json_text(doc.get(), "accessToken", 64);
                const std::int64_t seconds = json_integer(doc.get(), "expiresIn", 0);
                if (valid_token(token) && seconds >= kAccessLifeMinS && seconds <= kAccessLifeMaxS) {
                    const auto life_s = static_cast<double>(seconds);
                    access_token = token;
                    retry_at = 0;
                    access_expires = now + life_s;
                    // Renewal comes before expiry: a 900 s token is due after 720 s, which leaves
                    // 180 s in which a failed renewal can be retried while calls still use the old
                    // token. At the longest accepted life, 1500 s, both limits give 1200 s.
                    refresh_due = now + std::min(kRenewShare * life_s, kRenewLatestS);
                } else {
                    message = kInvalidSessionMessage;
                }
            }
            if (!message.empty()) retry_at = now + kRetryDelayS;

            // Moved out first, because the callbacks and the repeated calls can add to `waiting`
            // while the loop runs.
            std::vector<PendingAccess> calls = std::move(waiting);
            waiting.clear();
            for (PendingAccess& call : calls) {
                if (!message.empty()) {
                    if (call.callback) call.callback(0, "", message);
                } else {
                    call_with_retry(call.post, call.route, call.query, call.body, call.max_bytes,
                                    std::move(call.callback), call.retries);
                }
            }
            ++generation;
        },
        0);
}

void Community::start_guest() {
    if (!transport || installation_id.empty() || guest_pending) return;
    guest_pending = true;
    // The epoch shows whether a session was set, loaded or ended while the request was out; such a
    // change, or a token already held, makes the guest answer void.
    const int epoch = session_epoch;
    call(true, "guest.start", "", "{}", kSessionAnswerMax,
         [this, epoch](int, const std::string& body, const std::string& message) {
             guest_pending = false;
             if (session_epoch != epoch || !session_token.empty()) return;
             if (!message.empty()) {
                 retry_at = now + kRetryDelayS;
                 return;
             }
             const std::unique_ptr<JsonValue> doc = parse_guard(body.data(), body.size());
             const std::string token = json_text(doc.get(), "token", 64);
             if (!valid_token(token)) {
                 retry_at = now + kRetryDelayS;
                 return;
             }
             session_token = token;
             guest = true;
             if (!session_file.empty())
                 save_session(sibling(kGuestSessionFile), Session{base_url, "guest", token});
             refresh_access();
             if (shown) refresh();
             ++generation;
         });
}

void Community::poll(double now_s) {
    // Set before the transport delivers answers, since their callbacks work out retry_at and the
    // token deadlines from it.
    now = now_s;
    if (!transport) return;
    transport->poll();
    if (session_token.empty() && !guest_pending && now >= retry_at) start_guest();
    if (!session_token.empty() && refresh_pending_for.empty() && now >= retry_at &&
        (access_token.empty() || now >= refresh_due))
        refresh_access();
    if (shown && auto_fetch_at > 0 && now >= auto_fetch_at && !list.loading) {
        auto_fetch_at = 0;
        fetch(0);
    }
}

// Callers change session_token first, because the callbacks run in here and a call they send must
// belong to the new state. Emptying refresh_pending_for lets a new refresh start at once and makes
// the old one's answer void.
void Community::clear_access(const std::string& message) {
    access_token.clear();
    refresh_pending_for.clear();
    access_expires = 0;
    refresh_due = 0;
    retry_at = 0;
    std::vector<PendingAccess> calls = std::move(waiting);
    waiting.clear();
    for (PendingAccess& call : calls)
        if (call.callback) call.callback(401, "", message);
}

void Community::set_session(const std::string& user_name, const std::string& token) {
    ++list_epoch;
    ++session_epoch;
    list = List{};
    tags.clear();
    user = user_name;
    guest = false;
    session_token = token;
    clear_access(kSessionChangedMessage);
    if (!session_file.empty()) save_session(session_file, Session{base_url, user_name, token});
    refresh_access();
    ++generation;
}

void Community::reload_session() {
    if (session_file.empty()) return;
    std::string user_refused, guest_refused;
    Session saved = load_session(session_file, base_url, &user_refused);
    const bool user_file = !saved.token.empty();
    // The guest file is tried only when the user file yields no token. If neither does, the token
    // ends up empty and guest true, and poll can then start a guest session.
    if (!user_file) saved = load_session(sibling(kGuestSessionFile), base_url, &guest_refused);
    session_refused = user_refused;
    if (!user_refused.empty() && !guest_refused.empty()) session_refused += "; ";
    session_refused += guest_refused;
    // Nothing is reset when the saved token and its kind match ours, so a list on show survives.
    if (saved.token == session_token && guest == !user_file) return;

    ++list_epoch;
    ++session_epoch;
    session_token = saved.token;
    guest = !user_file;
    user = user_file ? saved.user : std::string();
    clear_access(kSessionChangedMessage);
    shown = false;
    list = List{};
    tags.clear();
    ++generation;
}

void Community::forget_session(const std::string& token) {
    // A late refusal of a token that has since been replaced must not end the current session.
    if (token != session_token) return;
    // A file written meanwhile by another instance holds another token and stays. An empty token
    // is held by no file, so a file that merely failed to load (another service's) stays too.
    const std::filesystem::path file = guest ? sibling(kGuestSessionFile) : session_file;
    if (!session_file.empty() && !token.empty() && load_session(file, base_url).token == token)
        remove_session(file);
    session_token.clear();
    user.clear();
    ++list_epoch;
    ++session_epoch;
    list = List{};
    tags.clear();
    // Comes before reload_session, so waiting calls hear that the sign-in ended rather than that
    // the session changed. reload_session then adopts what is still saved, such as the guest file
    // after a user session.
    clear_access(kSessionEndedMessage);
    reload_session();
    ++generation;
}

} // namespace velmorant::community
