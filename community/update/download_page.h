// Opening web pages in the desktop's browser: the tracking parameters the maker's site counts
// downloads by, and the detached start of the URL opener, which the plug-in never waits for but
// still learns whether it could be started. Editor thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmorant::ui {

// `url` with "src=vst&v=", the version (unchanged) and "&plat=linux" added to its query, before any
// "#" fragment: after "&" when the part before the fragment holds a "?", else after "?".
std::string download_tracking_url(const std::string& url, const std::string& version);

// The notice an editor shows when the opener could not be started.
inline constexpr const char* kPageNotOpenedText = "Could not open the web page.";

// Where a start of the opener stands: the first child still to be reaped and the reading end of a
// close-on-exec pipe that stays silent when the program starts and carries errno when it does not.
struct OpenerStart {
    pid_t child = -1;
    int pipe = -1;
};

// One editor's URL opener; each editor owns its own and uses it on its own thread only.
class PageOpener {
public:
    // `program` is the opener; tests point it at a script that records its arguments, or at a
    // missing file, so no real browser is ever started by a test.
    explicit PageOpener(std::string program = "/usr/bin/xdg-open");
    // Reaps what is left: a first child ends as soon as it has started the grandchild.
    ~PageOpener();
    PageOpener(const PageOpener&) = delete;
    PageOpener& operator=(const PageOpener&) = delete;

    // Starts the opener with `url` as its one argument, detached: a first child starts a grandchild
    // and ends at once, so no zombie remains; the grandchild closes every descriptor above 2 but the
    // pipe (the host's audio devices, sockets and lock files must not live on in the browser) and
    // becomes the opener. Never waits for either. A URL that fails safe_https_url starts nothing and
    // returns false; so does a start that fails at once (no pipe, no process), which also counts as
    // a failed start for `failed_start`.
    bool open(const std::string& url);

    // Reaps ended first children and reads the pipes without blocking. True when a start failed
    // since the last call, with the errno of the last one in `error` when given.
    bool failed_start(int* error = nullptr);
    // Starts not yet known to have run or failed.
    bool pending() const { return !starts_.empty(); }

private:
    std::string program_;
    std::vector<OpenerStart> starts_;
    int failures_ = 0;
    int last_error_ = 0;
};

// How far one start has come, read without blocking: 1 once the program runs (the pipe closed with
// nothing written), -1 when it could not be started (`*error` then holds its errno), 0 while that is
// not yet known. The answer comes once: the pipe is then closed and cleared, and later calls only
// reap the first child once it has ended (clearing `child`) and return 0.
int check_start(OpenerStart& start, int* error);

} // namespace velmorant::ui
