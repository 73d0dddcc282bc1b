/*
 * Checks DiagnosticLog through the files it leaves in a scratch config folder: their names, their
 * lines, and what remains after a clean end, a crash or a verbose run. A test first prepares the
 * folder with `put`, `set_verbose` or `crash_in_child`, then makes a log and looks at the result
 * through `log_names`, `own_log` and `slurp`. The order matters, because leftovers of dead
 * processes are turned into crash.log when the next log is constructed. The scopes around logs
 * matter too, since a normal log's file goes when the object does.
 */
#include "user/diagnostic_log.h"

#include "tests/support/temp_home.h"
#include "user/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    // The size is taken first and the text read in one go; `file_size` throws when the file is
    // missing, which fails the test.
    std::string text(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// Wall-clock time since the epoch, to be compared with the times written in the log.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool all_digits(const std::string& text) {
    // An empty text does not count as a number. The mask brings negative char values into 0 to
    // 255, the range isdigit accepts.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c & 0xff); });
}

// prefix, nanoseconds, "-", pid, "-", counter, ".log"
bool is_log_name(const std::string& name, const std::string& prefix) {
    // `rfind` at position 0 is a starts-with test. The length check keeps the prefix and ".log"
    // from overlapping and the subtraction below from wrapping.
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 ||
        name.substr(name.size() - 4) != ".log")
        return false;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // For "running-12-34-5.log" the middle is "12-34-5", with hyphens at 2 and 5. With no hyphen
    // at all, `first + 1` wraps to 0 and the second search finds nothing either.
    const std::size_t first = middle.find('-'), second = middle.find('-', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    // A third hyphen would end up in the last part and fail its digit check.
    return all_digits(middle.substr(0, first)) && all_digits(middle.substr(first + 1, second - first - 1)) &&
           all_digits(middle.substr(second + 1));
}

