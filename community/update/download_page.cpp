#include "community/update/download_page.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "community/safe_https_url.h"

namespace velmorant::ui {
namespace {

// Upper bound of the close loop used where close_range is missing (kernels before 5.9).
constexpr long kMaxDescriptorsToClose = 65536;

// Runs in the grandchild between fork and exec, so only system calls. `keep` is the pipe back to the
// editor; it is close-on-exec, so a started program does not hold it either.
void close_inherited_descriptors(long limit, int keep) {
    const auto k = static_cast<unsigned>(keep);
    const bool closed =
        keep < 3 ? ::close_range(3, ~0U, 0) == 0
                 : (keep == 3 || ::close_range(3, k - 1, 0) == 0) && ::close_range(k + 1, ~0U, 0) == 0;
    if (closed) return;
    for (long fd = 3; fd < limit; ++fd)
        if (fd != keep) ::close(static_cast<int>(fd));
}

// Between fork and exec too: hands the failure's errno to the editor. A pipe's buffer takes these
// few bytes whole, so the write neither blocks nor splits.
void report(int pipe, int error) {
    while (::write(pipe, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string download_tracking_url(const std::string& url, const std::string& version) {
    const std::size_t hash = url.find('#');
    const std::string base = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    const char* separator = base.find('?') == std::string::npos ? "?" : "&";
    return base + separator + "src=vst&v=" + version + "&plat=linux" + fragment;
}

int check_start(OpenerStart& start, int* error) {
    if (start.child > 0) {
        const pid_t reaped = ::waitpid(start.child, nullptr, WNOHANG);
        // ECHILD: a host that ignores SIGCHLD has the kernel reap it.
        if (reaped == start.child || (reaped < 0 && errno == ECHILD)) start.child = -1;
    }
    if (start.pipe < 0) return 0;
    int code = 0;
    const ssize_t got = ::read(start.pipe, &code, sizeof code);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    ::close(start.pipe);
    start.pipe = -1;
    if (got == static_cast<ssize_t>(sizeof code)) {
        if (error) *error = code;
        return -1;
    }
    // End of file: every writer is gone, the grandchild through a successful exec. A read error says
    // nothing either way, and the page may well be opening.
    return 1;
}

PageOpener::PageOpener(std::string program) : program_(std::move(program)) {}

PageOpener::~PageOpener() {
    for (OpenerStart& start : starts_) {
        if (start.pipe >= 0) ::close(start.pipe);
        if (start.child > 0)
            while (::waitpid(start.child, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
}

bool PageOpener::open(const std::string& url) {
    if (!safe_https_url(url)) return false;
    std::string name;
    try {
        const std::size_t slash = program_.rfind('/');
        name = slash == std::string::npos ? program_ : program_.substr(slash + 1);
        starts_.reserve(starts_.size() + 1); // after the fork, nothing may fail to be recorded
    } catch (const std::exception&) {
        ++failures_;
        last_error_ = ENOMEM;
        return false;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        ++failures_;
        last_error_ = errno;
        return false;
    }
    // Everything the children use is ready before the fork: after it they call nothing but fork,
    // close_range (or close), execl, write and _exit.
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit <= 0 || limit > kMaxDescriptorsToClose) limit = kMaxDescriptorsToClose;
    const char* program = program_.c_str();
    const char* argv0 = name.c_str();
    const char* argument = url.c_str();
    const int writer = ends[1];

    const pid_t child = ::fork();
    if (child < 0) {
        last_error_ = errno;
        ++failures_;
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild < 0) report(writer, errno);
        if (grandchild != 0) ::_exit(grandchild > 0 ? 0 : 1);
        close_inherited_descriptors(limit, writer);
        ::execl(program, argv0, argument, static_cast<char*>(nullptr));
        report(writer, errno);
        ::_exit(127);
    }
    ::close(writer);
    starts_.push_back({child, ends[0]});
    return true;
}

bool PageOpener::failed_start(int* error) {
    for (std::size_t i = 0; i < starts_.size();) {
        int code = 0;
        if (check_start(starts_[i], &code) < 0) {
            ++failures_;
            last_error_ = code;
        }
        if (starts_[i].pipe < 0 && starts_[i].child < 0) {
            starts_[i] = starts_.back();
            starts_.pop_back();
        } else {
            ++i;
        }
    }
    if (failures_ == 0) return false;
    if (error) *error = last_error_;
    failures_ = 0;
    return true;
}

} // namespace velmorant::ui
