// The saved sign-in and the installation id: small text files beside each other in the user's
// configuration folder, shared by every plug-in instance. Each is replaced in one atomic step, and
// the id is created once and then kept.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmorant::community {

// Siblings of the user session file, in its folder.
inline constexpr const char* kGuestSessionFile = "community-guest-session";
inline constexpr const char* kInstallationIdFile = "community-installation-id";

// All fields empty means no session. File form: server, user and token, each ended by one LF.
struct Session {
    std::string server; // the community base address the session was made with
    std::string user;   // the name to show
    std::string token;  // 64 characters from "0123456789abcdef"
};

// Exactly 64 characters, each from "0123456789abcdef": the form of session, access and id tokens.
bool valid_token(std::string_view token);

// Not empty and free of control bytes: a name that can go into a session file line.
bool valid_user_name(std::string_view user);

// The file's session when it was made for `base_url` and holds a valid user name and token (no
// line holds a control byte, as save_session writes none); otherwise the empty Session. Lines end
// at LF only, so a CR LF file is invalid. Files over 8,192 bytes are never read, nor is a file that
// is a symbolic link, not a regular file, another user's or writable by group or others; for those
// `refused`, when given, receives a log line saying why (it is emptied otherwise).
Session load_session(const std::filesystem::path& file, const std::string& base_url,
                     std::string* refused = nullptr);

// Replaces the file with the session, readable by the user only (mode 0600). False, with the file
// unchanged and no temporary left, when the session could not be written or would not read back
// (an invalid token, a control byte in the server or user).
bool save_session(const std::filesystem::path& file, const Session& session);

// Removes the file; a missing file and every other error are ignored.
void remove_session(const std::filesystem::path& file);

// The installation id stored in `file`, created there first when the file is missing or damaged;
// when several processes create it at once they all end with the first one linked. Empty when the
// path is empty or the file cannot be made.
std::string installation_id(const std::filesystem::path& file);

} // namespace velmorant::community
