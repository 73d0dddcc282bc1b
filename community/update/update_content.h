// What the update check fetches besides its manifest, and how far it trusts it: which addresses may
// hold a message text, the one plain HTTPS GET every download of the check goes through, and the
// rules a fetched text and the pictures it names must pass. Runs on the update check's thread.
//
// Every address is formed from the service setting's origin (community/service.h). Functions that
// take a `site` use that setting, read once by the caller; null means the setting as it is now.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "community/service.h"
#include "community/update/update_message.h"

namespace velmorant::ui {

inline constexpr const char* kContentPath = "/apps/velmorant/content.php?";
inline constexpr const char* kAnnouncementsPath = "/apps/velmorant/announcements/";
inline constexpr std::size_t kMessageTextMaxBytes = 65536;
inline constexpr std::size_t kPictureMaxBytes = 2097152;
inline constexpr int kPictureAttempts = 4;

// True when `url` passes safe_https_url and is either the origin followed by kContentPath and
// anything, or exactly the origin, kAnnouncementsPath, `kind` ("update" or "announcement"), "-", a
// number of 1 to 18 digits without a leading 0, and ".md".
bool allowed_content_url(const std::string& url, const std::string& kind,
                         const community::ServiceSetting* site = nullptr);

// Appends the answer's body to `body` (callers pass it empty). True only for a complete answer with
// status 200 and a non-empty body of at most `max_bytes`; a redirect, any other status, a time-out
// (3 s to connect, 5 s in all), a longer body and a raised `stop` (seen within
// milliseconds, a hanging name lookup included) all give false. The URL must pass
// safe_https_url, and a host under ".invalid" is refused without being looked up. The setting's CA
// file, when it names one, is trusted instead of the system store; verification is always on.
bool http_get(const std::string& url, std::string* body, const std::atomic<bool>* stop, std::size_t max_bytes,
              const community::ServiceSetting* site = nullptr);

// Fetches the message's text into `markdown` and then up to four of the pictures its image lines
// name (on the maker's site only) into `images`. False, when the message must be dropped: the text
// could not be fetched or holds a control byte other than TAB, LF and CR, a NUL or malformed UTF-8.
// A picture that cannot be fetched or decoded is simply missing. A raised `stop` ends the scan
// before its next line.
bool fetch_message_content(UpdateMessage& message, const std::atomic<bool>* stop,
                           const community::ServiceSetting* site = nullptr);

} // namespace velmorant::ui
