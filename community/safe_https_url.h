// The test every web address must pass before the program fetches it outside the community client or
// hands it to the desktop's web browser: HTTPS, bounded, no byte that could end or split the address
// when it is passed on, and a plain host with no user part.
#pragma once

#include <string>

namespace velmorant::ui {

// True for a URL of more than 8 and at most 2,048 bytes that begins with "https://", holds no byte
// 0x20 or below, no 0x7F and no backslash, and whose authority (up to the first "/", "?" or "#") is
// not empty, holds no "@" and does not begin with "-". Bytes from 0x80 up are allowed.
bool safe_https_url(const std::string& url);

} // namespace velmorant::ui
