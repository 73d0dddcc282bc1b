// The account, preset, folder and file operations of the community client. Each builds its JSON
// body by hand from the encoders, so the bytes sent are exactly these, and goes through the pipeline.
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "community/community.h"
#include "community/json_read.h"
#include "community/session.h"
#include "community/sign_in_answer.h"
#include "community/text_encoding.h"

namespace velmorant::community {
namespace {

constexpr std::size_t kAnswerMax = 65536;
constexpr std::size_t kDownloadMax = 262144;
constexpr std::size_t kPreviewMax = 8388608;

// One "name":value member; `value` is already JSON.
std::string member(const char* name, const std::string& value) {
    // The name is written without escaping, so it has to be plain text that needs none; the
    // callers pass literals.
    std::string text = "\"";
    text.append(name).append("\":").append(value);
    return text;
}

std::string object(std::initializer_list<std::string> members) {
    std::string body = "{";
    for (const std::string& m : members) {
        // The body holds only the opening brace before the first member, so a size above 1 means a
        // comma is due. Two members give {a,b} and an empty list gives {}.
        if (body.size() > 1) body += ',';
        body += m;
    }
    return body + "}";
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string file_member(const std::vector<std::uint8_t>& file) {
    // The base64 alphabet has no quote, backslash or control character, so the text can stand
    // between quotes without json_quote. It is about a third longer than the file: 3 bytes become
    // 4 characters.
    std::string text = "\"file\":\"";
    text.append(base64_encode(file)).append("\"");
    return text;
}

// Sharing a copy and editing a shared preset send the same listing; only the command differs.
std::string listing_body(std::int64_t id, const std::string& title, const std::string& description,
                         const std::vector<std::string>& tag_list) {
    return object({id_member(id), member("title", json_quote(title)),
                   member("description", json_quote(description)),
                   member("tags", json_string_array(tag_list))});
}

} // namespace

// Ends the current session before asking for the new one, so a failed sign-in leaves the client
// without a session instead of returning to the old one. The callback gets an empty message on
// success and otherwise the reason.
void Community::sign_in(const std::string& user_name, const std::string& password, bool register_account,
                        MessageCallback callback) {
    // Page answers requested under the previous session must not land in the list of the next one.
    ++list_epoch;
    // A second sign-in started before the first is answered raises this again. If the first holds
    // 5 and the count is now 6, its answer is reported as cancelled and its token is not used.
    const int epoch = ++session_epoch;
    session_token.clear();
    user.clear();
    guest = false;
    list = List{};
    tags.clear();
    clear_access(kSigningInAgainMessage);
    const std::string body =
        object({member("username", json_quote(user_name)), member("password", json_quote(password))});
    call(true, register_account ? "register" : "login", "", body, kAnswerMax,
         [this, epoch, callback = std::move(callback)](int, const std::string& answer,
                                                       const std::string& message) {
             if (session_epoch != epoch) {
                 if (callback) callback(kSignInCancelledMessage);
                 return;
             }
             if (!message.empty()) {
                 if (callback) callback(message);
                 return;
             }
             // Only a lower-case hex token and a name without control bytes are taken: either goes
             // into a request header and a session file line.
             const std::optional<SignInAnswer> granted = read_sign_in_answer(answer);
             if (!granted) {
                 if (callback) callback(kUnreadableAnswerMessage);
                 return;
             }
             // The session has to be in place before refresh, which sends nothing while the token
             // is empty. The callback comes last, so it sees the new session.
             set_session(granted->user, granted->token);
             if (shown) refresh();
             if (callback) callback("");
         });
    ++generation;
}

// Changes the password and, when the answer brings a new token, carries the session on with it.
// The token in use at sending time is kept to tell whether the answer still belongs to the current
// session.
void Community::change_password(const std::string& current, const std::string& new_password,
                                MessageCallback callback) {
    const std::string body =
        object({member("current", json_quote(current)), member("new", json_quote(new_password))});
    const std::string sent_for = session_token;
    call(true, "account.password", "", body, kAnswerMax,
         [this, sent_for, callback = std::move(callback)](int, const std::string& answer,
                                                          const std::string& message) {
             // An error is passed on as it is. If the session changed meanwhile, the message is
             // passed on too, empty on success, but the answer's token is ignored, because storing
             // it would overwrite the other session.
             if (!message.empty() || session_token != sent_for || sent_for.empty()) {
                 if (callback) callback(message);
                 return;
             }
             const std::unique_ptr<JsonValue> doc = parse_guard(answer.data(), answer.size());
             // An absent token and an unusable one are different cases: without the member the
             // change succeeded and the session goes on, while a member that read_new_token turns
             // into an empty text is reported as unreadable.
             if (json_member(doc.get(), "token")) {
                 // The session stays as it was when the new token cannot be used.
                 const std::string token = read_new_token(answer);
                 if (token.empty()) {
                     if (callback) callback(kUnreadableAnswerMessage);
                     return;
                 }
                 set_session(user, token);
                 if (shown) refresh();
             }
             if (callback) callback("");
         });
}

// The local session is kept until the service confirms, so a wrong password or a lost connection
// leaves the user signed in.
void Community::delete_account(const std::string& password, MessageCallback callback) {
    const std::string sent_for = session_token;
    call(true, "account.delete", "", object({member("password", json_quote(password))}), kAnswerMax,
         [this, sent_for, callback = std::move(callback)](int, const std::string&,
                                                          const std::string& message) {
             // A session that replaced the deleted one meanwhile is another account's and stays.
             if (message.empty() && session_token == sent_for && !sent_for.empty()) {
                 if (!session_file.empty()) remove_session(session_file);
                 session_token.clear();
                 user.clear();
                 clear_access(kAccountDeletedMessage);
                 // Trending is one of the two feeds that a guest session can fetch as well, so the
                 // list does not stay on one that needs the deleted account.
                 feed = Feed::trending;
                 if (shown) refresh();
             }
             if (callback) callback(message);
         });
}

// Signs out locally without waiting: the logout request has no callback, and the session ends here
// whatever its outcome. It does nothing for a guest or without a session.
void Community::sign_out() {
    if (session_token.empty() || guest) return;
    // Issued first, while the session token is still set; the lines below clear it.
    call(true, "logout", "", "{}", kAnswerMax, nullptr);
    if (!session_file.empty()) remove_session(session_file);
    session_token.clear();
    user.clear();
    // A page requested for the account may still arrive, and the new epoch keeps it out of the
    // list even when nothing is shown and no refresh follows.
    ++list_epoch;
    ++session_epoch;
    tags.clear();
    clear_access(kSignedOutMessage);
    if (feed == Feed::favorites || feed == Feed::my_presets || feed == Feed::my_library)
        feed = Feed::trending;
    if (shown) refresh();
    ++generation;
}

// The shared path of operations whose answer matters only as success or failure. On success it can
// reload the shown list before the callback runs, so the callback finds the list already reset and
// must not use Card pointers from before. A failure leaves the list alone.
void Community::command(const std::string& route, const std::string& body, MessageCallback callback,
                        bool refresh_after) {
    call(true, route, "", body, kAnswerMax,
         [this, refresh_after, callback = std::move(callback)](int, const std::string&,
                                                               const std::string& message) {
             if (message.empty() && refresh_after && shown) refresh();
             if (callback) callback(message);
         });
}

void Community::publish(const std::string& title, const std::string& description,
                        const std::vector<std::string>& tag_list, const std::vector<std::uint8_t>& file,
                        MessageCallback callback) {
    tags.clear(); // the next refresh asks for the tag list again, which may now hold new tags
    command("publish",
            object({member("title", json_quote(title)), member("description", json_quote(description)),
                    member("tags", json_string_array(tag_list)), file_member(file)}),
            std::move(callback), false);
}

// Reloads on success, because the saved preset can belong to the list being shown.
void Community::save(const std::string& title, const std::string& folder_name,
                     const std::vector<std::uint8_t>& file, MessageCallback callback) {
    command("save",
            object({member("title", json_quote(title)), member("folder", json_quote(folder_name)),
                    file_member(file)}),
            std::move(callback), true);
}

void Community::share_copy(std::int64_t id, const std::string& title, const std::string& description,
                           const std::vector<std::string>& tag_list, MessageCallback callback) {
    // Only clears the tags: with no reload requested below, they stay empty until some later
    // refresh asks for them.
    tags.clear();
    command("share", listing_body(id, title, description, tag_list), std::move(callback), false);
}

void Community::edit(std::int64_t id, const std::string& title, const std::string& description,
                     const std::vector<std::string>& tag_list, MessageCallback callback) {
    // Cleared before the command goes out, so the refresh that follows a successful edit finds the
    // tag list empty and fetches it together with the new titles.
    tags.clear();
    command("edit", listing_body(id, title, description, tag_list), std::move(callback), true);
}

void Community::move(std::int64_t id, const std::string& folder_name, MessageCallback callback) {
    command("move", object({id_member(id), member("folder", json_quote(folder_name))}), std::move(callback),
            true);
}

void Community::make_folder(const std::string& name, MessageCallback callback) {
    command("folder.make", object({member("name", json_quote(name))}), std::move(callback), true);
}

void Community::remove_folder(const std::string& name, MessageCallback callback) {
    command("folder.remove", object({member("name", json_quote(name))}), std::move(callback), true);
}

// A report changes nothing that the cards show, so the list is not reloaded.
void Community::report(std::int64_t id, bool about_creator, const std::string& reason,
                       MessageCallback callback) {
    command("report",
            object({id_member(id), member("creator", boolean(about_creator)),
                    member("reason", json_quote(reason))}),
            std::move(callback), false);
}

// Serves the routes that need nothing but the id; the caller picks the route, and the list is
// reloaded after each success.
void Community::change(std::int64_t id, const std::string& route, MessageCallback callback) {
    command(route, object({id_member(id)}), std::move(callback), true);
}

// Updates the one card in place instead of reloading, which keeps the loaded pages. It uses call
// directly because command does not hand on the answer, which may hold the new like count.
void Community::like(std::int64_t id, bool value, MessageCallback callback) {
    call(true, "like", "", object({id_member(id), member("value", boolean(value))}), kAnswerMax,
         [this, id, value, callback = std::move(callback)](int, const std::string& answer,
                                                           const std::string& message) {
             if (message.empty()) {
                 const std::unique_ptr<JsonValue> doc = parse_guard(answer.data(), answer.size());
                 // Bounded like every count read from a list, so a huge value cannot wrap; -1
                 // when the answer has no count, and the card keeps its own.
                 constexpr std::int64_t kNoCount = std::numeric_limits<std::int64_t>::min();
                 // The fallback is a value outside any real count, so a missing member stays
                 // distinct from a bad one: missing gives -1, while a count of -3 is clamped to 0.
                 const std::int64_t read = json_integer(doc.get(), "likes", kNoCount);
                 const int likes =
                     read == kNoCount ? -1 : static_cast<int>(std::clamp<std::int64_t>(read, 0, kCountMax));
                 // The list may have been replaced since the request was sent, so the card is
                 // looked up now and may be absent.
                 if (Card* card = open_card(id)) {
                     card->liked = value;
                     if (likes >= 0) card->likes = likes;
                 }
                 // The epoch is read now, not when the like was sent, because the record has to
                 // match the page fetch that is under way at this moment.
                 keep_landed({id, list_epoch, true, value, likes});
             }
             if (callback) callback(message);
         });
}

void Community::favorite(std::int64_t id, bool value, MessageCallback callback) {
    call(true, "favorite", "", object({id_member(id), member("value", boolean(value))}), kAnswerMax,
         [this, id, value, callback = std::move(callback)](int, const std::string&,
                                                           const std::string& message) {
             if (message.empty()) {
                 if (Card* card = open_card(id)) card->favorited = value;
                 // The -1 fills the like count, which apply_landed does not read for a favorite.
                 keep_landed({id, list_epoch, false, value, -1});
                 // Runs after the card pointer is out of scope, since refresh discards the cards.
                 // It looks at the feed shown now, which may differ from the one shown when the
                 // request was sent.
                 if (!value && feed == Feed::favorites) refresh(); // the preset leaves that list
             }
             if (callback) callback(message);
         });
}

// Fetches raw bytes for one preset. On failure the callback gets empty bytes with the message,
// even if the answer had a body, so error text cannot be taken for a file.
void Community::get_file(const char* route, std::int64_t id, std::size_t max_bytes, BytesCallback callback) {
    call(false, route, "&id=" + std::to_string(id), "", max_bytes,
         [callback = std::move(callback)](int, const std::string& answer, const std::string& message) {
             if (!callback) return;
             if (message.empty())
                 callback(answer, "");
             else
                 callback(std::string(), message);
         });
}

void Community::download(std::int64_t id, BytesCallback callback) {
    get_file("download", id, kDownloadMax, std::move(callback));
}

void Community::preview(std::int64_t id, BytesCallback callback) {
    get_file("preview", id, kPreviewMax, std::move(callback));
}

} // namespace velmorant::community
