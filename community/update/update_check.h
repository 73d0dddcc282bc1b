// The background update check: once per editor opening, on a thread of its own, the manifest of the
// maker's site is read, its candidates are filtered by the user's choices, and each surviving
// message gets its text and pictures. The editor takes the finished list once from its frame;
// destroying the check stops the downloads at once and joins the thread.
#pragma once

#include <atomic>
#include <mutex>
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
    // Raises `stop`, which aborts the running download at libcurl's next progress call and fails
    // every later one, then joins the thread; a result never taken goes with the check.
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Exactly once per check, when it has finished: moves the messages (possibly none) into `out`,
    // replacing what it held, and returns true. Otherwise leaves `out` alone and returns false.
    // Never waits for the network: it only moves a vector under a briefly held lock.
    bool take(std::vector<UpdateMessage>* out);

private:
    std::atomic<bool> stop{false}; // written once by the destructor, read without the lock
    std::mutex mutex;              // guards ready and result
    bool ready = false;            // published and not yet taken
    std::vector<UpdateMessage> result;
    std::thread worker;
};

// The whole check on the calling thread: the manifest, the user's choices, then each candidate's
// text and pictures. At most an update offer and then an announcement; none when anything fails.
// `site` is the service setting the check was started with (null: the setting as it is now).
std::vector<UpdateMessage> fetch_update_messages(const std::atomic<bool>* stop,
                                                 const community::ServiceSetting* site = nullptr);

} // namespace velmorant::ui
