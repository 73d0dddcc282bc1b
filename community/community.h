// The client of the preset-sharing service: the guest or user session kept in session files, the
// short-lived access token most calls need (renewed by one refresh at a time, with the calls that
// wait for it queued), the one request pipeline every operation goes through, the one preset list
// it shows at a time, and the account, preset, folder and file operations. It never blocks and
// takes no lock: every answer and callback runs inside poll, on the one thread that polls it.
// Sessions and the pipeline live in community.cpp, the list in community_lists.cpp and the
// operations in community_operations.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/preset_list.h"
#include "community/transport.h"

namespace velmorant::community {

// `message` is empty exactly when the call succeeded, else a sentence for the user; `status` is the
// HTTP status, 0 when no answer arrived or the call never left, 401 for the client's own refusals.
using Callback = std::function<void(int status, const std::string& body, const std::string& message)>;
// What the operations hand back: a message that is empty exactly on success.
using MessageCallback = std::function<void(const std::string& message)>;
// What downloads hand back: the bytes and an empty error, or empty bytes and the message.
using BytesCallback = std::function<void(std::string bytes, const std::string& error)>;

// The sentences of the pipeline and of the session changes.
inline constexpr const char* kNoTransportMessage = "The community is not available here.";
inline constexpr const char* kSignInNeededMessage = "Sign in to use the community.";
inline constexpr const char* kSessionChangedMessage = "Your community session changed. Try again.";
inline constexpr const char* kSessionEndedMessage = "Your sign-in has ended. Sign in again.";
inline constexpr const char* kUnreachableMessage =
    "Can't reach the community. Your installed presets still work.";
inline constexpr const char* kInvalidSessionMessage = "The community service sent an invalid session.";
inline constexpr const char* kErrorStatusPrefix = "The community service answered with an error (";
inline constexpr const char* kNewerVersionPrefix = " Download the newest version at: ";
inline constexpr const char* kSigningInAgainMessage = "Signing in again.";
inline constexpr const char* kSignInCancelledMessage = "Sign-in was cancelled.";
inline constexpr const char* kSignedOutMessage = "Signed out.";
inline constexpr const char* kAccountDeletedMessage = "Your account was deleted.";

class Community {
public:
    // A call waiting for an access token; moved, never copied.
    struct PendingAccess {
        bool post = false;
        std::string route;
        std::string query;
        std::string body;
        std::size_t max_bytes = 0;
        Callback callback;
        int retries = 0;
    };

    // With a session file, reads (or creates) the installation id beside it and loads the saved
    // session; with an empty path nothing is read or written and no guest session starts.
    Community(std::shared_ptr<Transport> transport, std::string base_url, std::filesystem::path session_file);
    // Answers still inside the transport are never delivered to a destroyed client.
    ~Community() = default;
    // Answer handlers refer to this object, so it stays where it was built.
    Community(const Community&) = delete;
    Community& operator=(const Community&) = delete;

    // call_with_retry with one retry on an expired access token.
    void call(bool post, const std::string& route, const std::string& query, const std::string& body,
              std::size_t max_bytes, Callback callback);
    // `query` is empty or a run of "&name=value" pairs with values made by percent_encode.
    void call_with_retry(bool post, const std::string& route, const std::string& query,
                         const std::string& body, std::size_t max_bytes, Callback callback, int retries);

    // The only entry that lets answers in; `now` is a monotonic clock in seconds.
    void poll(double now);

    // Both are harmless to call again while one is in flight.
    void start_guest();
    void refresh_access();

    // A new signed-in session: saved to the session file, access renewed; callers refresh lists.
    void set_session(const std::string& user, const std::string& token);
    // Adopts the saved session (the user file, else the guest file) when it differs from ours.
    void reload_session();
    // The service said that this session ended: its file goes (if it still holds it) and the other
    // saved session, if any, takes over.
    void forget_session(const std::string& token);
    // Drops the access token and fails every waiting call with (401, "", message).
    void clear_access(const std::string& message);

    // The preset list. show does nothing when the same query is already shown; refresh starts the
    // shown query again from its first page; load_more asks for the next page when there is one.
    void show(const Query& query);
    void refresh();
    void fetch(int page);
    void load_more();
    // The first card of `list` with that id, or null.
    const Card* find(std::int64_t id) const;

