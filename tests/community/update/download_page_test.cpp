#include "community/update/download_page.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

TEST(DownloadTrackingUrl, ParametersGoIntoTheQueryBeforeAnyFragment) {
    struct Case {
        std::string url, version, expected;
    };
    // The parameters go before the first '#', joined with '&' if a '?' stands before it and with
    // '?' otherwise. In "download#a?b" the '?' belongs to the fragment and does not count, so the
    // result is "download?src=vst&v=1.2.3&plat=linux#a?b".
    for (const Case& c : {
             Case{"https://site.example/download", "0.5.0",
                  "https://site.example/download?src=vst&v=0.5.0&plat=linux"},
             Case{"https://site.example/download?os=linux#notes", "0.5.0",
                  "https://site.example/download?os=linux&src=vst&v=0.5.0&plat=linux#notes"},
             Case{"https://site.example/download#a?b", "1.2.3",
                  "https://site.example/download?src=vst&v=1.2.3&plat=linux#a?b"},
             Case{"https://site.example/d?", "0.4.10", "https://site.example/d?&src=vst&v=0.4.10&plat=linux"},
             Case{"https://site.example/d#", "0.5.0", "https://site.example/d?src=vst&v=0.5.0&plat=linux#"},
         })
        EXPECT_EQ(download_tracking_url(c.url, c.version), c.expected) << c.url;
}

// Points an opener at a script that records how it was started.
class DownloadPage : public testing::Test {
protected:
    // A descriptor the test leaves open across exec, as a careless host would.
    static constexpr int kLeakedFd = 150;

    // The script writes the argument count, whether the leaked descriptor is open, and the first
    // argument without a line end. It writes to a ".part" file and renames it, because record()
    // reads as soon as the file exists and could otherwise see half of it.
    void SetUp() override {
        const std::string script = "#!/bin/sh\n"
                                   "out='" +
                                   (folder_.path() / "record").string() +
                                   "'\n"
                                   "{ printf '%s\\n' \"$#\"\n"
                                   "  if [ -e /proc/$$/fd/" +
                                   std::to_string(kLeakedFd) +
                                   " ]; then echo open; "
                                   "else echo closed; fi\n"
                                   "  printf '%s' \"$1\"; } > \"$out.part\"\n"
                                   "mv \"$out.part\" \"$out\"\n";
        // The temporary stream closes the file at the end of this statement. A script still open
        // for writing could not be executed.
        std::ofstream(script_) << script;
        fs::permissions(script_, fs::perms::owner_all);
    }

    // The script's record once it exists (it runs detached), or empty after a generous wait.
    std::string record() const {
        const fs::path file = folder_.path() / "record";
        // 2000 waits of 10 ms allow about 20 seconds.
        for (int i = 0; i < 2000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared before script_, whose initialiser uses it.
    test::TempDir folder_;
    fs::path script_ = folder_.path() / "opener.sh";
};

// Zombie children of this process, read from /proc.
int zombies() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are not processes have no such file, and a process may end while the
        // listing runs; both are skipped.
        if (!std::getline(stat, line)) continue;
        // The line reads "pid (name) state parent ...", and the name may itself contain spaces and
        // parentheses, so parsing starts after the last ')'. Skipping two characters passes the
        // ')' and the space.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state == 'Z') ++count;
    }
    return count;
}

