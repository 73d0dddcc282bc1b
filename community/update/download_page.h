// Opening the download page of an offered update in the desktop's web browser: the tracking
// parameters the maker's site counts downloads by, and the detached start of the URL opener, which
// the plug-in never waits for. Editor thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace velmorant::ui {

// `url` with "src=vst&v=", the version (unchanged) and "&plat=linux" added to its query, before any
// "#" fragment: after "&" when the part before the fragment holds a "?", else after "?".
std::string download_tracking_url(const std::string& url, const std::string& version);

// Starts the opener with `url` as its one argument, detached: a first child starts a grandchild and
// ends at once, so no zombie remains; the grandchild closes every descriptor above 2 (the host's
// audio devices, sockets and lock files must not live on in the browser) and becomes the opener.
// Does nothing for a URL that fails safe_https_url. Blocks only until the first child has ended.
void open_download_page(const std::string& url);

// What open_download_page starts. Tests replace it with a script that records its arguments, so no
// real browser is ever started by a test.
struct DownloadOpener {
    std::string program = "/usr/bin/xdg-open";
    // Called after each start, once the first child has been reaped, with that child's process id.
    std::function<void(pid_t child)> started;
};

// Replaces the process-wide opener and returns the one it replaced.
DownloadOpener set_download_opener(DownloadOpener opener);

} // namespace velmorant::ui