    // Session operations. sign_in drops the current session at once; a sign-in answered after
    // another session change is cancelled. sign_out forgets the user session without waiting for
    // the service and has no callback.
    void sign_in(const std::string& user_name, const std::string& password, bool register_account,
                 MessageCallback callback);
    void change_password(const std::string& current, const std::string& new_password,
                         MessageCallback callback);
    void delete_account(const std::string& password, MessageCallback callback);
    void sign_out();

    // Preset and folder operations. `file` is a preset file's bytes, sent as they are.
    void publish(const std::string& title, const std::string& description,
                 const std::vector<std::string>& tag_list, const std::vector<std::uint8_t>& file,
                 MessageCallback callback);
    void save(const std::string& title, const std::string& folder_name, const std::vector<std::uint8_t>& file,
              MessageCallback callback);
    void share_copy(std::int64_t id, const std::string& title, const std::string& description,
                    const std::vector<std::string>& tag_list, MessageCallback callback);
    void edit(std::int64_t id, const std::string& title, const std::string& description,
              const std::vector<std::string>& tag_list, MessageCallback callback);
    void move(std::int64_t id, const std::string& folder_name, MessageCallback callback);
    void make_folder(const std::string& name, MessageCallback callback);
    void remove_folder(const std::string& name, MessageCallback callback);
    // `about_creator` true reports the preset's creator rather than the preset.
    void report(std::int64_t id, bool about_creator, const std::string& reason, MessageCallback callback);
    // `route` is "unpublish", "republish", "delete" or "retry".
    void change(std::int64_t id, const std::string& route, MessageCallback callback);
    // The common sender of the preset and folder operations; refreshes a shown list on success
    // when `refresh_after`.
    void command(const std::string& route, const std::string& body, MessageCallback callback,
                 bool refresh_after);

    // Card operations: on success the open card with that id takes the new flag (and, for a like,
    // the service's count).
    void like(std::int64_t id, bool value, MessageCallback callback);
    void favorite(std::int64_t id, bool value, MessageCallback callback);

    // File operations: the preset file, and its audio preview; the client never looks into them.
    void download(std::int64_t id, BytesCallback callback);
    void preview(std::int64_t id, BytesCallback callback);

    // The members below are read directly by the browser; only the client writes them.
    std::shared_ptr<Transport> transport; // null: the service is unavailable here
    std::string base_url;                 // "https://" host "/apps/velmorant/community", no trailing slash
    std::filesystem::path session_file;   // "community-session"; empty = nothing read or written
    std::string user;                     // empty for a guest and when signed out
    std::string session_token;            // user or guest; empty = no session
    std::string installation_id;
    std::string access_token;
    std::string refresh_pending_for; // session token whose "session.refresh" is in flight
    std::string session_refused;     // why the last reload passed over a session file, for the log
    bool guest = false;
    bool guest_pending = false;
    double access_expires = 0;
    double refresh_due = 0;
    double retry_at = 0; // no guest start or access refresh from poll before this
    std::vector<PendingAccess> waiting;
    Feed feed = Feed::trending;
    std::string search;
    std::string tag;
    std::string creator;
    std::string folder;
    bool shown = false;
    List list;
    std::vector<std::string> tags;
    int generation = 1; // readers look again whenever it differs from the value they drew from
    int list_epoch = 0;
    int session_epoch = 0;
    double now = 0;
    double auto_fetch_at = 0;

private:
    // What a sent call keeps until its answer arrives.
    struct Sent {
        std::string token;   // the bearer token it went out with
        std::string session; // session_token at sending time
        bool post = false;
        std::string route;
        std::string query;
        std::string body;
        std::size_t max_bytes = 0;
        bool access = false;
        int retries = 0;
        Callback callback;
    };

    // A like or favourite the service took while the list was reloading. That reload may have been
    // read before the mark landed, so its answer takes the mark; a reload sent later knows it.
    struct Landed {
        std::int64_t id = 0;
        int list_epoch = 0; // the reload that was in flight
        bool like = false;  // else a favourite
        bool value = false;
        int likes = 0;
    };

    void answer(Sent sent, Response response);
    void keep_landed(Landed landed);
    void apply_landed();
    void take_presets(int page, const std::string& body, const std::string& message);
    void fetch_tags();
    Card* open_card(std::int64_t id);
    void get_file(const char* route, std::int64_t id, std::size_t max_bytes, BytesCallback callback);
    std::filesystem::path sibling(const char* name) const;

    // Expires with the client, so answer handlers left in a transport can tell it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<Landed> landed_;
};

// True for the routes that need an access token rather than the session token.
bool is_access_route(const std::string& route);

} // namespace velmorant::community
