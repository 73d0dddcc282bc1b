// One message of the update check: an offered update or an announcement, with the text fetched from
// the maker's site and the pictures that text shows.
#pragma once

#include <map>
#include <string>

#include "render/image.h"

namespace velmorant::ui {

struct UpdateMessage {
    bool is_update = false;                  // the update offer; false for the announcement
    std::string version;                     // offered version, three dot-separated numbers (update only)
    std::string id;                          // announcement number as decimal digits (announcement only)
    std::string markdown;                    // the message text, fetched from markdown_url
    std::string download_url;                // address of the download page (update only)
    std::string markdown_url;                // address of the message text
    std::map<std::string, ui::Image> images; // pictures of the text, keyed by their URL as written
};

} // namespace velmorant::ui
