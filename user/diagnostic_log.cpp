#include "user/diagnostic_log.h"

#include "user/files.h"
#include "user/settings.h"
#include "user/user_paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

constexpr char kRunningPrefix[] = "running-";
constexpr char kVerbosePrefix[] = "velmorant-";
constexpr int kNameTries = 100;

// Shared by all instances in the process, together with exclusive creation it keeps the names of
// logs made in the same nanosecond apart.
std::atomic<std::uint64_t> log_name_counter{0};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Moves the newest unlocked, non-empty "running-" log to "crash.log". Oldest first, so each later
// rename overwrites the one before and the newest remains. A log that a live instance holds locked
// (in any process, this one included: the locks sit on separate open descriptions) is left alone.
void collect_leftovers(const fs::path& logs) {
    std::vector<std::pair<fs::file_time_type, fs::path>> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(logs, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, sizeof kRunningPrefix - 1, kRunningPrefix) != 0) continue;
        std::error_code size_ec, time_ec;
        const std::uintmax_t size = it->file_size(size_ec);
        const fs::file_time_type time = it->last_write_time(time_ec);
        // An empty one may be a live log between its creation and its lock; never touch it.
        if (size_ec || time_ec || size == 0) continue;
        leftovers.emplace_back(time, it->path());
    }
    std::sort(leftovers.begin(), leftovers.end());

    const fs::path crash = logs / "crash.log";
    for (const auto& leftover : leftovers) {
        const int fd = ::open(leftover.second.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code rename_ec;
            fs::rename(leftover.second, crash, rename_ec);
        }
        ::close(fd);
    }
}

// The descriptor is close-on-exec from the moment it exists: marking it afterwards would leave a
// window in which a process the host or the plug-in starts on another thread inherits it, and with
// it the lock that tells later instances this log is alive.
std::FILE* create_log(const fs::path& logs, bool verbose, fs::path* running_path) {
    const std::string stem = std::string(verbose ? kVerbosePrefix : kRunningPrefix) +
                             std::to_string(now_ns()) + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        fs::path path = logs / (stem + std::to_string(log_name_counter.fetch_add(1)) + ".log");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            ::unlink(path.c_str());
            continue;
        }
        // A refused lock only weakens crash detection; the log is still worth writing.
        ::flock(fd, LOCK_EX | LOCK_NB);
        if (!verbose) *running_path = std::move(path);
        return file;
    }
    return nullptr;
}

} // namespace

DiagnosticLog::DiagnosticLog() {
    try {
        const fs::path root = user_paths().config_root();
        if (root.empty()) return;
        const fs::path logs = root / "logs";
        if (!create_folders(logs)) return;

        ensure_settings_file();
        const bool verbose = verbose_logging_enabled();
        collect_leftovers(logs);
        file_ = create_log(logs, verbose, &running_path_);
    } catch (const std::exception&) {
    }
}

DiagnosticLog::~DiagnosticLog() {
    if (!file_) return;
    // Deleted while still locked, so no other instance can mistake it for a leftover in between.
    if (!running_path_.empty()) ::unlink(running_path_.c_str());
    std::fclose(file_);
}

void DiagnosticLog::write(const char* message) {
    if (!message || !file_) return;
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        // The clock is read under the mutex so the lines of one log stay in time order.
        const long long ms = static_cast<long long>(now_ns() / 1000000);
        std::fprintf(file_, "%lld %s\n", ms, message);
        std::fflush(file_);
    } catch (const std::system_error&) {
    }
}

void diagnostic_log(const std::shared_ptr<DiagnosticLog>& log, const char* message) {
    if (log) log->write(message);
}

} // namespace velmorant::ui