// Splits "<ms> <message>" lines; false when a line is not of that form or the text does not end
// with a line feed.
bool split_lines(const std::string& text, std::vector<std::pair<long long, std::string>>* lines) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string one = text.substr(start, end - start);
        const std::size_t space = one.find(' ');
        // Splits at the first space only, so messages may hold spaces, and "1700 " is a valid line
        // with an empty message.
        if (space == std::string::npos || !all_digits(one.substr(0, space))) return false;
        lines->emplace_back(std::stoll(one.substr(0, space)), one.substr(space + 1));
    }
    // Characters left after the last line feed mean an unfinished line. An empty text passes with
    // no lines.
    return start == text.size();
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    fs::path logs() const { return home_.config() / "velmorant" / "logs"; }

    std::vector<std::string> log_names() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code, a missing folder gives an empty list instead of an exception.
        for (fs::directory_iterator it(logs(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        // Directory order is unspecified; sorting lets tests compare against fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The single file of this process whose name starts with `prefix`.
    fs::path own_log(const std::string& prefix) const {
        // Appended, not "literal" + std::string&&, which GCC 12 at -O3 warns about falsely.
        std::string pid_part = "-";
        // The hyphens on both sides keep pid 12 from matching a name that holds 123.
        pid_part += std::to_string(::getpid());
        pid_part += '-';
        fs::path found;
        for (const std::string& name : log_names())
            if (name.rfind(prefix, 0) == 0 && name.find(pid_part) != std::string::npos) {
                // A second match fails the test; no match gives an empty path, which callers can
                // check.
                EXPECT_TRUE(found.empty()) << "two logs: " << found << " and " << name;
                found = logs() / name;
            }
        return found;
    }

    void put(const std::string& name, const std::string& text) const {
        fs::create_directories(logs());
        std::ofstream(logs() / name, std::ios::binary) << text;
    }

    // Call this before making the log under test, as VerboseLogIsKept does.
    void set_verbose(bool on) const {
        fs::create_directories(home_.config() / "velmorant");
        std::ofstream(home_.config() / "velmorant" / "settings.json") << settings_to_json(Settings{}, on);
    }

    // A child process that opens a log, writes one line and dies without shutting down. With
    // `spawn_sleeper`, it first starts a long-lived program, whose pid is returned.
    pid_t crash_in_child(const char* line, bool spawn_sleeper = false) const {
        // Carries the sleeper's pid from the child back to the parent.
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            // Deliberately not deleted: the destructor would end the log cleanly and leave nothing
            // to find.
            auto* log = new DiagnosticLog;
            log->write(line);
            pid_t sleeper = 0;
            if (spawn_sleeper) {
                char sleep_path[] = "/bin/sleep";
                char seconds[] = "30";
                char* argv[] = {sleep_path, seconds, nullptr};
                if (posix_spawn(&sleeper, sleep_path, nullptr, nullptr, argv, environ) != 0) sleeper = 0;
            }
            // Sent even when it is 0, so the parent's read gets a full value in either mode.
            if (::write(pipe_fds[1], &sleeper, sizeof sleeper) != sizeof sleeper) _exit(2);
            // `_exit` runs no destructors or exit handlers, so the log gets no chance to shut
            // down.
            _exit(0);
        }
        ::close(pipe_fds[1]);
        pid_t sleeper = 0;
        EXPECT_EQ(::read(pipe_fds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
        ::close(pipe_fds[0]);
        int status = 0;
        // Waiting here makes sure the child is gone, and its own descriptors closed, before the
        // test makes the next log.
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return sleeper;
    }

    // Built before the test body runs, so the environment already points at the scratch folders
    // when a log is made.
    test::TempHome home_;
};

TEST_F(DiagnosticLogTest, CleanRunLeavesNoFile) {
    {
        DiagnosticLog log;
        log.write("hello");
        const fs::path running = own_log("running-");
        ASSERT_FALSE(running.empty());
        EXPECT_TRUE(is_log_name(running.filename().string(), "running-")) << running;
        // The space and the line feed around the text pin down the whole message after its time.
        EXPECT_NE(slurp(running).find(" hello\n"), std::string::npos);
    }
    EXPECT_TRUE(log_names().empty());
    // Making the log also made sure the settings file exists.
    EXPECT_EQ(read_settings_text(), settings_to_json(Settings{}, false));
}

TEST_F(DiagnosticLogTest, LinesCarryTheWriteTimeInMilliseconds) {
    DiagnosticLog log;
    const std::int64_t before = now_ms();
    log.write("first message");
    log.write("");
    // Null writes no line while the empty string above writes one, so four calls give three
    // messages.
    log.write(nullptr);
    // The percent sign and quotes must arrive as they are, not be taken as a format or escaped.
    log.write("third: 100% \"odd\" text");
    const std::int64_t after = now_ms();

    std::vector<std::pair<long long, std::string>> lines;
    ASSERT_TRUE(split_lines(slurp(own_log("running-")), &lines));
    std::vector<std::string> messages;
    for (const auto& [ms, message] : lines) {
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
        messages.push_back(message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"first message", "", "third: 100% \"odd\" text"}));
}

TEST_F(DiagnosticLogTest, VerboseLogIsKept) {
    set_verbose(true);
    {
        DiagnosticLog log;
        log.write("kept line");
    }
    const std::vector<std::string> names = log_names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(is_log_name(names[0], "velmorant-")) << names[0];
    EXPECT_NE(slurp(logs() / names[0]).find(" kept line\n"), std::string::npos);
    // A later start never takes a verbose log for a crash.
    { DiagnosticLog again; }
    EXPECT_FALSE(fs::exists(logs() / "crash.log"));
}

TEST_F(DiagnosticLogTest, LogOfADeadProcessBecomesCrashLog) {
    crash_in_child("last words");
    const std::vector<std::string> left = log_names();
    ASSERT_EQ(left.size(), 1u);
    // The file keeps its running name until another log starts.
    EXPECT_EQ(left[0].rfind("running-", 0), 0u);

    DiagnosticLog log;
    ASSERT_TRUE(fs::exists(logs() / "crash.log"));
    EXPECT_NE(slurp(logs() / "crash.log").find(" last words\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(logs() / left[0]));
}

// The log's descriptor is close-on-exec, so a program started by a dying instance does not keep
// its lock and so hide the crash.
TEST_F(DiagnosticLogTest, ChildProgramsDoNotInheritTheLock) {
    const pid_t sleeper = crash_in_child("before the crash", true);
    // Also guards the kill below: a pid of 0 would signal this test's own process group.
    ASSERT_GT(sleeper, 0);
    {
        // The child is dead by now but the sleeper still runs, so an inherited descriptor would
        // still hold the lock here.
        DiagnosticLog log;
        EXPECT_TRUE(fs::exists(logs() / "crash.log"));
    }
    ::kill(sleeper, SIGKILL);
}

TEST_F(DiagnosticLogTest, NewestLeftoverWins) {
    put("running-old.log", "old");
    put("running-new", "new");
    put("running-b-same", "same b");
    put("running-a-same", "same a");
    const auto base = fs::last_write_time(logs() / "running-old.log");
    // Name order and time order disagree on purpose: "running-old.log" sorts last by name but is
    // the oldest, so picking by name would leave "old" in crash.log.
    fs::last_write_time(logs() / "running-old.log", base - std::chrono::hours(2));
    fs::last_write_time(logs() / "running-a-same", base - std::chrono::hours(1));
    fs::last_write_time(logs() / "running-b-same", base - std::chrono::hours(1));
    fs::last_write_time(logs() / "running-new", base);
    {
        DiagnosticLog log;
        EXPECT_EQ(slurp(logs() / "crash.log"), "new");
    }
    // The other leftovers are used up as well, and the log's own file went with its scope.
    EXPECT_EQ(log_names(), std::vector<std::string>{"crash.log"});

    // Equal times: the later name is moved last and stays.
    put("running-a-same", "same a");
    // The crash.log from the first half is still there and has to be replaced.
    put("running-b-same", "same b");
    fs::last_write_time(logs() / "running-a-same", base);
    fs::last_write_time(logs() / "running-b-same", base);
    { DiagnosticLog log; }
    EXPECT_EQ(slurp(logs() / "crash.log"), "same b");
}

TEST_F(DiagnosticLogTest, EmptyLockedAndForeignFilesStay) {
    put("running-empty.log", "");
    put("running-locked.log", "held by someone alive");
    put("running", "prefix without its hyphen");
    put("velmorant-1-2-3.log", "verbose log");
    put("notes.txt", "user notes");
    fs::create_directories(logs() / "running-folder");
    const int held = ::open((logs() / "running-locked.log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, not to the process, so the log's own attempt on this
    // file conflicts even though both run in one process.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        DiagnosticLog log;
        EXPECT_FALSE(fs::exists(logs() / "crash.log"));
    }
    ::close(held);
    EXPECT_EQ(log_names(),
              (std::vector<std::string>{"notes.txt", "running", "running-empty.log", "running-folder",
                                        "running-locked.log", "velmorant-1-2-3.log"}));
}

TEST_F(DiagnosticLogTest, LiveLogOfThisProcessIsNotTaken) {
    DiagnosticLog first;
    first.write("alive");
    const fs::path first_path = own_log("running-");
    // Starting a second log is what looks for leftovers; the first one's file must be seen as in
    // use.
    DiagnosticLog second;
    EXPECT_TRUE(fs::exists(first_path));
    EXPECT_FALSE(fs::exists(logs() / "crash.log"));
}

TEST_F(DiagnosticLogTest, NoConfigRootMeansNoLog) {
    // The fixture restores both variables from its saved values, so unsetting them here does not
    // reach later tests.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    auto log = std::make_shared<DiagnosticLog>();
    // Two separate cases: a log object that has no file, and then no log object at all.
    diagnostic_log(log, "nowhere to go");
    diagnostic_log(nullptr, "no log at all");
    EXPECT_FALSE(fs::exists(home_.config() / "velmorant"));
    EXPECT_FALSE(fs::exists(home_.home() / ".config"));
}

TEST_F(DiagnosticLogTest, UncreatableLogFolderMeansNoLogAndNoSettings) {
    fs::create_directories(home_.config() / "velmorant");
    // A regular file at this path keeps the folder from being created.
    std::ofstream(logs()) << "a file where the folder should be";
    DiagnosticLog log;
    log.write("dropped");
    EXPECT_FALSE(fs::exists(home_.config() / "velmorant" / "settings.json"));
    EXPECT_EQ(slurp(logs()), "a file where the folder should be");
}

TEST_F(DiagnosticLogTest, DiagnosticLogWritesThroughTheSharedPointer) {
    auto log = std::make_shared<DiagnosticLog>();
    diagnostic_log(log, "through the pointer");
    EXPECT_NE(slurp(own_log("running-")).find(" through the pointer\n"), std::string::npos);
}

// The same fixture under a suite name of its own, so a test filter can pick the threaded tests.
class DiagnosticLogConcurrency : public DiagnosticLogTest {};

TEST_F(DiagnosticLogConcurrency, LinesStayWholeAndInTimeOrder) {
    constexpr int kThreads = 6, kLines = 300;
    auto log = std::make_shared<DiagnosticLog>();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([log, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string message = "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                            " " + std::string(static_cast<std::size_t>(i % 50), 'x');
                diagnostic_log(log, message.c_str());
            }
        });
    for (std::thread& t : threads) t.join();

    std::vector<std::pair<long long, std::string>> lines;
    ASSERT_TRUE(split_lines(slurp(own_log("running-")), &lines));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // The next line number expected from each thread: threads may interleave freely, but each
    // one's lines must stay in order.
    std::vector<int> next(kThreads, 0);
    long long previous_ms = 0;
    for (const auto& [ms, message] : lines) {
        int t = -1, i = -1, used = 0;
        ASSERT_EQ(std::sscanf(message.c_str(), "thread %d line %d %n", &t, &i, &used), 2) << message;
        ASSERT_TRUE(t >= 0 && t < kThreads) << message;
        // Equal times are fine, as many lines can fall in one millisecond.
        EXPECT_GE(ms, previous_ms);
        previous_ms = ms;
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++);
        EXPECT_EQ(message.substr(static_cast<std::size_t>(used)),
                  std::string(static_cast<std::size_t>(i % 50), 'x'));
    }
}

TEST_F(DiagnosticLogConcurrency, InstancesStartingTogetherGetTheirOwnFiles) {
    constexpr int kInstances = 8;
    std::vector<std::shared_ptr<DiagnosticLog>> made(kInstances);
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&made, i] {
            // Each thread fills its own slot of a vector sized beforehand, so no lock is needed.
            made[static_cast<std::size_t>(i)] = std::make_shared<DiagnosticLog>();
            diagnostic_log(made[static_cast<std::size_t>(i)], ("instance " + std::to_string(i)).c_str());
        });
    for (std::thread& t : threads) t.join();

    std::vector<std::string> running;
    for (const std::string& name : log_names())
        if (name.rfind("running-", 0) == 0) running.push_back(name);
    ASSERT_EQ(running.size(), static_cast<std::size_t>(kInstances));
    for (const std::string& name : running) {
        const std::string text = slurp(logs() / name);
        // Exactly one line per file shows that no instance wrote into another's log.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name;
    }
    EXPECT_FALSE(fs::exists(logs() / "crash.log"));
    // Drops the last references, so the destructors run and remove the files before the final
    // check.
    made.clear();
    EXPECT_TRUE(log_names().empty());
}

} // namespace
} // namespace velmorant::ui
