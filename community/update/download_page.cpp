#include "community/update/download_page.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <utility>

#include "community/safe_https_url.h"

namespace velmorant::ui {
namespace {

// Upper bound of the close loop used where close_range is missing (kernels before 5.9).
constexpr long kMaxDescriptorsToClose = 65536;

std::mutex& opener_mutex() {
    static std::mutex mutex;
    return mutex;
}

DownloadOpener& opener_slot() {
    static DownloadOpener opener;
    return opener;
}

// Runs in the grandchild between fork and exec, so only system calls.
void close_inherited_descriptors(long limit) {
    if (::close_range(3, ~0U, 0) == 0) return;
    for (long fd = 3; fd < limit; ++fd) ::close(static_cast<int>(fd));
}

} // namespace

std::string download_tracking_url(const std::string& url, const std::string& version) {
    const std::size_t hash = url.find('#');
    const std::string base = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    const char* separator = base.find('?') == std::string::npos ? "?" : "&";
    return base + separator + "src=vst&v=" + version + "&plat=linux" + fragment;
}

DownloadOpener set_download_opener(DownloadOpener opener) {
    std::lock_guard<std::mutex> lock(opener_mutex());
    std::swap(opener_slot(), opener);
    return opener;
}

void open_download_page(const std::string& url) {
    if (!safe_https_url(url)) return;
    DownloadOpener opener;
    std::string name;
    try {
        std::lock_guard<std::mutex> lock(opener_mutex());
        opener = opener_slot();
        const std::size_t slash = opener.program.rfind('/');
        name = slash == std::string::npos ? opener.program : opener.program.substr(slash + 1);
    } catch (const std::exception&) {
        return;
    }
    // Everything the children use is ready before the fork: after it they call nothing but fork,
    // close_range (or close), execl and _exit.
    long limit = ::sysconf(_SC_OPEN_MAX);
    if (limit <= 0 || limit > kMaxDescriptorsToClose) limit = kMaxDescriptorsToClose;
    const char* program = opener.program.c_str();
    const char* argv0 = name.c_str();
    const char* argument = url.c_str();

    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild > 0 ? 0 : 1);
        close_inherited_descriptors(limit);
        ::execl(program, argv0, argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    try {
        if (opener.started) opener.started(child);
    } catch (const std::exception&) {
    }
}

} // namespace velmorant::ui
