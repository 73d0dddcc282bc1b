#include "community/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "user/files.h"

namespace velmorant::community {
namespace {

constexpr std::size_t kSessionFileMax = 8192;
constexpr std::size_t kTokenLength = 64;
constexpr char kHexDigits[] = "0123456789abcdef";

bool control_free(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Cuts the next LF-ended line from `rest`; the last line may lack its LF.
std::optional<std::string_view> next_line(std::string_view& rest, bool last) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        if (!last) return std::nullopt;
        const std::string_view line = rest;
        rest = {};
        return line;
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

// The bytes of a session file that only its user can have made: a regular file of the running
// user, writable by nobody else, reached without a symbolic link. Whoever could plant or change it
// would choose the account the plug-in signs in to, and so where the user's uploads go.
// Empty with `why` set when the file is refused; empty with `why` untouched when it is missing,
// unreadable or larger than the limit.
std::optional<std::string> read_trusted(const std::filesystem::path& file, std::string* why) {
    // O_NONBLOCK: opening a FIFO planted under the name must not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) *why = "it is a symbolic link";
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *why = "its status cannot be read";
    } else if (!S_ISREG(info.st_mode)) {
        *why = "it is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        *why = "it belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "others than its user may write it";
    } else if (static_cast<std::uintmax_t>(info.st_size) <= kSessionFileMax) {
        // One byte more than the limit is asked for, so a file that grew since fstat is refused.
        std::string bytes(kSessionFileMax + 1, '\0');
        std::size_t done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) text = bytes.substr(0, done);
                break;
            }
            done += static_cast<std::size_t>(n);
            if (done == bytes.size()) break;
        }
    }
    ::close(fd);
    return text;
}

std::optional<std::string> read_id(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    if (!ui::read_file(file, &bytes, kTokenLength)) return std::nullopt;
    std::string id(bytes.begin(), bytes.end());
    if (!valid_token(id)) return std::nullopt;
    return id;
}

std::string fresh_id() {
    try {
        std::random_device device("default");
        std::string id(kTokenLength, '0');
        for (char& c : id) c = kHexDigits[device() & 15u];
        return id;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

bool valid_token(std::string_view token) {
    if (token.size() != kTokenLength) return false;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool valid_user_name(std::string_view user) {
    return !user.empty() && control_free(user);
}

Session load_session(const std::filesystem::path& file, const std::string& base_url, std::string* refused) {
    if (refused) refused->clear();
    std::string why;
    std::optional<std::string> text;
    try {
        text = read_trusted(file, &why);
    } catch (const std::exception&) {
        return {};
    }
    if (refused)
        *refused =
            why.empty() ? std::string() : "session file " + file.filename().string() + " not loaded: " + why;
    if (!text) return {};
    std::string_view rest = *text;
    const auto server = next_line(rest, false);
    const auto user = server ? next_line(rest, false) : std::nullopt;
    const auto token = user ? next_line(rest, true) : std::nullopt;
    // What save_session refuses to write is no session either: a control byte in a line.
    if (!token || *server != base_url || !control_free(*server) || !valid_user_name(*user) ||
        !valid_token(*token))
        return {};
    return Session{std::string(*server), std::string(*user), std::string(*token)};
}

bool save_session(const std::filesystem::path& file, const Session& session) {
    // A line break in a field would shift the lines and make the file say something else.
    if (!valid_token(session.token) || !control_free(session.server) || !control_free(session.user))
        return false;
    try {
        const std::string text = session.server + '\n' + session.user + '\n' + session.token + '\n';
        ui::create_folders(file.parent_path());

        // mkstemp creates the temporary exclusively with mode 0600, and the rename keeps that mode.
        std::string temp = file.string() + ".XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0) return false;
        const ssize_t written = ::write(fd, text.data(), text.size());
        const bool closed = ::close(fd) == 0;
        if (written != static_cast<ssize_t>(text.size()) || !closed ||
            ::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void remove_session(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

std::string installation_id(const std::filesystem::path& file) {
    if (file.empty()) return {};
    try {
        if (auto id = read_id(file)) return *id;

        std::error_code ec;
        // A damaged id file would otherwise block the link below for good and leave the community
        // without an id. It is looked at once more right before removal, so a valid id that another
        // instance linked meanwhile is kept.
        const auto status = std::filesystem::symlink_status(file, ec);
        if (!ec && status.type() != std::filesystem::file_type::not_found) {
            if (auto id = read_id(file)) return *id;
            std::filesystem::remove(file, ec);
        }

        const std::string id = fresh_id();
        if (id.empty()) return {};
        ui::create_folders(file.parent_path());
        std::filesystem::path temp = file;
        temp += "." + id;
        if (!ui::write_file_atomic(temp, id.data(), id.size())) return {};
        // The hard link creates the id file only where none exists: the first instance wins.
        ::link(temp.c_str(), file.c_str());
        std::filesystem::remove(temp, ec);
        return read_id(file).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace velmorant::community
