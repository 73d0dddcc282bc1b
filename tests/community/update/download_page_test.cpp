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

// Points the opener at a script that records how it was started, and puts the real one back after.
class DownloadPage : public testing::Test {
protected:
    // A descriptor the test leaves open across exec, as a careless host would.
    static constexpr int kLeakedFd = 150;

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
        const fs::path program = folder_.path() / "opener.sh";
        std::ofstream(program) << script;
        fs::permissions(program, fs::perms::owner_all);
        DownloadOpener opener;
        opener.program = program.string();
        opener.started = [this](pid_t child) { children_.push_back(child); };
        saved_ = set_download_opener(opener);
    }
    void TearDown() override { set_download_opener(saved_); }

    // The script's record once it exists (it runs detached), or empty after a generous wait.
    std::string record() const {
        const fs::path file = folder_.path() / "record";
        for (int i = 0; i < 2000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Zombie children of this process, read from /proc.
    static int zombies() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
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

    test::TempDir folder_;
    DownloadOpener saved_;
    std::vector<pid_t> children_;
};

TEST_F(DownloadPage, AnUnsafeAddressStartsNothing) {
    for (const char* url : {"http://site.example/download", "https://", "https://-x/", "https://a b/",
                            "https://user@site.example/"})
        open_download_page(url);
    EXPECT_TRUE(children_.empty());
}

TEST_F(DownloadPage, TheAddressReachesTheOpenerAsOneUnchangedArgument) {
    const std::string url = "https://site.invalid/d;rm$(id)`id`'q\"&x=|y#frag";
    open_download_page(url);
    ASSERT_EQ(children_.size(), 1u);
    EXPECT_EQ(record(), "1\nclosed\n" + url);
}

TEST_F(DownloadPage, TheOpenerRunsDetachedWithOnlyTheStandardDescriptors) {
    const int file = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC: exec would keep it
    ASSERT_EQ(::dup2(file, kLeakedFd), kLeakedFd);
    ::close(file);
    open_download_page("https://site.invalid/download");
    ::close(kLeakedFd);
    ASSERT_EQ(children_.size(), 1u);
    errno = 0;
    EXPECT_EQ(::waitpid(children_[0], nullptr, WNOHANG), -1) << "the first child has been reaped";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(record(), "1\nclosed\nhttps://site.invalid/download") << "the leaked descriptor is closed";
    EXPECT_EQ(zombies(), 0);
}

TEST_F(DownloadPage, AMissingOpenerEndsOnlyItsOwnProcess) {
    DownloadOpener missing;
    missing.program = (folder_.path() / "no-such-opener").string();
    missing.started = [this](pid_t child) { children_.push_back(child); };
    set_download_opener(missing);
    open_download_page("https://site.invalid/download");
    EXPECT_EQ(children_.size(), 1u);
    EXPECT_EQ(zombies(), 0);
}

} // namespace
} // namespace velmorant::ui
