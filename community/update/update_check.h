// The background update check: once per editor opening, on a thread of its own, the manifest of the
// maker's site is read, its candidates are filtered by the user's choices, and each surviving
// message gets its text and pictures. The editor takes the finished list once from its frame;
// destroying the check stops the downloads at once and never waits on the network for its thread.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "community/service.h"
#include "community/update/update_message.h"

namespace velmorant::ui {

inline constexpr const char* kManifestPath = "/apps/velmorant/manifest.php";

class UpdateCheck {
public:
    // Reads the service setting on the calling thread and starts the check at once.
    UpdateCheck();
    // Raises `stop`, which aborts the running download within a few milliseconds (a hanging name
    // lookup included) and fails every later one. The thread is joined when it has ended within a
    // few milliseconds, else left to the process-wide reaper; a result never taken goes with it.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Exactly once per check, when it has finished: moves the messages (possibly none) into `out`,
    // replacing what it held, and returns true. Otherwise leaves `out` alone and returns false.
    // Never waits for the network: it only moves a vector under a briefly held lock.
    bool take(std::vector<UpdateMessage>* out);

    struct Shared; // what the thread shares with the check; it may outlive the check

private:
    std::shared_ptr<Shared> shared_;
    std::thread worker;
};

// The whole check on the calling thread: the manifest, the user's choices, then each candidate's
// text and pictures. At most an update offer and then an announcement; none when anything fails.
// `site` is the service setting the check was started with (null: the setting as it is now).
std::vector<UpdateMessage> fetch_update_messages(const std::atomic<bool>* stop,
                                                 const community::ServiceSetting* site = nullptr);

} // namespace velmorant::ui
