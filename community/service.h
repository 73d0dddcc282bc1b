// Where the maker's web service lives. The built-in origin sits under the reserved top-level domain
// ".invalid", which the transport answers at once without any lookup, so a build that nobody has
// pointed anywhere never sends a byte; the environment names a real service and, for a test
// service, the CA that signed its certificate.
#pragma once

#include <string>

namespace velmorant::community {

// Scheme and host of the built-in service, without a trailing slash.
inline constexpr const char* kSiteOrigin = "https://velmorant.invalid";
inline constexpr const char* kCommunityPath = "/apps/velmorant/community";
inline constexpr const char* kDownloadPath = "/apps/velmorant/download";

struct ServiceSetting {
    std::string origin;  // "https://" and the host (and port), without a trailing slash
    std::string ca_file; // CA bundle to trust instead of the system store; empty = system store
};

// VELMORANT_COMMUNITY_URL (the origin) and VELMORANT_COMMUNITY_CA_FILE, read afresh on every call;
// an unset or empty origin gives kSiteOrigin.
ServiceSetting service_setting();

// The community base address of the configured origin: origin followed by kCommunityPath.
std::string community_base_url();

// The product's download page on the configured origin.
std::string download_page_url();

} // namespace velmorant::community
