#include "community/service.h"

#include <cstdlib>

namespace velmorant::community {

ServiceSetting service_setting() {
    ServiceSetting setting;
    const char* origin = std::getenv("VELMORANT_COMMUNITY_URL");
    setting.origin = origin && *origin ? origin : kSiteOrigin;
    // A trailing slash would put "//" into every address built from the origin.
    while (!setting.origin.empty() && setting.origin.back() == '/') setting.origin.pop_back();
    if (const char* ca = std::getenv("VELMORANT_COMMUNITY_CA_FILE")) setting.ca_file = ca;
    return setting;
}

std::string community_base_url() {
    return service_setting().origin + kCommunityPath;
}

std::string download_page_url() {
    return service_setting().origin + kDownloadPath;
}

} // namespace velmorant::community