// Polls as an editor's tick would until every start is known; how many failed, the last errno.
struct Outcome {
    int failures = 0;
    int error = 0;
};
Outcome settle(PageOpener& opener) {
    Outcome out;
    for (int i = 0; i < 2000; ++i) {
        int error = 0;
        // Asked before pending(), so that a failure which settles the last start is counted before
        // the loop ends.
        if (opener.failed_start(&error)) {
            ++out.failures;
            out.error = error;
        }
        if (!opener.pending()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

TEST_F(DownloadPage, AnUnsafeAddressStartsNothing) {
    PageOpener opener(script_.string());
    for (const char* url : {"http://site.example/download", "https://", "https://-x/", "https://a b/",
                            "https://user@site.example/"})
        EXPECT_FALSE(opener.open(url)) << url;
    EXPECT_FALSE(opener.pending());
    EXPECT_FALSE(opener.failed_start());
}

TEST_F(DownloadPage, TheAddressReachesTheOpenerAsOneUnchangedArgument) {
    PageOpener opener(script_.string());
    // A shell would split this address or run parts of it. The count of 1 and the identical text
    // show that it was passed as a single argument with no shell in between.
    const std::string url = "https://site.invalid/d;rm$(id)`id`'q\"&x=|y#frag";
    ASSERT_TRUE(opener.open(url));
    EXPECT_EQ(record(), "1\nclosed\n" + url);
    EXPECT_EQ(settle(opener).failures, 0);
}

TEST_F(DownloadPage, TheOpenerRunsDetachedWithOnlyTheStandardDescriptors) {
    PageOpener opener(script_.string());
    const int file = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC: exec would keep it
    // dup2 gives a copy without the close-on-exec flag, so the descriptor would survive into the
    // script unless the opener closes it. It stays open here until open() has returned.
    ASSERT_EQ(::dup2(file, kLeakedFd), kLeakedFd);
    ::close(file);
    ASSERT_TRUE(opener.open("https://site.invalid/download"));
    ::close(kLeakedFd);
    EXPECT_EQ(record(), "1\nclosed\nhttps://site.invalid/download") << "the leaked descriptor is closed";
    EXPECT_EQ(settle(opener).failures, 0);
    EXPECT_FALSE(opener.pending()) << "the first child has been reaped and the pipe read";
    EXPECT_EQ(zombies(), 0);
}

// A program that cannot be started is reported once, with the reason exec gave; one that starts is
// not reported at all. No start leaves a zombie behind.
TEST_F(DownloadPage, AFailedStartIsReportedWithItsErrorAndAGoodOneIsNot) {
    const fs::path plain = folder_.path() / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\n";
    // Without any execute bit, exec fails with EACCES for root as well.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        fs::path program;
        int failures, error;
    };
    for (const Case& c : {
             Case{"missing program", folder_.path() / "no-such-opener", 1, ENOENT},
             Case{"folder", folder_.path(), 1, EACCES},
             Case{"not executable", plain, 1, EACCES},
             Case{"a program that starts", script_, 0, 0},
         }) {
        PageOpener opener(c.program.string());
        ASSERT_TRUE(opener.open("https://site.invalid/download")) << c.what;
        const Outcome out = settle(opener);
        EXPECT_EQ(out.failures, c.failures) << c.what;
        EXPECT_EQ(out.error, c.error) << c.what;
        EXPECT_FALSE(opener.pending()) << c.what;
        // settle has already collected the failure, so asking again must find nothing.
        EXPECT_FALSE(opener.failed_start()) << c.what << ": reported once";
        EXPECT_EQ(zombies(), 0) << c.what;
    }
}

// A start whose program has not yet run: the check returns at once, however long the start takes,
// then tells a failure (with its errno) from a start.
TEST(OpenerStart, TheCheckNeverWaitsAndTellsAFailureFromAStart) {
    struct Case {
        const char* what;
        int error; // what the stand-in grandchild reports; 0: it "starts" and writes nothing
        int state;
    };
    for (const Case& c : {Case{"failed", ENOENT, -1}, Case{"started", 0, 1}}) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        int go[2]; // the test's signal to the stand-in to finish
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ends[0]);
            ::close(go[1]);
            char byte = 0;
            while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            if (c.error != 0) (void)!::write(ends[1], &c.error, sizeof c.error);
            ::_exit(0);
        }
        ::close(ends[1]);
        ::close(go[0]);
        OpenerStart start{child, ends[0]};
        int error = 0;
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(check_start(start, &error), 0) << c.what << ": still starting";
        EXPECT_EQ(start.child, child) << c.what;
        ::close(go[1]);
        int state = 0;
        for (int i = 0; i < 2000 && (state = check_start(start, &error)) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(state, c.state) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(start.pipe, -1) << c.what;
        // The pipe can report the outcome before the child has fully exited, so further checks may
        // be needed to reap it, even though the pipe is already closed.
        for (int i = 0; i < 2000 && start.child > 0; ++i) {
            check_start(start, &error);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(start.child, -1) << c.what << ": reaped";
    }
}

// Has the same set-up under a separate suite name, so that the threaded test can be selected by
// itself.
class DownloadPageConcurrency : public DownloadPage {};

// Two editors open pages on their own threads at once; each learns of its own failures only.
TEST_F(DownloadPageConcurrency, TwoOpenersOnTwoThreadsKeepTheirOwnStarts) {
    const std::string missing = (folder_.path() / "no-such-opener").string();
    constexpr int kStarts = 20;
    // Each thread writes its own element, and the test reads both after the joins.
    Outcome outcomes[2];
    auto run = [&](int which, const std::string& program) {
        PageOpener opener(program);
        for (int i = 0; i < kStarts; ++i) {
            opener.open("https://site.invalid/" + std::to_string(i));
            int error = 0;
            // Failures noticed between starts are counted here, since each is reported once;
            // settle then collects the rest.
            if (opener.failed_start(&error)) ++outcomes[which].failures;
        }
        const Outcome rest = settle(opener);
        outcomes[which].failures += rest.failures;
    };
    std::thread good(run, 0, script_.string());
    std::thread bad(run, 1, missing);
    good.join();
    bad.join();
    EXPECT_EQ(outcomes[0].failures, 0);
    EXPECT_GE(outcomes[1].failures, 1);
    EXPECT_EQ(zombies(), 0);
}

} // namespace
} // namespace velmorant::ui
