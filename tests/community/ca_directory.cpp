/*
 * Builds a small certificate folder with the openssl tool and bind-mounts it over libcurl's CA
 * directory in a forked child. The constructor prepares the folder and then calls run() once with
 * a trivial probe, so an empty skip_reason_ means the whole path has worked here. A probe's
 * changes to memory stay in the child; its int comes back through a pipe. directory_trusts() is
 * one such probe.
 */
#include "tests/community/ca_directory.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

extern char** environ;

namespace velmorant::test {
namespace {

// Takes the arguments by value because argv needs writable char pointers into strings that live
// until the spawn. Output is discarded, and a tool that cannot be started, is killed by a signal
// or exits non-zero gives false.
bool run_openssl(std::vector<std::string> args) {
    // Inserted before the pointers are collected, since a later insert could move the strings.
    args.insert(args.begin(), "openssl");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libcurl's compiled-in CA directory, the one a transfer trusts unless told otherwise.
std::string system_ca_directory() {
    std::string path;
    if (CURL* curl = curl_easy_init()) {
        char* capath = nullptr;
        // A libcurl built without a CA directory reports null, which leaves the path empty.
        if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &capath) == CURLE_OK && capath) path = capath;
        curl_easy_cleanup(curl);
    }
    return path;
}

} // namespace

CaDirectoryStandIn::CaDirectoryStandIn(const std::string& trusted_ca) {
    if (::geteuid() != 0) {
        skip_reason_ = "mounting a stand-in CA directory needs root";
        return;
    }
    const std::filesystem::path store = folder_.path() / "store";
    std::error_code ec;
    std::filesystem::create_directories(store, ec);
    // Reuses ec: if the folder could not be created this copy fails too, so the check below covers
    // both steps.
    std::filesystem::copy_file(trusted_ca, store / "trusted.pem", ec);
    const std::string key = (folder_.path() / "other.key").string();
    // The rehash needs the copied certificate in place, because OpenSSL finds a CA in a directory
    // through links named by subject hash.
    if (ec || !run_openssl({"rehash", store.string()}) ||
        !run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", key, "-out", other_ca(), "-days", "1", "-subj", "/CN=Unrelated test CA",
                      "-addext", "basicConstraints=critical,CA:TRUE"})) {
        skip_reason_ = "openssl cannot make the stand-in CA directory";
        return;
    }
    if (system_ca_directory().empty()) {
        skip_reason_ = "libcurl has no CA directory";
        return;
    }
    if (run([] { return 0; }) != 0) skip_reason_ = "no mount namespace can be made here";
}

// Lies beside the store, not in it, so the mounted directory does not trust this CA.
std::string CaDirectoryStandIn::other_ca() const {
    return (folder_.path() / "other.pem").string();
}

// A probe should not return -1 itself, as the caller could not tell that from a failed setup.
int CaDirectoryStandIn::run(const std::function<int()>& probe) const {
    const std::string target = system_ca_directory();
    const std::string store = (folder_.path() / "store").string();
    int result_pipe[2];
    if (target.empty() || ::pipe2(result_pipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(result_pipe[0]);
        int result = -1;
        // Private first, so the bind mount cannot propagate back to the machine's namespace.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(store.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
            result = probe();
        const bool written = ::write(result_pipe[1], &result, sizeof result) == sizeof result;
        ::_exit(written ? 0 : 1);
    }
    ::close(result_pipe[1]);
    int result = -1;
    if (pid > 0) {
        // Reads before waiting: this blocks until the probe is done. If the child dies early, its
        // write end closes, the read comes up short and the result is -1.
        if (::read(result_pipe[0], &result, sizeof result) != sizeof result) result = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(result_pipe[0]);
    return result;
}

// A failed setup (-1) and a refused transfer (0) both give false.
bool CaDirectoryStandIn::directory_trusts(const std::string& url) const {
    const std::string other = other_ca();
    return run([&] {
               CURL* curl = curl_easy_init();
               if (!curl) return 0;
               curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
               // Sets the CA file alone and leaves the CA directory at its default, which is the
               // combination being probed.
               curl_easy_setopt(curl, CURLOPT_CAINFO, other.c_str());
               curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
               curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
               // Bounds the transfer, so the parent waiting on the pipe is not held up forever.
               curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
               const bool ok = curl_easy_perform(curl) == CURLE_OK;
               curl_easy_cleanup(curl);
               return ok ? 1 : 0;
           }) == 1;
}

} // namespace velmorant::test
