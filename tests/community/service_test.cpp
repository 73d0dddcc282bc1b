/*
 * Checks how the service address and CA file are chosen: a built-in site by default, or values
 * from two environment variables. The page addresses are then built from the chosen origin.
 */
#include "community/service.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmorant::community {
namespace {

// The environment belongs to the whole process, so it is cleared before each test, against values
// from the caller's shell, and after it, so that nothing leaks into later tests.
class ServiceSetting : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        unsetenv("VELMORANT_COMMUNITY_URL");
        unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    }
};

TEST_F(ServiceSetting, BuiltInSiteIsUnderTheReservedDomain) {
    const auto setting = service_setting();
    EXPECT_EQ(setting.origin, kSiteOrigin);
    EXPECT_EQ(setting.ca_file, "");
    EXPECT_TRUE(setting.origin.ends_with(".invalid"));
    EXPECT_EQ(community_base_url(), std::string(kSiteOrigin) + "/apps/velmorant/community");
    setenv("VELMORANT_COMMUNITY_URL", "", 1);
    EXPECT_EQ(service_setting().origin, kSiteOrigin) << "an empty setting counts as unset";
}

TEST_F(ServiceSetting, EnvironmentNamesAnotherSite) {
    // The trailing slash must be dropped from the origin, or the joined addresses below would
    // contain "8443//apps".
    setenv("VELMORANT_COMMUNITY_URL", "https://127.0.0.1:8443/", 1);
    setenv("VELMORANT_COMMUNITY_CA_FILE", "/tmp/ca.pem", 1);
    const auto setting = service_setting();
    EXPECT_EQ(setting.origin, "https://127.0.0.1:8443");
    EXPECT_EQ(setting.ca_file, "/tmp/ca.pem");
    EXPECT_EQ(community_base_url(), "https://127.0.0.1:8443/apps/velmorant/community");
    EXPECT_EQ(download_page_url(), "https://127.0.0.1:8443/apps/velmorant/download");
}

} // namespace
} // namespace velmorant::community
