// One small text log per plug-in instance in the "logs" folder of the configuration root, doubling
// as a crash detector: a live log is a locked "running-" file that a clean shut-down deletes, so one
// left behind unlocked marks a crash and the next instance moves the newest such file to "crash.log".
// With verbose logging on in the settings file the log is a "velmorant-" file that is kept.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace velmorant::ui {

class DiagnosticLog {
public:
    // Never fails: without a configuration root or a writable log folder the log has no file and
    // ignores every write. Runs on the host thread that initialises the instance.
    DiagnosticLog();
    // Deletes a "running-" file (a clean exit), then closes the file and so releases its lock.
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // One line "<ms since epoch> <message>", flushed to the system before returning. Any thread;
    // a null message is ignored.
    void write(const char* message);

private:
    std::mutex mutex_;
    // Set only by the constructor, so write may test it without the mutex.
    std::FILE* file_ = nullptr;
    std::filesystem::path running_path_;
};

// The one way callers log, so an instance without a log (offline rendering) needs no checks.
void diagnostic_log(const std::shared_ptr<DiagnosticLog>& log, const char* message);

} // namespace velmorant::ui
